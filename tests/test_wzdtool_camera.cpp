// wzdtool camera against the practice card on the loopback: the card lights the patterns over
// UDP, its simulated camera serves them as MJPEG. Without a click the run asks for one (exit 3,
// the candidates in the report), and after one click for a second far from it; a click that
// disagrees with the first is refused (exit 2); with two clicks that agree the sure points are
// written, each in its true cell. OUT is written only then.
#include "files/DesignFile.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TRun {
    int Code = -1;
    QString Out;
    QString Err;
    QJsonObject Report;
};

// Runs wzdtool camera.
TRun RunCamera(const QString& config, const QStringList& args, const QString& report)
{
    QFile::remove(report);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSALINE_BIN_DIR "/wzdtool"),
                  QStringList{QStringLiteral("camera")} + args +
                      QStringList{QStringLiteral("--report"), report});
    TRun run;
    process.waitForFinished(60000);
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    QFile file(report);
    if (file.open(QIODevice::ReadOnly))
        run.Report = QJsonDocument::fromJson(file.readAll()).object();
    return run;
}

// The cell (column, row) of each point of a group, -1 for a point it does not hold.
std::vector<QPoint> CellsOf(const TDesignHeader& header, const TGroupBlock& group)
{
    std::vector<QPoint> cells(kMaxCells + 1, QPoint(-1, -1));
    for (int row = 0; row < header.Height; ++row)
        for (int column = 0; column < header.Width; ++column) {
            const int value = group.Cells[row * header.Width + column];
            if (value >= 1 && value <= kMaxCells)
                cells[size_t(value)] = QPoint(column, row);
        }
    return cells;
}

TEST(WzdToolCamera, WiresThePracticeScreenAfterTwoClicks)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString truthFile = home.filePath(QStringLiteral("truth.wzd"));
    // The card writes its lines (and its notes) to files, so that they never hold it up.
    const QString lines = home.filePath(QStringLiteral("card.txt"));
    QProcess controller;
    controller.setStandardOutputFile(lines);
    controller.setStandardErrorFile(home.filePath(QStringLiteral("card-errors.txt")));
    controller.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
                     {QStringLiteral("--headless"), QStringLiteral("--udp"),
                      QStringLiteral("127.0.0.1:0"), QStringLiteral("--random-screen"),
                      QStringLiteral("3"), QStringLiteral("--screen-size"), QStringLiteral("24x16"),
                      QStringLiteral("--outputs"), QStringLiteral("3"), QStringLiteral("--camera"),
                      QStringLiteral("room"), QStringLiteral("--save-truth"), truthFile});
    ASSERT_TRUE(controller.waitForStarted(5000));
    struct TEnd {
        QProcess& Process;
        ~TEnd()
        {
            Process.kill();
            Process.waitForFinished(5000);
        }
    } end{controller};
    QString url;
    int port = 0;
    for (int i = 0; i < 200 && (url.isEmpty() || port == 0); ++i) {
        QThread::msleep(25);
        for (const QByteArray& line : ReadWholeFile(lines).split('\n')) {
            if (line.startsWith("CAMERA "))
                url = QString::fromUtf8(line.mid(7)).trimmed();
            if (line.startsWith("UDP "))
                port = line.mid(4).trimmed().toInt();
        }
    }
    ASSERT_GT(port, 0);
    ASSERT_FALSE(url.isEmpty());

    // IN: the screen's grid, nothing wired.
    TDesignHeader header{};
    auto truth = NewGroups();
    ASSERT_TRUE(LoadDesignFile(truthFile, header, *truth).isEmpty());
    const QString in = home.filePath(QStringLiteral("in.wzd"));
    ASSERT_TRUE(SaveDesignFile(in, header, *NewGroups()).isEmpty());
    const QString out = home.filePath(QStringLiteral("out.wzd"));
    const QString report = home.filePath(QStringLiteral("report.json"));
    const QString config = home.filePath(QStringLiteral("config"));
    const QStringList common = {
        QStringLiteral("--source"),     url,
        QStringLiteral("--card"),       QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("--groups"),     QStringLiteral("1-3"),
        QStringLiteral("--max-points"), QStringLiteral("128")};

    // No click: the LEDs do not fill the grid, the report names the candidates.
    TRun asked = RunCamera(config, common + QStringList{in, out}, report);
    ASSERT_EQ(3, asked.Code) << asked.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(asked.Err.contains(QLatin1String("--click"))) << asked.Err.toStdString();
    EXPECT_EQ(3, asked.Report.value(QStringLiteral("exit")).toInt());
    const QJsonObject fit = asked.Report.value(QStringLiteral("fit")).toObject();
    EXPECT_TRUE(fit.value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(fit.value(QStringLiteral("offset_known")).toBool());
    EXPECT_GT(asked.Report.value(QStringLiteral("latency_ms")).toDouble(), 0);
    const QJsonArray candidates = asked.Report.value(QStringLiteral("candidates")).toArray();
    ASSERT_GT(candidates.size(), 100);
    // The candidate to click: one the truth has, taken by its camera pixel and true cell.
    const QJsonObject chosen = candidates.at(candidates.size() / 2).toObject();
    const int group = chosen.value(QStringLiteral("group")).toInt();
    const int point = chosen.value(QStringLiteral("point")).toInt();
    ASSERT_TRUE(group >= 1 && group <= 3);
    const QPoint cell = CellsOf(header, (*truth)[group - 1])[size_t(point)];
    ASSERT_GE(cell.x(), 0) << "group " << group << " point " << point;
    const QJsonArray camera = chosen.value(QStringLiteral("camera")).toArray();
    const QString click = QStringLiteral("%1,%2=%3,%4")
                              .arg(camera.at(0).toDouble(), 0, 'f', 1)
                              .arg(camera.at(1).toDouble(), 0, 'f', 1)
                              .arg(cell.x())
                              .arg(cell.y());

    // A second click one column off the first is refused: nothing is written.
    const QString wrong = QStringLiteral("%1,%2=%3,%4")
                              .arg(camera.at(0).toDouble(), 0, 'f', 1)
                              .arg(camera.at(1).toDouble(), 0, 'f', 1)
                              .arg(cell.x() + 1)
                              .arg(cell.y());
    TRun refused = RunCamera(config,
                             common + QStringList{QStringLiteral("--click"), click,
                                                  QStringLiteral("--click"), wrong, in, out},
                             report);
    EXPECT_EQ(2, refused.Code) << refused.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(refused.Err.contains(QLatin1String("not written"))) << refused.Err.toStdString();
    EXPECT_EQ(2, refused.Report.value(QStringLiteral("exit")).toInt());

    // One click alone cannot be checked: the run asks a second, far from it, and writes nothing.
    TRun once =
        RunCamera(config, common + QStringList{QStringLiteral("--click"), click, in, out}, report);
    ASSERT_EQ(3, once.Code) << once.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(once.Err.contains(QLatin1String("1 more"))) << once.Err.toStdString();
    EXPECT_EQ(2, once.Report.value(QStringLiteral("clicks_needed")).toInt());
    const QJsonArray far = once.Report.value(QStringLiteral("candidates")).toArray();
    ASSERT_FALSE(far.isEmpty());
    const QJsonObject second = far.at(0).toObject();
    const int secondGroup = second.value(QStringLiteral("group")).toInt();
    const QPoint secondCell = CellsOf(
        header, (*truth)[secondGroup - 1])[size_t(second.value(QStringLiteral("point")).toInt())];
    const QJsonArray secondCamera = second.value(QStringLiteral("camera")).toArray();
    EXPECT_GT(std::hypot(secondCamera.at(0).toDouble() - camera.at(0).toDouble(),
                         secondCamera.at(1).toDouble() - camera.at(1).toDouble()),
              50)
        << "the second click is asked far from the first";
    const QString secondClick = QStringLiteral("%1,%2=%3,%4")
                                    .arg(secondCamera.at(0).toDouble(), 0, 'f', 1)
                                    .arg(secondCamera.at(1).toDouble(), 0, 'f', 1)
                                    .arg(secondCell.x())
                                    .arg(secondCell.y());

    // Two clicks that agree: every sure point written in its true cell, and only those.
    TRun done = RunCamera(config,
                          common + QStringList{QStringLiteral("--click"), click,
                                               QStringLiteral("--click"), secondClick, in, out},
                          report);
    ASSERT_EQ(0, done.Code) << done.Err.toStdString();
    TDesignHeader written{};
    auto groups = NewGroups();
    ASSERT_TRUE(LoadDesignFile(out, written, *groups).isEmpty());
    int sure = 0;
    for (const QJsonValue& v : done.Report.value(QStringLiteral("points")).toArray()) {
        const QJsonObject p = v.toObject();
        if (!p.value(QStringLiteral("sure")).toBool()) {
            EXPECT_FALSE(p.value(QStringLiteral("why")).toString().isEmpty());
            continue;
        }
        ++sure;
        const int g = p.value(QStringLiteral("group")).toInt();
        const int n = p.value(QStringLiteral("point")).toInt();
        const QPoint at(p.value(QStringLiteral("column")).toInt(),
                        p.value(QStringLiteral("row")).toInt());
        EXPECT_EQ(CellsOf(header, (*truth)[g - 1])[size_t(n)], at)
            << "group " << g << " point " << n;
        EXPECT_EQ(CellsOf(written, (*groups)[g - 1])[size_t(n)], at)
            << "group " << g << " point " << n;
    }
    // Most of the 271 LEDs (how many the checks leave sure varies with the machine's load).
    EXPECT_GT(sure, 180);
    EXPECT_EQ(sure, done.Report.value(QStringLiteral("applied")).toInt());
    int held = 0;
    for (int g = 0; g < kGroupCount; ++g)
        for (uint16_t value : (*groups)[g].Cells)
            held += value != 0 ? 1 : 0;
    EXPECT_EQ(sure, held);
}

// A card that does not answer is refused before the camera is asked; nothing is written.
TEST(WzdToolCamera, RefusedRunsWriteNothing)
{
    QTemporaryDir home;
    TDesignHeader header{};
    header.Version = kCurrentVersion;
    header.Width = 8;
    header.Height = 4;
    header.Step = kDefaultStep;
    const QString in = home.filePath(QStringLiteral("in.wzd"));
    ASSERT_TRUE(SaveDesignFile(in, header, *NewGroups()).isEmpty());
    const QString out = home.filePath(QStringLiteral("out.wzd"));
    const QString report = home.filePath(QStringLiteral("report.json"));
    struct TCase {
        QStringList Args;
        const char* Says;
    };
    const TCase cases[] = {
        {{QStringLiteral("--source"), QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("--card"),
          QStringLiteral("127.0.0.1:9"), in, out},
         "neither a folder nor a camera"},
        {{QStringLiteral("--source"), QStringLiteral("http://127.0.0.1:9/video"),
          QStringLiteral("--card"), QStringLiteral("127.0.0.1"), in, out},
         "HOST:PORT"},
        {{QStringLiteral("--source"), QStringLiteral("http://127.0.0.1:9/video"),
          QStringLiteral("--card"), QStringLiteral("127.0.0.1:9"), in, in},
         "OUT is IN"},
        {{QStringLiteral("--source"), home.filePath(QStringLiteral("empty")), in, out},
         "cannot be opened"},
    };
    QDir(home.path()).mkdir(QStringLiteral("empty"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Says);
        const TRun run = RunCamera(home.filePath(QStringLiteral("config")), c.Args, report);
        EXPECT_EQ(2, run.Code);
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Says))) << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(2, run.Report.value(QStringLiteral("exit")).toInt());
    }
}

#ifndef Q_OS_WIN // the practice card's serial line is a pseudo-terminal
// The card over a serial port named as a controller (card:COMn): it lights the patterns, and the
// run finds the LEDs it can offer for a click.
TEST(WzdToolCamera, TheCardOverASerialPortLightsThePatterns)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString truthFile = home.filePath(QStringLiteral("truth.wzd"));
    const QString lines = home.filePath(QStringLiteral("card.txt"));
    QProcess controller;
    controller.setStandardOutputFile(lines);
    controller.setStandardErrorFile(home.filePath(QStringLiteral("card-errors.txt")));
    controller.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
                     {QStringLiteral("--headless"), QStringLiteral("--serial"),
                      QStringLiteral("--card-address"), QStringLiteral("5"),
                      QStringLiteral("--random-screen"), QStringLiteral("3"),
                      QStringLiteral("--screen-size"), QStringLiteral("24x16"),
                      QStringLiteral("--outputs"), QStringLiteral("1"), QStringLiteral("--camera"),
                      QStringLiteral("room"), QStringLiteral("--save-truth"), truthFile});
    ASSERT_TRUE(controller.waitForStarted(5000));
    struct TEnd {
        QProcess& Process;
        ~TEnd()
        {
            Process.kill();
            Process.waitForFinished(5000);
        }
    } end{controller};
    QString url, serial;
    for (int i = 0; i < 200 && (url.isEmpty() || serial.isEmpty()); ++i) {
        QThread::msleep(25);
        for (const QByteArray& line : ReadWholeFile(lines).split('\n')) {
            if (line.startsWith("CAMERA "))
                url = QString::fromUtf8(line.mid(7)).trimmed();
            if (line.startsWith("SERIAL "))
                serial = QString::fromUtf8(line.mid(7)).trimmed();
        }
    }
    ASSERT_FALSE(serial.isEmpty());
    ASSERT_FALSE(url.isEmpty());
    const QString config = home.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Vexmoor")));
    ASSERT_TRUE(WriteWholeFile(config + QStringLiteral("/Vexmoor/DrovanLink.conf"),
                               "[Ports]\nCOM4 = " + serial.toUtf8() + "\n"));

    TDesignHeader header{};
    auto truth = NewGroups();
    ASSERT_TRUE(LoadDesignFile(truthFile, header, *truth).isEmpty());
    const QString in = home.filePath(QStringLiteral("in.wzd"));
    ASSERT_TRUE(SaveDesignFile(in, header, *NewGroups()).isEmpty());
    const QString out = home.filePath(QStringLiteral("out.wzd"));
    const QString report = home.filePath(QStringLiteral("report.json"));
    const TRun asked = RunCamera(config,
                                 {QStringLiteral("--source"), url, QStringLiteral("--card"),
                                  QStringLiteral("card:COM4,address=5"), QStringLiteral("--groups"),
                                  QStringLiteral("1"), QStringLiteral("--max-points"),
                                  QStringLiteral("64"), in, out},
                                 report);
    ASSERT_EQ(3, asked.Code) << asked.Err.toStdString();
    EXPECT_TRUE(asked.Report.value(QStringLiteral("fit")).toObject().value("ok").toBool());
    // The candidates to click are LEDs of the truth's group 1.
    const QJsonArray candidates = asked.Report.value(QStringLiteral("candidates")).toArray();
    ASSERT_GT(candidates.size(), 20);
    const std::vector<QPoint> cells = CellsOf(header, (*truth)[0]);
    for (const QJsonValue& v : candidates) {
        const QJsonObject c = v.toObject();
        EXPECT_EQ(c.value(QStringLiteral("group")).toInt(), 1);
        EXPECT_GE(cells[size_t(c.value(QStringLiteral("point")).toInt())].x(), 0);
    }
}
#endif

} // namespace
