// Camera wiring end to end under a real X display: a random practice screen on three outputs
// behind the virtual controller, its simulated camera in a room, and the real tessaline driven
// from the keyboard and the pointer through 连线 › 相机连线..., the review's one click with its
// cell picked on the window's grid, apply, save, and undo.
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(TESSALINE_BIN_DIR);

// The controller's lines are read all along, so that its output never blocks it.
TLineProcess* gController = nullptr;

QString ActiveTitle(const TXSession& x)
{
    if (gController)
        gController->Poll();
    QByteArray out;
    x.Xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &out);
    return QString::fromUtf8(out).trimmed();
}

// The program's Save through the File menu; true once the file is written.
bool SaveThroughMenu(const TXSession& x, qint64 pid, qulonglong window, const QString& file)
{
    QFile::remove(file);
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    if (!x.WaitForOtherWindow(pid, window, 5000))
        return false;
    x.Key(QStringLiteral("Down"));
    x.Key(QStringLiteral("Down"));
    x.Key(QStringLiteral("Down"));
    x.Key(QStringLiteral("Return"));
    return WaitFor(
               [&] {
                   if (gController)
                       gController->Poll();
                   return QFileInfo::exists(file);
               },
               10000) &&
           x.WaitForOtherWindow(pid, window, 5000, false);
}

// The review's picture on the screen: the view is black where the camera's picture does not
// cover it, so the longest black run of a row gives its sides, and the column just inside its
// left side runs from its top to its bottom. The picture is centred in it at its aspect.
bool FindPicture(const TScreen& screen, int cameraWidth, int cameraHeight, QRectF* picture)
{
    int bestLength = 0, bestRow = -1, bestLeft = 0;
    for (int y = 0; y < screen.Height; ++y) {
        int run = 0;
        for (int x = 0; x < screen.Width; ++x) {
            run = screen.At(x, y) == 0 ? run + 1 : 0;
            if (run > bestLength) {
                bestLength = run;
                bestRow = y;
                bestLeft = x - run + 1;
            }
        }
    }
    if (bestLength < 200)
        return false;
    const auto background = [&](int y) {
        const QRgb c = screen.At(bestLeft + 1, y);
        return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
    };
    int top = bestRow, bottom = bestRow;
    while (top > 0 && !background(top - 1))
        --top;
    while (bottom + 1 < screen.Height && !background(bottom + 1))
        ++bottom;
    const double width = bestLength, height = bottom - top + 1;
    const double scale = std::min(width / cameraWidth, height / cameraHeight);
    *picture = QRectF(bestLeft + (width - cameraWidth * scale) / 2,
                      top + (height - cameraHeight * scale) / 2, cameraWidth * scale,
                      cameraHeight * scale);
    return true;
}

TEST(EndToEndCamera, PracticeScreenWiredByCameraAppliedAndUndone)
{
    TXSession x;
    if (!x.Start(1280, 900))
        GTEST_SKIP() << "no X display for the end-to-end test: " << x.Error.toStdString();

    // About 560 LEDs on three outputs, a 36 x 26 grid, seen at an angle in room light.
    QTemporaryDir home;
    const QString truth = home.filePath(QStringLiteral("truth.wzd"));
    const QString scene = home.filePath(QStringLiteral("camera.json"));
    TLineProcess controller;
    const int port = StartHeadlessController(
        controller, {"--random-screen", "5", "--screen-size", "36x26", "--outputs", "3", "--camera",
                     "room", "--save-truth", truth, "--camera-truth", scene});
    ASSERT_GT(port, 0) << controller.Tail().toStdString();
    gController = &controller;
    struct TForget {
        ~TForget() { gController = nullptr; }
    } forget;
    QString url;
    ASSERT_TRUE(WaitFor(
        [&] {
            controller.Poll();
            for (const QString& line : controller.Lines)
                if (line.startsWith(QLatin1String("CAMERA ")))
                    url = line.mid(7);
            return !url.isEmpty();
        },
        5000))
        << controller.Tail().toStdString();

    const QString config = home.filePath(QStringLiteral("config"));
    const QString design = home.filePath(QStringLiteral("design.wzd"));
    ASSERT_TRUE(WriteProgramSettings(
        config, port,
        {QStringLiteral("Width=36"), QStringLiteral("Height=26"), QStringLiteral("Step=12"),
         QStringLiteral("WndWidth=700"), QStringLiteral("WndHeight=600"),
         QStringLiteral("WrkFile=") + design, QStringLiteral("VirtualCameraUrl=") + url}));
    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config));
    const qint64 pid = app.processId();
    ASSERT_GE(controller.Await(QStringLiteral("INIT NET 143"), 15000), 0)
        << controller.Tail().toStdString();
    const qulonglong window = x.WaitForWindow(pid, 10000);
    ASSERT_NE(window, 0u);
    // At the screen's left, room beside it for the review.
    x.Xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("0"),
               QStringLiteral("0")});
    ASSERT_TRUE(WaitFor([&] { return x.FrameRect(window).left() < 20; }, 5000))
        << x.FrameRect(window).left();

    // The design before the run, as the program saves it.
    ASSERT_TRUE(SaveThroughMenu(x, pid, window, design));
    const QByteArray before = ReadWholeFile(design);
    ASSERT_FALSE(before.isEmpty());
    QPoint grid;
    ASSERT_TRUE(x.FindGrid(12, grid));

    // 连线 is the File menu's fourth neighbour; 相机连线... its last item before the 视图 menu.
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    ASSERT_TRUE(x.WaitForOtherWindow(pid, window, 5000));
    for (int i = 0; i < 4; ++i)
        x.Key(QStringLiteral("Right"));
    x.Key(QStringLiteral("Up"));
    x.Key(QStringLiteral("Up"));
    x.Key(QStringLiteral("Return"));
    const qulonglong dialog = x.WaitForDialog(pid, window, 10000);
    ASSERT_NE(dialog, 0u) << "no camera wiring dialog";
    // The practice card's camera opens by itself; groups 1 to 3, at most 300 points each.
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle(x) == QStringLiteral("相机连线"); }, 5000));
    QThread::msleep(1500);
    x.Key(QStringLiteral("alt+h"));
    QThread::msleep(300); // a mnemonic clicks a moment later
    for (int g = 0; g < 3; ++g) {
        x.Key(QStringLiteral("Tab"));
        x.Key(QStringLiteral("space"));
    }
    x.Key(QStringLiteral("alt+m"));
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("300"));
    x.Key(QStringLiteral("alt+s"));
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle(x).contains(QStringLiteral("拍摄中")); }, 5000))
        << ActiveTitle(x).toStdString();
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle(x).contains(QStringLiteral("审核")); }, 90000))
        << "no review: " << ActiveTitle(x).toStdString();
    const qulonglong review = x.WaitForDialog(pid, window, 5000);
    ASSERT_NE(review, 0u);
    QThread::msleep(500);

    // The first click: an LED seen whole far from the middle (a turn about it would put the others
    // outside the grid), "this LED is cell column, row", counted from 0 as the status bar does.
    QFile sceneFile(scene);
    ASSERT_TRUE(sceneFile.open(QIODevice::ReadOnly));
    const QJsonObject truthScene = QJsonDocument::fromJson(sceneFile.readAll()).object();
    const int cameraWidth = truthScene[QStringLiteral("width")].toInt();
    const int cameraHeight = truthScene[QStringLiteral("height")].toInt();
    // The LED seen whole farthest from a camera point.
    const auto farthest = [&](double x0, double y0) {
        QJsonObject chosen;
        double best = -1;
        for (const QJsonValue& v : truthScene[QStringLiteral("leds")].toArray()) {
            const QJsonObject led = v.toObject();
            if (led[QStringLiteral("hidden")].toString() != QLatin1String("none") ||
                !led[QStringLiteral("reflections")].toArray().isEmpty())
                continue;
            const double d = std::hypot(led[QStringLiteral("x")].toDouble() - x0,
                                        led[QStringLiteral("y")].toDouble() - y0);
            if (d > best) {
                best = d;
                chosen = led;
            }
        }
        return chosen;
    };
    const QJsonObject chosen = farthest(cameraWidth / 2.0, cameraHeight / 2.0);
    ASSERT_FALSE(chosen.isEmpty());
    // The review beside the grid, so that the grid can be clicked.
    const QRect frame = x.FrameRect(window);
    x.Xdotool({QStringLiteral("windowsize"), QString::number(review),
               QString::number(1280 - frame.right() - 20), QStringLiteral("760")});
    x.Xdotool({QStringLiteral("windowmove"), QString::number(review),
               QString::number(frame.right() + 1), QStringLiteral("0")});
    ASSERT_TRUE(WaitFor([&] { return x.FrameRect(review).left() >= frame.right(); }, 5000))
        << "the review did not move";
    QThread::msleep(500);
    TScreen screen;
    ASSERT_TRUE(x.Grab(screen, review));
    QRectF picture;
    ASSERT_TRUE(FindPicture(screen, cameraWidth, cameraHeight, &picture));
    picture.translate(x.ClientRect(review).topLeft());
    const double scale = picture.width() / cameraWidth;
    // Its cell clicked on the window's grid: the pick gives the column and row and wires
    // nothing (undo below goes back to the bytes before the run in one step).
    const auto clickLed = [&](const QJsonObject& led, bool startPick) {
        x.ClickAt(qRound(picture.x() + led[QStringLiteral("x")].toDouble() * scale),
                  qRound(picture.y() + led[QStringLiteral("y")].toDouble() * scale));
        QThread::msleep(300);
        if (startPick)
            x.Key(QStringLiteral("alt+g"));
        QThread::msleep(300);
        x.ClickAt(grid.x() + led[QStringLiteral("column")].toInt() * 12 + 6,
                  grid.y() + led[QStringLiteral("row")].toInt() * 12 + 6);
        return WaitFor([&] { return x.ActiveWindow() == review; }, 5000);
    };
    ASSERT_TRUE(clickLed(chosen, true)) << "the review did not come back";
    QThread::msleep(300);
    x.Key(QStringLiteral("alt+k"));
    QThread::msleep(300);
    // One click alone cannot be checked: a second LED, far from the first (the pick stays on).
    ASSERT_TRUE(clickLed(
        farthest(chosen[QStringLiteral("x")].toDouble(), chosen[QStringLiteral("y")].toDouble()),
        false))
        << "the review did not come back";
    QThread::msleep(300);
    x.Key(QStringLiteral("alt+k"));
    QThread::msleep(300);
    x.Key(QStringLiteral("alt+a"));
    QThread::msleep(300);
    // The camera's picture goes under the grid.
    x.Key(QStringLiteral("alt+p"));
    QThread::msleep(300);
    x.Key(QStringLiteral("alt+x"));
    ASSERT_TRUE(x.WaitForOtherWindow(pid, window, 5000, false)) << "the dialog did not close";
    // Kept for the design as a file of the data folder, the grid's shape.
    const QString settings =
        QString::fromUtf8(ReadWholeFile(config + QStringLiteral("/Vexmoor/Tessaline.conf")));
    const QRegularExpressionMatch kept =
        QRegularExpression(QStringLiteral("File=(.*/pictures/camera-[0-9a-f]+\\.png)"))
            .match(settings);
    ASSERT_TRUE(kept.hasMatch()) << settings.toStdString();
    EXPECT_TRUE(kept.captured(1).startsWith(config + QStringLiteral("/data/")));
    const QImage warped = QImage(kept.captured(1));
    ASSERT_FALSE(warped.isNull());
    EXPECT_EQ(warped.width() % 36, 0);
    EXPECT_EQ(warped.width() * 26, warped.height() * 36);

    // Undo takes the whole run back in one step, to the bytes before it. (A save in between
    // would leave its output tables in the groups after the first empty one.)
    // The title marks the design changed until undo takes it back to the one saved.
    const auto title = [&] {
        QByteArray out;
        x.Xdotool({QStringLiteral("getwindowname"), QString::number(window)}, &out);
        return QString::fromUtf8(out).trimmed();
    };
    EXPECT_TRUE(title().startsWith(QStringLiteral("* "))) << title().toStdString();
    x.Key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(WaitFor([&] { return !title().startsWith(QStringLiteral("* ")); }, 3000))
        << title().toStdString();
    ASSERT_TRUE(SaveThroughMenu(x, pid, window, design));
    EXPECT_EQ(ReadWholeFile(design), before);

    // Redone: every point the run placed is in its true cell; the rest are missing, none is
    // elsewhere.
    x.Key(QStringLiteral("ctrl+y"));
    ASSERT_TRUE(SaveThroughMenu(x, pid, window, design));
    QProcess diff;
    diff.start(kBin + QStringLiteral("/wzdtool"), {QStringLiteral("diff"), truth, design});
    ASSERT_TRUE(diff.waitForFinished(10000));
    const QString report = QString::fromUtf8(diff.readAllStandardOutput());
    const QRegularExpression summary(QStringLiteral(
        "Wirings differ: (\\d+) points at the same cells, (\\d+) at other cells, (\\d+) only "
        "in A, (\\d+) only in B\\.\\n$"));
    const QRegularExpressionMatch m = summary.match(report);
    ASSERT_TRUE(m.hasMatch()) << report.toStdString();
    EXPECT_EQ(m.captured(2).toInt(), 0) << report.toStdString();
    EXPECT_EQ(m.captured(4).toInt(), 0) << report.toStdString();
    const int same = m.captured(1).toInt(), missing = m.captured(3).toInt();
    EXPECT_GE(same, 4 * (same + missing) / 5) << report.toStdString();

    x.Key(QStringLiteral("alt+F4"));
    WaitFor([&] { return app.state() == QProcess::NotRunning; }, 5000);
    StopProcess(app);
}

} // namespace
