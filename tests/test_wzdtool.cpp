// wzdtool, run as a separate program on small design files.
#include "design/WiringDiagram.h"
#include "files/DiagramFile.h"
#include "files/DesignFile.h"
#include "TestSupport.h"
#include "tests/DesignText.h"
#include "tests/TextGroup.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs wzdtool as a child process on design files built in a temporary folder and compares its
// exit code, output and error text with what is expected. Input files are written through the
// design library or byte by byte; files the tool writes are read back, often beside the same
// result made by the library. The exit code is 0 for success, 1 for findings or differences and 2
// for a refusal or error. The printer here lets the test framework show a QString as readable text
// in a failure; it sits in QString's own namespace, where lookup by argument type finds it.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct TRun {
    // -1 marks a run that gave no exit code. No test expects it, so a hang or crash fails wherever
    // Code is compared.
    int Code = -1;
    QString Out;
    QString Err;
};

const char kTool[] = TESSALINE_BIN_DIR "/wzdtool";

// setUp: what the process gets before it starts (its standard output, for one).
TRun RunTool(const QStringList& args, const std::function<void(QProcess&)>& setUp = {})
{
    QProcess process;
    if (setUp)
        setUp(process);
    process.start(QString::fromUtf8(kTool), args);
    TRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Header starts zeroed and Groups owns its blocks through a unique_ptr, so a TDesign can be moved
// but not copied. A function that builds one returns it by move.
struct TDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = NewGroups();
};

class WzdToolTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no test sees another's files; the
    // folder and its contents go with the object.
    QTemporaryDir Dir;
    QString PathOf(const QString& name) const { return Dir.filePath(name); }

    // 8 x 6 grid: group 1 holds points 1 to 3, group 2 is empty, group 3 holds points 1 and 2,
    // so that its tables are stored as they were (OutX of point 1: 77).
    QString SmallDesign()
    {
        // Cells are numbered row by row: with width 8, cell 9 is column 1, row 1 and cell 17 is
        // column 1, row 2. Version, GroupCount and MaxPoint are left at zero here; the values info
        // prints for them come from saving or loading.
        TDesign d;
        d.Header.Width = 8;
        d.Header.Height = 6;
        d.Header.Space = 2;
        d.Header.P08P16 = 1;
        d.Header.Step = 5;
        d.Header.WndWidth = 640;
        d.Header.WndHeight = 480;
        (*d.Groups)[0].Cells[0] = 1;
        (*d.Groups)[0].Cells[9] = 2;
        (*d.Groups)[0].Cells[17] = 3;
        (*d.Groups)[2].Cells[5] = 1;
        (*d.Groups)[2].Cells[6] = 2;
        (*d.Groups)[2].OutX[0] = 77;
        const QString name = PathOf(QStringLiteral("small.wzd"));
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one. The name goes back even if the save failed.
        EXPECT_EQ(QString(), SaveDesignFile(name, d.Header, *d.Groups));
        return name;
    }

    // The small design in the legacy layout, assembled by hand.
    QString LegacyDesign()
    {
        QByteArray bytes(kLegacyFileSize, '\0');
        const int header[] = {150, 8, 6, 0, 0, 8, 700, 500, 0, 0};
        // Writes each field low byte first, whatever the machine's own order: 700 is 0x2BC, so its
        // bytes are BC, 02, 00, 00.
        for (int i = 0; i < 10; ++i) {
            for (int b = 0; b < 4; ++b)
                bytes[4 * i + b] = char(uint32_t(header[i]) >> (8 * b));
        }
        // A cell takes four bytes and the first group starts at byte 96, so cell 3 is at 108. With
        // the 9 in its upper half, the cell read as one 32-bit number would be 589825 instead of
        // 1.
        bytes[96 + 4 * 3] = 1;     // group 1, cell 3: point 1
        bytes[96 + 4 * 3 + 2] = 9; // upper half, ignored
        // 2048 cells of four bytes fill 8192 bytes, and the levels follow them.
        bytes[96 + 8192 + 3] = 55; // its background level
        const QString name = PathOf(QStringLiteral("legacy.wzd"));
        EXPECT_TRUE(WriteWholeFile(name, bytes));
        return name;
    }
};

TEST_F(WzdToolTest, InfoShowsLayoutHeaderAndGroups)
{
    TRun run = RunTool({QStringLiteral("info"), SmallDesign()});
    EXPECT_EQ(0, run.Code);
    EXPECT_EQ(
        QStringLiteral("Layout: current\nVersion: 200\nWidth: 8\nHeight: 6\nSpace: 2\nP08P16: 1\n"
                       "Step: 5\nWndWidth: 640\nWndHeight: 480\nGroupCount: 1\nMaxPoint: 2\n"
                       "Group 1: 3 points\nGroup 3: 2 points\n"),
        run.Out);
    EXPECT_EQ(QString(), run.Err);

    run = RunTool({QStringLiteral("info"), LegacyDesign()});
    EXPECT_EQ(0, run.Code);
    EXPECT_EQ(
        QStringLiteral("Layout: legacy\nVersion: 150\nWidth: 8\nHeight: 6\nSpace: 0\nP08P16: 0\n"
                       "Step: 8\nWndWidth: 700\nWndHeight: 500\nGroupCount: 0\nMaxPoint: 0\n"
                       "Group 1: 1 point\n"),
        run.Out);
}

TEST_F(WzdToolTest, TablesAsCsvAndJson)
{
    const QString name = SmallDesign();
    TRun csv = RunTool({QStringLiteral("tables"), name});
    EXPECT_EQ(0, csv.Code);
    // Group 3 comes after the empty group 2: no output position, whatever its tables hold.
    EXPECT_EQ(QStringLiteral("group,point,x,y\n1,1,0,0\n1,2,1,1\n1,3,1,2\n3,1,,\n3,2,,\n"),
              csv.Out);

    TRun json = RunTool({QStringLiteral("tables"), name, QStringLiteral("--json")});
    EXPECT_EQ(0, json.Code);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.Out.toUtf8(), &error);
    ASSERT_EQ(QJsonParseError::NoError, error.error) << json.Out.toStdString();
    ASSERT_TRUE(doc.isArray());
    QStringList rows;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject o = value.toObject();
        EXPECT_EQ(4, o.size());
        // A JSON null becomes an empty text, like the CSV's empty field. A key that is absent is
        // undefined rather than null and would read as "0", so it cannot pass for a null.
        const auto number = [&o](const char* key) {
            const QJsonValue v = o[QLatin1String(key)];
            return v.isNull() ? QString() : QString::number(v.toInt());
        };
        rows << QStringLiteral("%1,%2,%3,%4")
                    .arg(number("group"), number("point"), number("x"), number("y"));
    }
    EXPECT_EQ(csv.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1), rows);
}

TEST_F(WzdToolTest, SaveWritesWhatSaveDesignFileWrites)
{
    // Both inputs are written before the loop starts. The second pass saves over the first pass's
    // out.wzd, so replacing an existing file is covered as well.
    for (const QString& in : {SmallDesign(), LegacyDesign()}) {
        SCOPED_TRACE(in.toStdString());
        const QString out = PathOf(QStringLiteral("out.wzd"));
        TRun run = RunTool({QStringLiteral("save"), in, out});
        EXPECT_EQ(0, run.Code) << run.Err.toStdString();

        TDesign d;
        // The library loads and saves the same input to make the expected bytes. This also turns
        // the legacy file into the current layout, hence the one size checked for both.
        ASSERT_EQ(QString(), LoadDesignFile(in, d.Header, *d.Groups));
        const QString expected = PathOf(QStringLiteral("expected.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(expected, d.Header, *d.Groups));
        const QByteArray bytes = ReadWholeFile(out);
        EXPECT_EQ(kCurrentFileSize, bytes.size());
        EXPECT_EQ(ReadWholeFile(expected), bytes);
    }
}

TEST_F(WzdToolTest, CheckListsFindingsAndSetsExitCode)
{
    TRun unplaced = RunTool({QStringLiteral("check"), SmallDesign()});
    EXPECT_EQ(1, unplaced.Code);
    EXPECT_EQ(QStringLiteral("Group 3: gets no output tables, as group 2 before it is empty\n"),
              unplaced.Out);
    // Clearing group 3 leaves group 1 alone, with no empty group before a filled one, so the same
    // design has nothing left to report.
    TDesign first;
    ASSERT_EQ(QString(), LoadDesignFile(SmallDesign(), first.Header, *first.Groups));
    (*first.Groups)[2] = TGroupBlock{};
    const QString cleanName = PathOf(QStringLiteral("clean.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(cleanName, first.Header, *first.Groups));
    TRun clean = RunTool({QStringLiteral("check"), cleanName});
    EXPECT_EQ(0, clean.Code);
    EXPECT_EQ(QStringLiteral("No findings.\n"), clean.Out);

    // A spacing that would wrap the columns of later groups (written by another program).
    QByteArray wrapping = ReadWholeFile(cleanName);
    // The limits fit groups laid out width plus space apart: with 4360 the sixteenth group starts
    // at 15 x 4368 = 65520 and ends at 65527; with 4361 it would end at 65542. With -9 the
    // distance is -1, so group 2 would start left of column 0.
    const int space = -9; // width 8
    // Space is the field at byte 12. It is patched in the finished file, as the save command
    // refuses this value. The cast to unsigned keeps the shift well defined: -9 becomes F7, FF,
    // FF, FF.
    for (int b = 0; b < 4; ++b)
        wrapping[12 + b] = char(uint32_t(space) >> (8 * b));
    const QString wrappingName = PathOf(QStringLiteral("wrapping.wzd"));
    ASSERT_TRUE(WriteWholeFile(wrappingName, wrapping));
    TRun wraps = RunTool({QStringLiteral("check"), wrappingName});
    EXPECT_EQ(1, wraps.Code);
    EXPECT_EQ(QStringLiteral("Space -9 would put output columns outside 0 to 65535 (a width of 8 "
                             "allows -8 to 4360)\n"),
              wraps.Out);
    TRun save = RunTool({QStringLiteral("save"), wrappingName, PathOf(QStringLiteral("o.wzd"))});
    EXPECT_EQ(2, save.Code);
    EXPECT_TRUE(save.Err.contains(QLatin1String("outside 0 to 65535"))) << save.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("o.wzd"))));

    TDesign d;
    d.Header.Width = 4;
    d.Header.Height = 4;
    // Points 1, 4 and 5 leave 2-3 missing, 5 is held twice, 3000 is above 2048, and cell 20 is
    // outside the 16 cells of the grid. 3000 does not stretch the range searched for missing
    // points, or 7-2999 would be listed too.
    TGroupBlock& g0 = (*d.Groups)[0];
    g0.Cells[0] = 1;
    g0.Cells[1] = 4;
    g0.Cells[2] = 5;
    g0.Cells[3] = 5;
    g0.Cells[4] = 3000;
    g0.Cells[20] = 6;
    (*d.Groups)[1].Cells[0] = 3;
    (*d.Groups)[1].Cells[1] = 1;
    const QString name = PathOf(QStringLiteral("faulty.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(name, d.Header, *d.Groups));
    TRun run = RunTool({QStringLiteral("check"), name});
    EXPECT_EQ(1, run.Code);
    EXPECT_EQ(QStringLiteral("Group 1: missing points 2-3\n"
                             "Group 1: point 5 held by cells 2, 3\n"
                             "Group 1: cell 4 holds 3000, above 2048\n"
                             "Group 1: cell 20 holds 6 but lies outside the 4 x 4 grid\n"
                             "Group 2: missing point 2\n"),
              run.Out);
}

// FIFOs and devices are refused at once: nothing waits for a writer or reads without end.
TEST_F(WzdToolTest, OnlyRegularFilesAreReadAndReplaced)
{
    const QString good = SmallDesign();
    const QString fifo = PathOf(QStringLiteral("fifo.wzd"));
    // Opening a FIFO for reading normally waits for a writer, and none comes here. A tool that
    // waited would run into RunTool's time limit and give -1 instead of 2.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToZero = PathOf(QStringLiteral("zero.wzd"));
    // The link has a .wzd name but leads to a device that yields zeros without end, so the type
    // must be judged behind the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkToZero));
    const QStringList cases[] = {
        {QStringLiteral("info"), fifo},
        {QStringLiteral("tables"), fifo},
        {QStringLiteral("check"), fifo},
        {QStringLiteral("save"), fifo, PathOf(QStringLiteral("out.wzd"))},
        {QStringLiteral("info"), linkToZero},
        {QStringLiteral("check"), QStringLiteral("/dev/zero")},
        {QStringLiteral("save"), good, fifo},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const TRun run = RunTool(args);
        EXPECT_EQ(2, run.Code);
        EXPECT_TRUE(run.Err.contains(QLatin1String("not a regular file"))) << run.Err.toStdString();
    }
    struct stat st {};
    // The FIFO was also the output of the last case. A save that renamed a new file over it would
    // have left a regular file here.
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("out.wzd"))));
}

TEST_F(WzdToolTest, ErrorsGiveOneLineAndExitCode2)
{
    const QString good = SmallDesign();
    const QString shortFile = PathOf(QStringLiteral("short.wzd"));
    ASSERT_TRUE(WriteWholeFile(shortFile, ReadWholeFile(good).left(50)));
    QByteArray wide = ReadWholeFile(good);
    // Width and height start at bytes 4 and 8. Setting the low byte is enough, as 8 and 6 leave
    // the upper bytes zero. 100 x 100 is 10000 cells, far above the 2048 a group can hold.
    wide[4] = char(100); // a 100 x 100 grid: refused
    wide[8] = char(100);
    const QString badGrid = PathOf(QStringLiteral("badgrid.wzd"));
    ASSERT_TRUE(WriteWholeFile(badGrid, wide));
    const QString plain = PathOf(QStringLiteral("plain"));
    ASSERT_TRUE(WriteWholeFile(plain, "x"));
    const QString missing = PathOf(QStringLiteral("missing.wzd"));

    // First wrong arguments, then inputs that cannot be used, then an output that cannot be
    // written, as plain is a file and not a folder. The diagram cases repeat this order with their
    // own options; 17 is one above the last group.
    const QStringList cases[] = {
        {},
        {QStringLiteral("frobnicate"), good},
        {QStringLiteral("info")},
        {QStringLiteral("info"), good, good},
        {QStringLiteral("save"), good},
        {QStringLiteral("info"), QStringLiteral("--json"), good},
        {QStringLiteral("info"), missing},
        {QStringLiteral("tables"), shortFile},
        {QStringLiteral("check"), badGrid},
        {QStringLiteral("save"), good, plain + QStringLiteral("/out.wzd")},
        {QStringLiteral("diagram"), good},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.png")), QStringLiteral("x")},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.png")),
         QStringLiteral("--group")},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.png")),
         QStringLiteral("--group"), QStringLiteral("17")},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.png")),
         QStringLiteral("--group"), QStringLiteral("one")},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.png")), QStringLiteral("--page"),
         QStringLiteral("A5")},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.png")),
         QStringLiteral("--json")},
        {QStringLiteral("diagram"), good, PathOf(QStringLiteral("d.txt"))},
        {QStringLiteral("diagram"), missing, PathOf(QStringLiteral("d.png"))},
        {QStringLiteral("diagram"), good, plain + QStringLiteral("/d.pdf")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        TRun run = RunTool(args);
        EXPECT_EQ(2, run.Code);
        EXPECT_EQ(QString(), run.Out);
        EXPECT_TRUE(run.Err.startsWith(QLatin1String("wzdtool: "))) << run.Err.toStdString();
        EXPECT_EQ(1, run.Err.count(QLatin1Char('\n'))) << run.Err.toStdString();
    }
    EXPECT_TRUE(RunTool({QStringLiteral("info"), missing}).Err.contains(missing));
    EXPECT_TRUE(
        RunTool({QStringLiteral("check"), badGrid}).Err.contains(QLatin1String("100 x 100")));
}

TEST_F(WzdToolTest, HelpDescribesEveryCommand)
{
    TRun run = RunTool({QStringLiteral("--help")});
    EXPECT_EQ(0, run.Code);
    // Looks for the words anywhere in the text, so order and layout are free, but renaming an
    // option or argument needs a change here as well.
    for (const char* word : {"info FILE",
                             "tables FILE",
                             "--json",
                             "save IN OUT",
                             "check FILE",
                             "diagram IN OUT",
                             "--group N",
                             "--rear",
                             "--page",
                             "transform IN OUT",
                             "--mirror-x",
                             "--mirror-y",
                             "--rotate 90|180|270",
                             "--move DC,DR",
                             "--to-group M",
                             "stamp IN OUT",
                             "--at C,R",
                             "--step DC,DR",
                             "fill IN OUT",
                             "--snake",
                             "--corner",
                             "--replace",
                             "--first P",
                             "--rect C0,R0,C1,R1",
                             "--exclude C0,R0,C1,R1",
                             "--screen"})
        EXPECT_TRUE(run.Out.contains(QLatin1String(word))) << word;
}

TEST_F(WzdToolTest, DiffComparesWiringsGroupByGroup)
{
    // The base wiring: 8 x 6 grid, group 1 points 1 to 4 along row 0, group 2 points 1 and 2.
    const auto base = [] {
        TDesign d;
        d.Header.Width = 8;
        d.Header.Height = 6;
        for (int p = 1; p <= 4; ++p)
            (*d.Groups)[0].Cells[p - 1] = uint16_t(p);
        (*d.Groups)[1].Cells[8] = 1;
        (*d.Groups)[1].Cells[9] = 2;
        return d;
    };
    struct Case {
        const char* Name;
        std::function<void(TDesign&)> Change; // made to B
        int Code;
        const char* Out;
    };
    // In "moved and missing", points 1 and 2 of both groups stay, which gives the 4 at the same
    // cells; point 3 goes from cell 2 to cell 13, column 5, row 1; point 4 is in A alone; 3, 4 and
    // 6 of group 2 are in B alone. In the duplicate case point 2 sits in cells 1 and 40, and cell
    // 1 counts, where A has it too.
    const Case cases[] = {
        {"same",
         [](TDesign& d) {
             d.Header.Step = 4; /* not part of the wiring */
         },
         0, "Same wiring: 6 points in 2 groups.\n"},
        {"moved and missing",
         [](TDesign& d) {
             (*d.Groups)[0].Cells[2] = 0; // point 3 from 2,0 to 5,1
             (*d.Groups)[0].Cells[13] = 3;
             (*d.Groups)[0].Cells[3] = 0; // point 4 gone
             (*d.Groups)[1].Cells[10] = 3;
             (*d.Groups)[1].Cells[11] = 4;
             (*d.Groups)[1].Cells[12] = 6;
         },
         1,
         "Group 1: point 3 at 2,0 in A, 5,1 in B\n"
         "Group 1: point 4 only in A\n"
         "Group 2: points 3-4, 6 only in B\n"
         "Wirings differ: 4 points at the same cells, 1 at other cells, 1 only in A, 3 only in "
         "B.\n"},
        {"a duplicate counts at its lowest cell", [](TDesign& d) { (*d.Groups)[0].Cells[40] = 2; },
         0, "Same wiring: 6 points in 2 groups.\n"},
        {"another hardware type", [](TDesign& d) { d.Header.P08P16 = 1; }, 1,
         "Header: P08P16 0 in A, 1 in B\n"
         "Wirings differ: 6 points at the same cells, 0 at other cells, 0 only in A, 0 only in B, "
         "1 header field.\n"},
        {"a wider grid: the same columns and rows are other cells",
         [](TDesign& d) {
             // Points are compared by column and row, not by cell number. With width 10, column 0
             // of row 1 is cell 10 instead of 8, so group 2 moves from cells 8 and 9 to 10 and 11.
             // Group 1 lies in row 0, where the numbers stay the same.
             d.Header.Width = 10;
             (*d.Groups)[1].Cells[8] = 0;
             (*d.Groups)[1].Cells[9] = 0;
             (*d.Groups)[1].Cells[10] = 1;
             (*d.Groups)[1].Cells[11] = 2;
         },
         1,
         "Header: Width 8 in A, 10 in B\n"
         "Wirings differ: 6 points at the same cells, 0 at other cells, 0 only in A, 0 only in B, "
         "1 header field.\n"},
    };
    const QString nameA = PathOf(QStringLiteral("a.wzd"));
    TDesign a = base();
    ASSERT_EQ(QString(), SaveDesignFile(nameA, a.Header, *a.Groups));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh base for each case, so that changes do not add up.
        TDesign b = base();
        c.Change(b);
        const QString nameB = PathOf(QStringLiteral("b.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(nameB, b.Header, *b.Groups));
        const TRun run = RunTool({QStringLiteral("diff"), nameA, nameB});
        EXPECT_EQ(c.Code, run.Code);
        EXPECT_EQ(QString::fromUtf8(c.Out), run.Out);
        EXPECT_EQ(QString(), run.Err);
    }

    // A legacy file compares by its cells like any other.
    EXPECT_EQ(1, RunTool({QStringLiteral("diff"), nameA, LegacyDesign()}).Code);
    const QString missing = PathOf(QStringLiteral("missing.wzd"));
    // A missing operand, then an absent file on either side: 2 keeps these apart from wirings that
    // differ, which give 1.
    for (const QStringList& args : {QStringList{QStringLiteral("diff"), nameA},
                                    {QStringLiteral("diff"), nameA, missing},
                                    {QStringLiteral("diff"), missing, nameA}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const TRun run = RunTool(args);
        EXPECT_EQ(2, run.Code);
        EXPECT_EQ(QString(), run.Out);
        EXPECT_TRUE(run.Err.startsWith(QLatin1String("wzdtool: "))) << run.Err.toStdString();
    }
    EXPECT_TRUE(RunTool({QStringLiteral("--help")}).Out.contains(QLatin1String("diff A B")));
}

TEST_F(WzdToolTest, DiagramPdfHasAPageNamingEachGroupAndItsCount)
{
    // Groups 1, 2 and 4 hold 3, 2 and 1 points; group 3 is empty.
    TDesign d;
    d.Header.Width = 8;
    d.Header.Height = 6;
    for (int p = 1; p <= 3; ++p)
        (*d.Groups)[0].Cells[p] = uint16_t(p);
    (*d.Groups)[1].Cells[10] = 1;
    (*d.Groups)[1].Cells[11] = 2;
    (*d.Groups)[3].Cells[47] = 1;
    const QString in = PathOf(QStringLiteral("three.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(in, d.Header, *d.Groups));
    const QString pdf = PathOf(QStringLiteral("three.pdf"));
    // Without --group each group with points gets a page, so the empty group 3 is passed over and
    // group 4 is on the third page.
    TRun run = RunTool({QStringLiteral("diagram"), in, pdf});
    ASSERT_EQ(0, run.Code) << run.Err.toStdString();
    EXPECT_EQ(QString(), run.Out);
    EXPECT_EQ(QString(), run.Err);

    QProcess text;
    // UTF-8 must be asked for, as the output is decoded with fromUtf8 and the checks look for
    // Chinese labels. The "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    ASSERT_EQ(0, text.exitCode());
    // pdftotext ends every page with a form feed.
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // The piece after the last form feed is empty and dropped; otherwise there would be 4.
    ASSERT_EQ(3, pages.size());
    const int groups[] = {1, 2, 4}, counts[] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        EXPECT_TRUE(pages[i].contains(QStringLiteral("组号 %1").arg(groups[i])));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("点数 %1").arg(counts[i])));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("网格 8x6")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("three.wzd")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("起点")));
    }

    // A3 pages, and --group gives the one page even for an empty group.
    run = RunTool({QStringLiteral("diagram"), in, pdf, QStringLiteral("--group"),
                   QStringLiteral("3"), QStringLiteral("--page"), QStringLiteral("A3")});
    // This run writes over the PDF of the first one, so it must have succeeded before pdfinfo's
    // facts say anything about it.
    ASSERT_EQ(0, run.Code) << run.Err.toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    // The line break after the 1 keeps a count such as 10 from matching.
    EXPECT_TRUE(facts.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << facts.toStdString();
    EXPECT_TRUE(facts.contains(QLatin1String("(A3)"))) << facts.toStdString();
}

TEST_F(WzdToolTest, DiagramPngIsTheLibrarysPicture)
{
    const QString in = SmallDesign();
    TDesign d;
    ASSERT_EQ(QString(), LoadDesignFile(in, d.Header, *d.Groups));
    struct TCase {
        QStringList Args;
        // Zero-based, where the option counts from 1: --group 3 is 2 here. -1 goes with no --group
        // at all.
        int Group;
        bool Rear;
        TPaperSize Paper;
    };
    const TCase cases[] = {
        {{}, -1, false, TPaperSize::A4},
        {{QStringLiteral("--group"), QStringLiteral("1")}, 0, false, TPaperSize::A4},
        {{QStringLiteral("--rear"), QStringLiteral("--group"), QStringLiteral("1")},
         0,
         true,
         TPaperSize::A4},
        {{QStringLiteral("--group"), QStringLiteral("3"), QStringLiteral("--page"),
          QStringLiteral("a3"), QStringLiteral("--rear")},
         2,
         true,
         TPaperSize::A3},
    };
    // Empty at first, so the first comparison shows just that the picture has content; from then
    // on each picture must differ from the one before.
    QByteArray previous;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        const QString out = PathOf(QStringLiteral("tool.png"));
        TRun run = RunTool(QStringList{QStringLiteral("diagram"), in, out} + c.Args);
        ASSERT_EQ(0, run.Code) << run.Err.toStdString();

        // Besides the switches, the options carry the input's name and the day's date, which the
        // tool takes without being told.
        TDiagramOptions options;
        options.Group = c.Group;
        options.Rear = c.Rear;
        options.Paper = c.Paper;
        options.FileName = in;
        options.Date = QDate::currentDate();
        const QString expected = PathOf(QStringLiteral("library.png"));
        ASSERT_EQ(QString(), WriteDiagram(expected, d.Header, *d.Groups, options));
        const QByteArray bytes = ReadWholeFile(out);
        EXPECT_EQ(ReadWholeFile(expected), bytes);
        EXPECT_NE(previous, bytes); // every option changes the picture
        previous = bytes;
    }
}

TEST_F(WzdToolTest, OutputThatCannotBeWrittenIsAnError)
{
    const QString good = SmallDesign();
    const QString other = PathOf(QStringLiteral("other.wzd"));
    TDesign d;
    ASSERT_EQ(QString(), LoadDesignFile(good, d.Header, *d.Groups));
    (*d.Groups)[1].Cells[40] = 1;
    ASSERT_EQ(QString(), SaveDesignFile(other, d.Header, *d.Groups));
    const QStringList cases[] = {
        {QStringLiteral("tables"), good},
        {QStringLiteral("tables"), good, QStringLiteral("--json")},
        {QStringLiteral("info"), good},
        {QStringLiteral("--help")},
        {QStringLiteral("check"), good},  // findings
        {QStringLiteral("check"), other}, // none
        {QStringLiteral("diff"), good, other},
        {QStringLiteral("diff"), good, good},
    };
    const std::pair<const char*, std::function<void(QProcess&)>> outputs[] = {
        {"a full disk", [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); }},
        {"a closed output", [](QProcess& p) { p.setChildProcessModifier([] { ::close(1); }); }},
    };
    for (const auto& output : outputs) {
        for (const QStringList& args : cases) {
            SCOPED_TRACE(std::string(output.first) + ": " +
                         args.join(QLatin1Char(' ')).toStdString());
            const TRun run = RunTool(args, output.second);
            EXPECT_EQ(2, run.Code);
            EXPECT_TRUE(run.Err.contains(QLatin1String("cannot write the standard output")))
                << run.Err.toStdString();
        }
    }
    // With nothing to print, a closed output is no error.
    const TRun save =
        RunTool({QStringLiteral("save"), good, PathOf(QStringLiteral("s.wzd"))}, outputs[1].second);
    EXPECT_EQ(0, save.Code) << save.Err.toStdString();
}

TEST_F(WzdToolTest, DiagramRefusesToWriteOverItsInput)
{
    const QString in = SmallDesign();
    const QByteArray before = ReadWholeFile(in);
    const QString hardLink = PathOf(QStringLiteral("hard.png"));
    ASSERT_EQ(0,
              ::link(QFile::encodeName(in).constData(), QFile::encodeName(hardLink).constData()));
    const QString softLink = PathOf(QStringLiteral("soft.pdf"));
    ASSERT_TRUE(QFile::link(in, softLink));
    const QString outputs[] = {
        in,
        Dir.path() + QStringLiteral("/./small.wzd"),
        Dir.path() + QStringLiteral("/../") + QFileInfo(Dir.path()).fileName() +
            QStringLiteral("/small.wzd"),
        hardLink,
        softLink,
    };
    for (const QString& out : outputs) {
        SCOPED_TRACE(out.toStdString());
        const TRun run = RunTool({QStringLiteral("diagram"), in, out});
        EXPECT_EQ(2, run.Code);
        EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
        EXPECT_EQ(ReadWholeFile(in), before);
    }
    EXPECT_EQ(0, RunTool({QStringLiteral("diagram"), in, PathOf(QStringLiteral("d.png"))}).Code);
}

// Every command that writes refuses an OUT that is its IN under any name, as diagram does.
TEST_F(WzdToolTest, WritingCommandsRefuseToWriteOverTheirInput)
{
    const QString in = SmallDesign();
    const QByteArray before = ReadWholeFile(in);
    const QString softLink = PathOf(QStringLiteral("soft.wzd"));
    ASSERT_TRUE(QFile::link(in, softLink));
    const QString hardLink = PathOf(QStringLiteral("hard.wzd"));
    ASSERT_EQ(0,
              ::link(QFile::encodeName(in).constData(), QFile::encodeName(hardLink).constData()));
    const QString outputs[] = {in, Dir.path() + QStringLiteral("/./small.wzd"), softLink, hardLink};
    const QStringList commands[] = {
        {QStringLiteral("save")},
        {QStringLiteral("transform"), QStringLiteral("--group"), QStringLiteral("1"),
         QStringLiteral("--move"), QStringLiteral("0,1")},
        {QStringLiteral("stamp"), QStringLiteral("--group"), QStringLiteral("1"),
         QStringLiteral("--at"), QStringLiteral("4,3")},
        {QStringLiteral("fill"), QStringLiteral("--group"), QStringLiteral("2"),
         QStringLiteral("--rect"), QStringLiteral("0,5,7,5")},
    };
    for (const QStringList& command : commands) {
        const QString done = PathOf(QStringLiteral("done.wzd"));
        QFile::remove(done);
        QStringList good = command;
        good.insert(1, in);
        good.insert(2, done);
        EXPECT_EQ(0, RunTool(good).Code) << good.join(QLatin1Char(' ')).toStdString();
        for (const QString& out : outputs) {
            QStringList args = command;
            args.insert(1, in);
            args.insert(2, out);
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const TRun run = RunTool(args);
            EXPECT_EQ(2, run.Code);
            EXPECT_TRUE(run.Err.startsWith(QStringLiteral("wzdtool: %1: the output \"%2\" is the "
                                                          "input design \"%3\"")
                                               .arg(command[0], out, in)))
                << run.Err.toStdString();
            EXPECT_EQ(ReadWholeFile(in), before);
        }
    }
}

// OUT written, the report lost: the message says which part failed.
TEST_F(WzdToolTest, AReportLostAfterTheOutputWasWrittenSaysSo)
{
    const QString in = SmallDesign();
    const QString out = PathOf(QStringLiteral("filled.wzd"));
    const TRun run =
        RunTool({QStringLiteral("fill"), in, out, QStringLiteral("--group"), QStringLiteral("2"),
                 QStringLiteral("--rect"), QStringLiteral("0,5,7,5")},
                [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
    EXPECT_EQ(2, run.Code);
    EXPECT_EQ(run.Err, QStringLiteral("wzdtool: \"%1\" was written, but its report cannot be "
                                      "written to the standard output: No space left on device\n")
                           .arg(out));
    TDesign d;
    ASSERT_EQ(QString(), LoadDesignFile(out, d.Header, *d.Groups));
    EXPECT_EQ((*d.Groups)[1].Cells[40], 1);

    const QString exported = PathOf(QStringLiteral("screen.ledmap"));
    ASSERT_EQ(0, RunTool({QStringLiteral("export"), QStringLiteral("ledmap"), in, exported}).Code);
    const QString imported = PathOf(QStringLiteral("imported.wzd"));
    const TRun exchange =
        RunTool({QStringLiteral("import"), QStringLiteral("ledmap"), exported, imported},
                [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
    EXPECT_EQ(2, exchange.Code);
    EXPECT_EQ(exchange.Err,
              QStringLiteral("wzdtool: the output of import was written, but its report cannot be "
                             "written to the standard output: No space left on device\n"));
    EXPECT_TRUE(QFileInfo::exists(imported));
}

TEST_F(WzdToolTest, TablesOfALegacyFileSayItStoresNone)
{
    const QString legacy = LegacyDesign();
    const TRun csv = RunTool({QStringLiteral("tables"), legacy});
    EXPECT_EQ(0, csv.Code);
    EXPECT_EQ(QStringLiteral("group,point,x,y\n1,1,,\n"), csv.Out);
    EXPECT_TRUE(csv.Err.contains(QLatin1String("legacy design file, which stores no output "
                                               "tables")))
        << csv.Err.toStdString();
    const TRun json = RunTool({QStringLiteral("tables"), legacy, QStringLiteral("--json")});
    EXPECT_EQ(0, json.Code);
    const QJsonArray rows = QJsonDocument::fromJson(json.Out.toUtf8()).array();
    ASSERT_EQ(1, rows.size());
    EXPECT_TRUE(rows[0].toObject()[QLatin1String("x")].isNull());
    EXPECT_FALSE(json.Err.isEmpty());
}

// Runs wzdtool with arguments of any bytes (a QProcess passes text as UTF-8): through the shell,
// each argument written as printf's octal escapes.
TRun RunToolWithBytes(const QList<QByteArray>& args)
{
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& arg : args) {
        QString octal;
        for (char c : arg)
            octal +=
                QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QLatin1Char('0'));
        script += QStringLiteral(" \"$(printf '%1')\"").arg(octal);
    }
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), script, QString::fromUtf8(kTool)});
    TRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The entries of folder as the system's bytes.
QList<QByteArray> EntryBytes(const QString& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    if (dir)
        ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WzdToolTest, FileNamesThatAreNotUtf8AreUsedByteForByte)
{
    // "设计.wzd", "输出.wzd" and "图.png" in GBK, as a Windows machine names them.
    const QByteArray design = "\xC9\xE8\xBC\xC6.wzd";
    const QByteArray output = "\xCA\xE4\xB3\xF6.wzd";
    const QByteArray picture = "\xCD\xBC.png";
    const QString sub = PathOf(QStringLiteral("gbk"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QByteArray folder = QFile::encodeName(sub) + '/';
    const QByteArray bytes = ReadWholeFile(SmallDesign());
    {
        QFile file;
        const int fd = ::open((folder + design).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    const TRun info = RunToolWithBytes({"info", folder + design});
    EXPECT_EQ(0, info.Code) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains(QLatin1String("Group 3: 2 points")));

    const TRun save = RunToolWithBytes({"save", folder + design, folder + output});
    EXPECT_EQ(0, save.Code) << save.Err.toStdString();
    const TRun diagram = RunToolWithBytes({"diagram", folder + design, folder + picture});
    EXPECT_EQ(0, diagram.Code) << diagram.Err.toStdString();
    // Exactly the names given, and nothing left beside them.
    EXPECT_EQ(EntryBytes(sub), (QList<QByteArray>{design, output, picture}));
    const TRun diff = RunToolWithBytes({"diff", folder + design, folder + output});
    EXPECT_EQ(0, diff.Code) << diff.Out.toStdString() << diff.Err.toStdString();

    // Saved again over itself, the file keeps its permissions.
    ASSERT_EQ(0, ::chmod((folder + output).constData(), 0640));
    EXPECT_EQ(0, RunToolWithBytes({"save", folder + design, folder + output}).Code);
    struct stat st {};
    ASSERT_EQ(0, ::stat((folder + output).constData(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(EntryBytes(sub), (QList<QByteArray>{design, output, picture}));

    // Errors show the name's bytes that are no UTF-8 as \xhh.
    const TRun missing = RunToolWithBytes({"info", folder + "\xB2\xE2.wzd"});
    EXPECT_EQ(2, missing.Code);
    EXPECT_TRUE(missing.Err.contains(QLatin1String("\\xb2\\xe2.wzd"))) << missing.Err.toStdString();
    const TRun over = RunToolWithBytes({"diagram", folder + design, folder + design});
    EXPECT_EQ(2, over.Code);
    EXPECT_TRUE(over.Err.contains(QLatin1String("\\xc9\\xe8\\xbc\\xc6.wzd")))
        << over.Err.toStdString();
    // QTemporaryDir cannot remove what Qt cannot name.
    for (const QByteArray& name : EntryBytes(sub))
        ::unlink((folder + name).constData());
}

} // namespace

TEST_F(WzdToolTest, TransformStampAndFillRepairFiles)
{
    // Group 1: a 2 x 2 module hung upside down; group 2: one point.
    const TTextDesign design = DesignFromText("8x4\n"
                                              "3 4 . . . . . .\n"
                                              "2 1 . . . . . .\n"
                                              ". . . . . . . .\n"
                                              ". . . . . . . .\n"
                                              "group 2\n"
                                              ". . . . . . . .\n"
                                              ". . . . . . . .\n"
                                              ". . . . . . . .\n"
                                              ". . . . . . . 9\n");
    // The commands below share this input, which must stay unchanged, and one output that is
    // removed before each run.
    const QString in = PathOf(QStringLiteral("in.wzd"));
    TDesignHeader header = design.Header;
    ASSERT_EQ(QString(), SaveDesignFile(in, header, *design.Groups));
    const QString out = PathOf(QStringLiteral("out.wzd"));
    // Reads a group back as text: rows from top to bottom joined with " | ", a dot for an empty
    // cell. g counts from 0, so group(out, 1) is group 2 of the command line.
    const auto group = [](const QString& file, int g) {
        TDesignHeader h{};
        auto groups = NewGroups();
        EXPECT_EQ(QString(), LoadDesignFile(file, h, *groups));
        return GroupText((*groups)[g], h.Width, h.Height);
    };
    const struct {
        QStringList args;
        // A null here skips the check of group 1. A null in want2 demands group 2 as it was in the
        // input, and a null in say leaves the output text unchecked.
        const char* want1;
        const char* want2;
        const char* say;
    } cases[] = {
        {{"transform", "--group", "1", "--rotate", "180"},
         "1 2 . . . . . . | 4 3 . . . . . . | . . . . . . . . | . . . . . . . .",
         nullptr,
         "Moved 4 points.\n"},
        {{"transform", "--group", "1", "--move", "1,2"},
         ". . . . . . . . | . . . . . . . . | . 3 4 . . . . . | . 2 1 . . . . .",
         nullptr,
         nullptr},
        {{"transform", "--group", "1", "--rect", "0,0,3,1", "--mirror-x"},
         ". . 4 3 . . . . | . . 1 2 . . . . | . . . . . . . . | . . . . . . . .",
         nullptr,
         nullptr},
        {{"transform", "--group", "1", "--exclude", "0,1,1,1", "--mirror-x"},
         "4 3 . . . . . . | 2 1 . . . . . . | . . . . . . . . | . . . . . . . .",
         nullptr,
         nullptr},
        {{"transform", "--group", "1", "--to-group", "2"},
         ". . . . . . . . | . . . . . . . . | . . . . . . . . | . . . . . . . .",
         "3 4 . . . . . . | 2 1 . . . . . . | . . . . . . . . | . . . . . . . 9",
         nullptr},
        // A row of modules wired the same way, continuing the chain.
        {{"stamp", "--group", "1", "--at", "2,0", "--count", "3", "--step", "2,0"},
         "3 4 7 8 11 12 15 16 | 2 1 6 5 10 9 14 13 | . . . . . . . . | . . . . . . . .",
         nullptr,
         "Stamped 12 cells, points up to 16.\n"},
        {{"stamp", "--group", "1", "--at", "0,2", "--to-group", "2"},
         nullptr,
         ". . . . . . . . | . . . . . . . . | 12 13 . . . . . . | 11 10 . . . . . 9",
         nullptr},
        // An outline with a hole, as a snake from the bottom left.
        {{"fill", "--group", "1", "--rect", "0,2,7,3", "--exclude", "3,2,4,2", "--snake",
          "--corner", "bottom-left", "--first", "5"},
         "3 4 . . . . . . | 2 1 . . . . . . | 18 17 16 . . 15 14 13 | 5 6 7 8 9 10 11 12",
         nullptr,
         "Numbered 14 cells, points up to 18.\n"},
        {{"fill", "--group", "1", "--columns", "--replace"},
         "1 3 . . . . . . | 2 4 . . . . . . | . . . . . . . . | . . . . . . . .",
         nullptr,
         nullptr},
    };
    // Stamping carries the chain on: three copies of 4 points at columns 2, 4 and 6 get 5-8, 9-12
    // and 13-16. Group 2 already holds 9, so the copy made there starts at 10 and points 1 to 4
    // become 10 to 13. The snake numbers the bottom row 5 to 12 from the left, then the row above
    // 13 to 18 from the right, leaving out columns 3 and 4: 16 - 2 = 14 cells.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // The output of the case before must go, or a run that wrote nothing would be compared
        // with old content.
        QFile::remove(out);
        QStringList args = c.args;
        // The table lists the command and its options. The paths belong right after the command,
        // so the input goes in at 1 and the output behind it at 2.
        args.insert(1, in);
        args.insert(2, out);
        const TRun run = RunTool(args);
        ASSERT_EQ(0, run.Code) << run.Err.toStdString();
        if (c.want1) {
            EXPECT_EQ(group(out, 0), c.want1);
        }
        EXPECT_EQ(group(out, 1), c.want2 ? c.want2 : group(in, 1));
        if (c.say) {
            EXPECT_EQ(run.Out, QLatin1String(c.say));
        }
    }

    // Round trips give back the file byte for byte.
    const QByteArray original = ReadWholeFile(in);
    for (const QStringList& op :
         {QStringList{"--rotate", "90"}, QStringList{"--mirror-x"}, QStringList{"--mirror-y"}}) {
        SCOPED_TRACE(op.join(QLatin1Char(' ')).toStdString());
        QString from = in;
        // Two words mean --rotate 90, which needs four quarter turns to come round; a mirror needs
        // two.
        const int times = op.size() == 2 ? 4 : 2;
        for (int k = 0; k < times; ++k) {
            const QString to = PathOf(QStringLiteral("trip%1.wzd").arg(k));
            ASSERT_EQ(
                0, RunTool(QStringList{"transform", from, to, "--group", "1", "--rect", "0,0,2,1"} +
                           op)
                       .Code);
            from = to;
        }
        // Whole files are compared, so the header and stored tables must come back too, not just
        // the cells.
        EXPECT_EQ(ReadWholeFile(from), original);
    }

    // Refusals and bad arguments: one line, exit 2, nothing written.
    const struct {
        QStringList args;
        const char* say;
    } refusals[] = {
        {{"transform", "--group", "1", "--move", "7,0"},
         "transform refused: a cell would leave the 8 x 4 grid (column 8, row 0)"},
        {{"stamp", "--group", "1", "--at", "1,0"},
         "stamp refused: 2 cells would land on numbered cells (the first at column 1, row 1)"},
        {{"stamp", "--group", "1", "--at", "2,0", "--first", "2"},
         "stamp refused: point 2 is held already by another cell of the target group"},
        {{"transform", "--group", "2", "--rect", "0,0,1,1", "--rotate", "90"},
         "transform refused: the selection holds no point of group 2"},
        {{"fill", "--group", "1"}, "fill refused: the selection has no cell to number"},
        {{"transform", "--group", "1"}, "transform takes one of"},
        {{"transform", "--group", "1", "--mirror-x", "--rotate", "90"}, "transform takes one of"},
        {{"transform", "--mirror-x"}, "needs --group N"},
        {{"stamp", "--group", "1"}, "stamp needs --at C,R"},
        {{"fill", "--group", "1", "--corner", "middle"}, "--corner takes"},
        {{"fill", "--group", "0"}, "--group takes a group from 1 to 16"},
        {{"fill", "--group", "1", "--rect", "0,0,1"}, "--rect takes C0,R0,C1,R1"},
        {{"fill", "--group", "1", "--rotate", "90"}, "unknown option \"--rotate\" for fill"},
        {{"transform", "--group", "1", "--rotate", "45"}, "--rotate takes 90, 180 or 270"},
    };
    // --move 7,0 takes column 1 to 8, one past the last. The stamp at 1,0 names its first clash in
    // the order of points: point 1 lands on the free column 2, point 2 on column 1, row 1, and
    // point 3 on column 1, row 0. A fill without --replace finds the 2 x 2 module fully numbered,
    // so no cell is left for it.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.args.join(QLatin1Char(' ')).toStdString());
        // The last successful run left its output behind, which would make the final check fail.
        QFile::remove(out);
        QStringList args = r.args;
        args.insert(1, in);
        args.insert(2, out);
        const TRun run = RunTool(args);
        EXPECT_EQ(2, run.Code);
        EXPECT_EQ(QString(), run.Out);
        EXPECT_TRUE(run.Err.startsWith(QLatin1String("wzdtool: ")));
        EXPECT_TRUE(run.Err.contains(QLatin1String(r.say))) << run.Err.toStdString();
        EXPECT_EQ(1, run.Err.count(QLatin1Char('\n')));
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}
