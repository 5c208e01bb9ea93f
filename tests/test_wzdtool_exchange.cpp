// wzdtool export and import, run as a separate program.
#include "exchange/Exchange.h"
#include "files/DesignFile.h"
#include "TestSupport.h"
#include "tests/DesignText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TRun {
    int Code = -1;
    QByteArray Out;
    QString Err;
};

TRun RunTool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(TESSALINE_BIN_DIR "/wzdtool"), args);
    TRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        run.Err = process.errorString(); // it did not start, crashed or hung
        return run;
    }
    run.Code = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class WzdToolExchangeTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString PathOf(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }

    QString Design(const char* name, const char* text)
    {
        TTextDesign d = DesignFromText(text);
        const QString path = PathOf(name);
        EXPECT_EQ(QString(), SaveDesignFile(path, d.Header, *d.Groups));
        return path;
    }

    QString TwoGroups()
    {
        return Design("two.wzd", "5x4\n"
                                 "1 2 3 . .\n"
                                 "group 3\n"
                                 ". . . . .\n"
                                 "4 . 2 1 .\n");
    }
};

TEST_F(WzdToolExchangeTest, EveryExportFormatWritesWhatTheUnitWrites)
{
    const QString in = TwoGroups();
    TDesignHeader header{};
    auto groups = NewGroups();
    ASSERT_EQ(QString(), LoadDesignFile(in, header, *groups));
    for (const QString& name : ExchangeFormatNames(true)) {
        const QString out = Dir.filePath(QStringLiteral("out.") + name);
        const TRun run = RunTool({QStringLiteral("export"), name, in, out});
        ASSERT_EQ(0, run.Code) << qPrintable(name) << qPrintable(run.Err);
        const QString unit = Dir.filePath(QStringLiteral("unit.") + name);
        ASSERT_EQ(QString(), ExportToFile(*FindExchangeFormat(name), header, *groups, {}, unit));
        EXPECT_EQ(ReadWholeFile(unit), ReadWholeFile(out)) << qPrintable(name);
    }
}

TEST_F(WzdToolExchangeTest, TablesExportIsTheTablesCommandsOutput)
{
    const QString in = TwoGroups();
    const TRun csv = RunTool({QStringLiteral("tables"), in});
    const TRun json = RunTool({QStringLiteral("tables"), in, QStringLiteral("--json")});
    ASSERT_EQ(0,
              RunTool({QStringLiteral("export"), QStringLiteral("tables-csv"), in, PathOf("t.csv")})
                  .Code);
    ASSERT_EQ(
        0, RunTool({QStringLiteral("export"), QStringLiteral("tables-json"), in, PathOf("t.json")})
               .Code);
    EXPECT_EQ(csv.Out, ReadWholeFile(PathOf("t.csv")));
    EXPECT_EQ(json.Out, ReadWholeFile(PathOf("t.json")));
    EXPECT_TRUE(csv.Out.startsWith("group,point,x,y\n1,1,0,0\n")) << csv.Out.constData();
}

TEST_F(WzdToolExchangeTest, ImportRoundTripsIntoANewDesignAndIntoGroups)
{
    const QString in = TwoGroups();
    for (const char* format : {"ledmap", "xmodel", "patch-csv"}) {
        const QString file = Dir.filePath(QStringLiteral("rt.") + QLatin1String(format));
        ASSERT_EQ(0, RunTool({QStringLiteral("export"), QLatin1String(format), in, file}).Code);
        const QString back = PathOf("back.wzd");
        const TRun run = RunTool({QStringLiteral("import"), QLatin1String(format), file, back});
        ASSERT_EQ(0, run.Code) << format << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.startsWith("Imported 6 points into groups 1, 3"))
            << run.Out.constData();
        const TRun diff = RunTool({QStringLiteral("diff"), in, back});
        // The patch list carries no grid: its design is as large as its points reach.
        if (qstrcmp(format, "patch-csv") == 0)
            EXPECT_TRUE(diff.Out.contains("6 points at the same cells, 0 at other cells, 0 only "
                                          "in A, 0 only in B"))
                << diff.Out.constData();
        else
            EXPECT_EQ(0, diff.Code) << format << diff.Out.constData();
    }
    // Group 3 alone into a design whose group 1 and 3 hold other points.
    const QString other = Design("other.wzd", "5x4\n"
                                              ". . . . 1\n"
                                              "group 3\n"
                                              "1 . . . .\n");
    const QString map = PathOf("rt.xmodel");
    const QString out = PathOf("into.wzd");
    const TRun run =
        RunTool({QStringLiteral("import"), QStringLiteral("xmodel"), map, out,
                 QStringLiteral("--into"), other, QStringLiteral("--group"), QStringLiteral("3")});
    ASSERT_EQ(0, run.Code) << qPrintable(run.Err);
    TDesignHeader header{};
    auto groups = NewGroups();
    ASSERT_EQ(QString(), LoadDesignFile(out, header, *groups));
    EXPECT_EQ(1, (*groups)[0].Cells[4]);
    EXPECT_EQ(0, (*groups)[2].Cells[0]);
    EXPECT_EQ(1, (*groups)[2].Cells[8]);
    EXPECT_EQ(4, (*groups)[2].Cells[5]);
}

TEST_F(WzdToolExchangeTest, ErrorsExitTwoAndWriteNothing)
{
    const QString in = TwoGroups();
    const QString out = PathOf("never");
    ASSERT_TRUE(WriteWholeFile(PathOf("dup.csv"), "0,0\n0,0\n"));
    ASSERT_TRUE(WriteWholeFile(PathOf("kept.wzd"), "kept"));
    struct TCase {
        QStringList Args;
        const char* Error;
    } cases[] = {
        {{"export", "svg", in, out}, "takes the format ledmap, xmodel"},
        {{"export", "ledmap", in}, "takes FORMAT IN OUT"},
        {{"export", "ledmap", in, out, "--group", "17"}, "a group from 1 to 16"},
        {{"export", "ledmap", in, out, "--start-universe", "3"}, "not an option of ledmap"},
        {{"export", "patch-csv", in, out, "--channels-per-universe", "2"}, "3 to 512"},
        {{"export", "ledmap", in, out, "--group", "2"}, "no group holds a point"},
        {{"export", "ledmap", PathOf("missing.wzd"), out}, "missing.wzd"},
        {{"export", "ledmap", in, in}, "is the input"},
        {{"import", "fpp-model", in, out}, "takes the format ledmap, xmodel, patch-csv, xy-csv"},
        {{"import", "xy-csv", PathOf("dup.csv"), out}, "holds points 1 and 2"},
        {{"import", "xy-csv", PathOf("dup.csv"), PathOf("kept.wzd")}, "not written"},
        {{"import", "ledmap", in, out}, "not JSON"},
        {{"import", "xy-csv", Dir.path(), out}, "not a regular file"},
    };
    for (const TCase& c : cases) {
        const TRun run = RunTool(c.Args);
        EXPECT_EQ(2, run.Code) << qPrintable(c.Args.join(' '));
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Error)))
            << qPrintable(c.Args.join(' ')) << ": " << qPrintable(run.Err);
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QByteArray("kept"), ReadWholeFile(PathOf("kept.wzd")));
}

TEST_F(WzdToolExchangeTest, FilePerGroupAndNotes)
{
    const QString in = TwoGroups();
    const TRun run = RunTool({QStringLiteral("export"), QStringLiteral("ledmap"), in,
                              PathOf("ledmap.json"), QStringLiteral("--file-per-group")});
    ASSERT_EQ(0, run.Code) << qPrintable(run.Err);
    EXPECT_TRUE(QFile::exists(PathOf("ledmap1.json")));
    EXPECT_TRUE(QFile::exists(PathOf("ledmap3.json")));
    ASSERT_TRUE(WriteWholeFile(PathOf("extra.json"),
                               R"({"n":"x","width":4,"height":4,"rev":2,"map":[0,1,2,3]})"
                               "\n"));
    TRun refused = RunTool({QStringLiteral("import"), QStringLiteral("ledmap"),
                            PathOf("extra.json"), PathOf("x.wzd")});
    EXPECT_EQ(2, refused.Code);
    EXPECT_TRUE(refused.Err.contains(QLatin1String("note: the key \"rev\" is ignored")))
        << qPrintable(refused.Err);
    EXPECT_TRUE(refused.Err.contains(QLatin1String("the map has 4 entries")));
}

TEST_F(WzdToolExchangeTest, HelpNamesTheCommands)
{
    const TRun run = RunTool({QStringLiteral("--help")});
    EXPECT_EQ(0, run.Code);
    EXPECT_TRUE(run.Out.contains("  export FORMAT IN OUT [--group N] [OPTIONS]\n"));
    EXPECT_TRUE(run.Out.contains("  import FORMAT IN OUT [--into DESIGN] [--group N]\n"));
    EXPECT_TRUE(run.Out.contains("  --help                Shows this text.\n"));
}

} // namespace
