// wzdtool light: the controller named on the command line, and the points of a design lit on the
// practice card through each protocol.
#include "TestSupport.h"
#include "link/ControllerSpec.h"
#include "link/LinkWorker.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ControllerSpec, ParsesEachProtocolWithItsOptions)
{
    TControllerSpec target;
    std::string error;
    ASSERT_TRUE(ParseControllerSpec("e131:10.0.0.5,universe=40,channel=4,per-universe=512,"
                                    "order=GRB,brightness=30",
                                    target, error))
        << error;
    EXPECT_EQ(target.Kind, TControllerKind::E131);
    EXPECT_EQ(target.Host, "10.0.0.5");
    EXPECT_EQ(target.Port, 0);
    EXPECT_EQ(target.Universe, 40);
    EXPECT_EQ(target.Channel, 4);
    EXPECT_EQ(target.PerUniverse, 512);
    EXPECT_EQ(target.Order, "GRB");
    EXPECT_EQ(target.Brightness, 30);
    EXPECT_EQ(ControllerSpecName(target), "E1.31 10.0.0.5:5568");
    const TOpenControllerSettings settings = SpecSettings(target, 3);
    EXPECT_EQ(settings.Groups[3].Universe, 40);
    EXPECT_EQ(settings.Groups[2].Universe, 27); // the default mapping for the others

    ASSERT_TRUE(ParseControllerSpec("artnet:node.local,universe=0", target, error)) << error;
    EXPECT_EQ(target.Universe, 1); // Port-Address 0 is sACN's universe 1
    EXPECT_EQ(ControllerSpecName(target), "Art-Net node.local:6454");
    ASSERT_TRUE(ParseControllerSpec("ddp:127.0.0.1:4049,offset=6144", target, error)) << error;
    EXPECT_EQ(target.Port, 4049);
    EXPECT_TRUE(target.HasOffset);
    EXPECT_EQ(target.Offset, 6144u);
    ASSERT_TRUE(ParseControllerSpec("card:127.0.0.1:9000,access=SECRET", target, error)) << error;
    EXPECT_EQ(target.Kind, TControllerKind::Card);
    EXPECT_EQ(target.Access, "SECRET");
    EXPECT_EQ(target.SerialPort, 0);
    EXPECT_EQ(SpecOpening(target, "").Kind, TLinkCall::NetInitial);

    // The card on a serial port, by the library's port number.
    const struct {
        const char* Text;
        int Port, Baud, Address, TimeOut, Retries;
    } serial[] = {{"card:COM3", 3, 115200, 1, 0, 1},
                  {"card:com12,baud=9600,address=7,timeout=300,retries=2", 12, 9600, 7, 300, 2}};
    for (const auto& c : serial) {
        SCOPED_TRACE(c.Text);
        ASSERT_TRUE(ParseControllerSpec(c.Text, target, error)) << error;
        EXPECT_EQ(target.Kind, TControllerKind::Card);
        EXPECT_EQ(ControllerSpecName(target), "card COM" + std::to_string(c.Port));
        const TLinkCall opening = SpecOpening(target, "ignored");
        EXPECT_EQ(opening.Kind, TLinkCall::ComInitial);
        const int32_t args[5] = {c.Port, c.Baud, c.Address, c.TimeOut, c.Retries};
        EXPECT_TRUE(std::equal(args, args + 5, opening.Args));
    }
}

TEST(ControllerSpec, RefusesWhatNamesNoController)
{
    const char* bad[] = {
        "127.0.0.1",               // no protocol
        "dmx:127.0.0.1",           // unknown protocol
        "card:127.0.0.1",          // the card needs its port
        "e131:,universe=1",        // no host
        "e131:h:0",                // port 0
        "e131:h:70000",            // port beyond 65535
        "e131:h,universe=0",       // sACN counts from 1
        "e131:h,universe=64000",   //
        "artnet:h,universe=32768", // beyond 15 bits
        "e131:h,per-universe=511", //
        "e131:h,channel=511",      // beyond 510 channels a universe
        "e131:h,order=RGG",        //
        "e131:h,brightness=0",     //
        "ddp:h,universe=3",        // DDP has no universes
        "e131:h,offset=3",         // nor E1.31 offsets
        "card:h:1,order=RGB",      // the card orders nothing
        "e131:h:1:2",              //
        "card:COM0",               // serial ports count from 1
        "card:COM256",             //
        "card:COM3,access=X",      // no access text over serial
        "card:COM3,baud=100",      //
        "card:COM3,address=256",   //
        "card:h:1,baud=9600",      // a network card has no baud rate
        "card:serial",             // neither a port number nor HOST:PORT
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TControllerSpec target;
        std::string error;
        EXPECT_FALSE(ParseControllerSpec(text, target, error));
        EXPECT_FALSE(error.empty());
    }
}

namespace {

struct TRun {
    int Code = -1;
    QString Out, Err;
};

TRun RunProgram(const QString& program, const QStringList& args, const QString& config)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSALINE_BIN_DIR "/") + program, args);
    TRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(WzdToolLight, LightsAGroupsPointsOnEveryControllerAndEndsTheStream)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString truth = dir.filePath(QStringLiteral("truth.wzd"));
    const QStringList screen = {"--random-screen", "5", "--outputs", "2"};
    ASSERT_EQ(RunProgram(QStringLiteral("virtual-controller"),
                         screen + QStringList{"--save-truth", truth}, dir.path())
                  .Code,
              0);

    TCardProcess card;
    ASSERT_TRUE(card.Start(QStringList{"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:0", "--artnet",
                                       "127.0.0.1:0", "--ddp", "127.0.0.1:0"} +
                           screen));
    QMap<QString, QString> ports;
    ports[QStringLiteral("UDP")] = QString::number(card.Port);
    for (int i = 0; i < 3; ++i) {
        const QStringList words = card.NextLine().split(QLatin1Char(' '));
        if (words.size() >= 2)
            ports[words[0]] = words[1];
    }
    ASSERT_EQ(ports.size(), 4);

    struct {
        QString Controller;
        QStringList Options;
        QStringList Lit; // the LIT lines' starts and colours
    } cases[] = {
        {"e131:127.0.0.1:" + ports["E131"] + ",universe=14",
         {"--group", "2", "--points", "1-2"},
         {"LIT 2 1 ", "ffffff", "LIT 2 2 ", "ffffff"}},
        {"artnet:127.0.0.1:" + ports["ARTNET"], // Port-Address from the default mapping
         {"--group", "2", "--points", "2", "--colour", "ff8000"},
         {"LIT 2 2 ", "ff8000"}}, // each receiver is a controller of its own
        {"ddp:127.0.0.1:" + ports["DDP"] + ",order=GRB",
         {"--group", "1", "--points", "9", "--colour", "102030"},
         {"LIT 1 9 ", "201030"}}, // sent as GRB, read back as the practice card's RGB
        {"card:127.0.0.1:" + ports["UDP"],
         {"--group", "1", "--points", "4"},
         {"LIT 1 4 ", "ffffff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Controller.toStdString());
        const TRun run = RunProgram(QStringLiteral("wzdtool"),
                                    QStringList{"light", "--controller", c.Controller} + c.Options +
                                        QStringList{truth},
                                    dir.path());
        EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(QLatin1String("Lit "))) << run.Out.toStdString();
        for (int i = 0; i + 1 < c.Lit.size(); i += 2) {
            QString line;
            do
                line = card.NextLine(3000);
            while (!line.isEmpty() && !line.startsWith(QLatin1String("LIT ")));
            EXPECT_TRUE(line.startsWith(c.Lit[i]) && line.endsWith(c.Lit[i + 1]))
                << line.toStdString();
        }
    }

    // A controller that is not there and a bad request end with 2 and say why.
    const struct {
        QStringList Args;
        const char* Says;
    } failures[] = {
        {{"light", "--controller", "card:127.0.0.1:1", truth}, "did not open"},
        {{"light", "--controller", "e131:127.0.0.1,universe=0", truth}, "bad universe"},
        {{"light", "--controller", "e131:127.0.0.1", "--points", "0-3", truth}, "bad point list"},
        {{"light", "--controller", "e131:127.0.0.1", dir.filePath("missing.wzd")}, "missing.wzd"},
        {{"light", truth}, "needs --controller"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.Args.join(' ').toStdString());
        const TRun run = RunProgram(QStringLiteral("wzdtool"), f.Args, dir.path());
        EXPECT_EQ(run.Code, 2);
        EXPECT_TRUE(run.Err.contains(QLatin1String(f.Says))) << run.Err.toStdString();
    }
}

#ifndef Q_OS_WIN // the practice card's serial line is a pseudo-terminal
TEST(WzdToolLight, LightsPointsOnTheCardOverASerialPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString truth = dir.filePath(QStringLiteral("truth.wzd"));
    const QStringList screen = {"--random-screen", "5", "--outputs", "2"};
    ASSERT_EQ(RunProgram(QStringLiteral("virtual-controller"),
                         screen + QStringList{"--save-truth", truth}, dir.path())
                  .Code,
              0);
    TCardProcess card;
    ASSERT_TRUE(card.Start(QStringList{"--serial", "--card-address", "7"} + screen));
    ASSERT_FALSE(card.SerialPath.isEmpty());
    // The library finds its port COM3 in its own settings.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Vexmoor"))));
    ASSERT_TRUE(WriteWholeFile(dir.filePath(QStringLiteral("Vexmoor/DrovanLink.conf")),
                               "[Ports]\nCOM3 = " + card.SerialPath.toUtf8() + "\n"));

    const TRun lit = RunProgram(QStringLiteral("wzdtool"),
                                {"light", "--controller", "card:COM3,address=7", "--group", "2",
                                 "--points", "3", "--colour", "00ff00", truth},
                                dir.path());
    EXPECT_EQ(lit.Code, 0) << lit.Err.toStdString();
    QString line;
    do
        line = card.NextLine(3000);
    while (!line.isEmpty() && !line.startsWith(QLatin1String("LIT ")));
    EXPECT_TRUE(line.startsWith(QLatin1String("LIT 2 3 ")) &&
                line.endsWith(QLatin1String("00ff00")))
        << line.toStdString();

    // A card at another address does not answer: exit 2, and why.
    const TRun other =
        RunProgram(QStringLiteral("wzdtool"),
                   {"light", "--controller", "card:COM3,address=8,timeout=100,retries=0",
                    "--points", "1", truth},
                   dir.path());
    EXPECT_EQ(other.Code, 2);
    EXPECT_TRUE(other.Err.contains(QLatin1String("card COM3 did not open: no answer")))
        << other.Err.toStdString();
}
#endif
