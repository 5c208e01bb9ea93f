// wzdtool: shows, checks and re-saves design files on the command line, with the program's own
// reader, writer and output-table code.
#include "design/Chains.h"
#include "design/Shapes.h"
#include "design/WiringDiagram.h"
#include "files/DiagramFile.h"
#include "files/DesignFile.h"
#include "files/NativeName.h"
#include "LightCommand.h"
#include "exchange/Exchange.h"
#include "tools/wzdtool/CameraCommand.h"
#include "tools/wzdtool/ExchangeCommands.h"

#include <QBuffer>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// These are the process's exit statuses, since main returns Run's result unchanged. kExitError is
// returned only through Fail, and kExitFindings only by Check and Diff, where it means that the
// command worked and has something to report.
constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;
constexpr int kExitError = 2;

const char kHelp[] =
    "Usage: wzdtool COMMAND ARGUMENTS\n"
    "Reads and writes design files (.wzd) of either layout, current or legacy.\n"
    "\n"
    "Commands:\n"
    "  info FILE             The layout (current or legacy), the header fields from Version\n"
    "                        to MaxPoint, one per line, and the number of points of each\n"
    "                        non-empty group.\n"
    "  tables FILE [--json]  The output tables as stored in FILE: one row per point whose\n"
    "                        number is held by a cell of its group, as CSV with the header\n"
    "                        group,point,x,y (groups 1 to 16, points 1 to 2048). With --json\n"
    "                        an array of objects {\"group\", \"point\", \"x\", \"y\"} instead.\n"
    "                        A group after an empty group gets no output tables: its points\n"
    "                        have no output position, and their x and y are left empty\n"
    "                        (null in JSON). A legacy file stores no output tables: its\n"
    "                        x and y are all left empty, and a note says so.\n"
    "  save IN OUT           Loads IN and writes OUT in the current layout, the output tables\n"
    "                        computed afresh, exactly as the program's Save writes it. A\n"
    "                        spacing that would put output columns outside 0 to 65535, and an\n"
    "                        OUT that exists and is not a regular file, are refused; so is\n"
    "                        an OUT that is IN (under any name).\n"
    "  check FILE            Lists a spacing (Space) that would put output columns outside\n"
    "                        0 to 65535, and, for each group: that it gets no output tables\n"
    "                        because an empty group comes before it, the point numbers\n"
    "                        missing below its largest one, the numbers held by more than one\n"
    "                        cell, the cells holding values above 2048 and the cells outside\n"
    "                        the grid that hold a number.\n"
    "  diff A B              Compares the wirings of two designs, A and B, group by group:\n"
    "                        the points whose cells differ (\"point 5 at 3,2 in A, 4,2 in\n"
    "                        B\", column and row), the points only in A or only in B, then\n"
    "                        a summary. A point sits at the lowest cell that holds its\n"
    "                        number, as in the output tables. Width, Height, Space and\n"
    "                        P08P16 count as well: they decide the output tables and\n"
    "                        which LED the controller lights.\n"
    "  diagram IN OUT [--group N] [--rear] [--page A4|A3]\n"
    "                        Writes the wiring diagram of IN to OUT, a PDF or a PNG by the\n"
    "                        name's ending (.pdf, .png): the grid, each chain from cell to\n"
    "                        cell in point order, its first cell green and its last blue,\n"
    "                        the point numbers where they fit, the group, its point count,\n"
    "                        the grid size, IN's name, today's date and a legend. A PDF has\n"
    "                        one page per group; a PNG shows them all on one page.\n"
    "                        OUT must not be IN (under any name).\n"
    "                        --group N  only group N (1 to 16), even when it is empty;\n"
    "                                   otherwise every group holding a point\n"
    "                        --rear     the rear view, columns mirrored left to right\n"
    "                        --page     the paper, A4 (the default) or A3; the chain is\n"
    "                                   scaled to it\n"
    "  transform IN OUT --group N [SELECTION] OPERATION\n"
    "                        Moves, mirrors or rotates the points of group N (1 to 16) that\n"
    "                        lie in the selection, or moves them to another group, and\n"
    "                        writes OUT as save does. OPERATION is one of:\n"
    "                        --move DC,DR   shift by DC columns and DR rows (right and\n"
    "                                       down positive)\n"
    "                        --mirror-x     mirror left to right\n"
    "                        --mirror-y     mirror top to bottom\n"
    "                        --rotate 90|180|270\n"
    "                                       turn clockwise about the centre\n"
    "                        --to-group M   move to group M, keeping the point numbers\n"
    "                        Mirror and rotation work about the centre of the selection's\n"
    "                        bounds; a quarter turn of a block whose sides differ by an\n"
    "                        odd number rounds its place towards the old centre, so four\n"
    "                        quarter turns give back the same file.\n"
    "  stamp IN OUT --group N [SELECTION] --at C,R [--count K] [--step DC,DR]\n"
    "              [--to-group M] [--first P]\n"
    "                        Places the wiring of the points of group N in the selection\n"
    "                        (the module: its cells and their order along the chain) again,\n"
    "                        K times (default 1): the top left corner of the selection's\n"
    "                        bounds goes to column C, row R, each further copy DC columns\n"
    "                        and DR rows on from the one before. The copies are numbered in\n"
    "                        the module's order, on from the highest number of the target\n"
    "                        group (group N, or M with --to-group), or from P with --first.\n"
    "  fill IN OUT --group N [SELECTION] [--columns] [--snake] [--corner CORNER]\n"
    "             [--replace] [--first P]\n"
    "                        Numbers the empty cells of the selection in group N from P\n"
    "                        (default 1) on: in rows (in columns with --columns), every\n"
    "                        other row running back with --snake, from the CORNER of the\n"
    "                        selection's bounds: top-left (the default), top-right,\n"
    "                        bottom-left or bottom-right. Cells outside the selection are\n"
    "                        holes; a snake keeps, row by row, the direction it has over\n"
    "                        the full rows. --replace numbers the cells that hold a number\n"
    "                        too.\n"
    "                        SELECTION, for transform, stamp and fill, is built in the\n"
    "                        order given; columns and rows count from 0:\n"
    "                        --rect C0,R0,C1,R1     adds a rectangle (corners inclusive)\n"
    "                        --exclude C0,R0,C1,R1  takes a rectangle away\n"
    "                        --screen               adds the cells of the screen (those\n"
    "                                               holding a point in any group)\n"
    "                        Without --rect and --screen it starts from the cells holding\n"
    "                        a point of group N. transform, stamp and fill are refused, and\n"
    "                        OUT is not written, when a cell would leave the grid or land\n"
    "                        on a numbered cell, or a number would pass 2048 or is held\n"
    "                        already by another cell of the target group.\n";
// After the commands of ExchangeCommands.
const char kHelpEnd[] =
    "  --help                Shows this text.\n"
    "\n"
    "Only regular files are read; a FIFO, a device or a folder given as FILE, IN, A or B is\n"
    "an error. File names are used as given, byte for byte, whatever their encoding.\n"
    "\n"
    "Exit status: 0 on success (check: no findings; diff: the same wiring), 1 when check\n"
    "has findings or diff finds differences,\n"
    "2 on an error (bad arguments, a file that is missing, unreadable, short, refused or not\n"
    "a regular file, a file that cannot be written (the standard output included), or a\n"
    "transform, stamp, fill, export or import refused).\n";

// What the command prints: kept until the end, then written to the standard output, so that
// every write can be checked (WriteOutput).
QString& OutText()
{
    static QString text;
    return text;
}

QTextStream& Out()
{
    static QTextStream stream(&OutText());
    return stream;
}

void Note(const QString& message)
{
    QTextStream err(stderr);
    err << "wzdtool: " << message << '\n';
}

int Fail(const QString& message)
{
    Note(message);
    return kExitError;
}

// Writes what the command printed to the standard output; an empty text or the cause of the
// failure (a full disk, a file size limit, a closed output).
QString WriteOutput()
{
    Out().flush();
    const QByteArray bytes = OutText().toUtf8();
#ifdef Q_OS_UNIX
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        done += n;
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
#else
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
#endif
}

// A command-line argument: its text, and for a file name the bytes it was given as.
struct TArg {
    QString Text;
    QByteArray Native;
};

QString Shown(const TArg& arg)
{
    return NativeNameText(arg.Native);
}

// A header and its groups as one loaded design. The groups live on the heap, so a TDesign stays
// small as a local variable even where Diff holds two of them, and the unique_ptr makes the type
// movable but not copyable.
struct TDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = std::make_unique<TDesignGroups>();
    // Filled in by Load and read only by Info. It is not handed to SaveDesignFile, so the layout
    // of the input has no influence on what is written.
    TDesignLayout Layout = TDesignLayout::Current;

    TDesign() { ClearDesign(*Groups); }
};

// What a command wrote ("OUT" in quotes), for the message when its report then cannot be
// written.
QString gWritten;

// A refusal when out names the file in (under any name: a link, ./IN), which the command would
// replace; empty otherwise.
QString OutIsIn(const QString& command, const TArg& in, const TArg& out)
{
    if (!SameExistingFile(in.Native, out.Native))
        return {};
    return QStringLiteral("%1: the output \"%2\" is the input design \"%3\"; give the output a "
                          "name of its own")
        .arg(command, Shown(out), Shown(in));
}

QString Load(const TArg& file, TDesign& design)
{
#ifdef Q_OS_UNIX
    QString error = LoadDesignFile(file.Native, design.Header, *design.Groups, &design.Layout);
    // The error texts name the file as it was given.
    if (!QtCanName(file.Native))
        error.replace(NameOfNative(file.Native), Shown(file));
    return error;
#else
    return LoadDesignFile(file.Text, design.Header, *design.Groups, &design.Layout);
#endif
}

// held[p - 1]: number of cells of the group holding point number p.
std::array<int, kMaxCells> HeldCounts(const TGroupBlock& group)
{
    // The braces matter: without them the counts would start with indeterminate values.
    std::array<int, kMaxCells> held{};
    for (uint16_t value : group.Cells) {
        // Zero is an empty cell and values above 2048 are no point numbers. The test also keeps
        // the index within the array: 1 counts in held[0], 2048 in held[2047], and 2049 is passed
        // over.
        if (value >= 1 && value <= kMaxCells)
            ++held[value - 1];
    }
    return held;
}

// Any non-zero value makes a group non-empty, even one that HeldCounts ignores. A group whose only
// value is 3000 is therefore not empty although it holds no point, and Info lists it with 0
// points.
bool GroupEmpty(const TGroupBlock& group)
{
    for (uint16_t value : group.Cells) {
        if (value != 0)
            return false;
    }
    return true;
}

int Info(const TArg& fileName)
{
    TDesign design;
    const QString error = Load(fileName, design);
    if (!error.isEmpty())
        return Fail(error);
    const TDesignHeader& h = design.Header;
    QTextStream& out = Out();
    out << "Layout: " << (design.Layout == TDesignLayout::Current ? "current" : "legacy") << '\n'
        << "Version: " << h.Version << '\n'
        << "Width: " << h.Width << '\n'
        << "Height: " << h.Height << '\n'
        << "Space: " << h.Space << '\n'
        << "P08P16: " << h.P08P16 << '\n'
        << "Step: " << h.Step << '\n'
        << "WndWidth: " << h.WndWidth << '\n'
        << "WndHeight: " << h.WndHeight << '\n'
        << "GroupCount: " << h.GroupCount << '\n'
        << "MaxPoint: " << h.MaxPoint << '\n';
    for (int g = 0; g < kGroupCount; ++g) {
        const TGroupBlock& group = (*design.Groups)[g];
        if (GroupEmpty(group))
            continue;
        // Points: the distinct point numbers (1 to 2048) the group's cells hold.
        int points = 0;
        for (int count : HeldCounts(group))
            points += count > 0 ? 1 : 0;
        out << "Group " << g + 1 << ": " << points << (points == 1 ? " point" : " points") << '\n';
    }
    return kExitOk;
}

int Tables(const TArg& fileName, bool json)
{
    TDesign design;
    const QString error = Load(fileName, design);
    if (!error.isEmpty())
        return Fail(error);
    // A legacy file has no tables: its points have no output position either.
    TExchangeOptions options;
    options.StoredTables = design.Layout != TDesignLayout::Legacy;
    if (!options.StoredTables) {
        Note(QStringLiteral("\"%1\" is a legacy design file, which stores no output tables: x "
                            "and y are left empty (wzdtool save writes it with its tables)")
                 .arg(Shown(fileName)));
    }
    // The same bytes as export tables-csv and tables-json write.
    const TExchangeFormat* format =
        FindExchangeFormat(json ? QStringLiteral("tables-json") : QStringLiteral("tables-csv"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString cause = format->Write(design.Header, *design.Groups, options, buffer);
    if (!cause.isEmpty())
        return Fail(cause);
    Out() << QString::fromUtf8(buffer.data());
    return kExitOk;
}

int Save(const TArg& inName, const TArg& outName)
{
    TDesign design;
    QString error = Load(inName, design);
    if (error.isEmpty())
        error = OutIsIn(QStringLiteral("save"), inName, outName);
    if (error.isEmpty()) {
        error = WriteNativeFile(outName.Native, QString(), [&](const QString& fileName) {
            return SaveDesignFile(fileName, design.Header, *design.Groups);
        });
    }
    if (error.isEmpty())
        gWritten = QStringLiteral("\"%1\"").arg(Shown(outName));
    return error.isEmpty() ? kExitOk : Fail(error);
}

// "3, 7-9, 12" for the sorted numbers given.
QString Ranges(const std::vector<int>& numbers)
{
    QStringList parts;
    // The loop header has no increment, because each pass handles a whole run and then sets i to
    // the number after it.
    for (size_t i = 0; i < numbers.size();) {
        size_t end = i;
        // Extends the run while the next number is exactly one higher. For 3, 7, 8, 9, 12 the
        // passes give "3", then i = 1 and end = 3 for "7-9", then "12". Comparing end + 1 with the
        // size avoids subtracting from an unsigned size. The input has to be sorted, which Diff
        // ensures by adding points in rising order.
        while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1)
            ++end;
        parts << (end == i ? QString::number(numbers[i])
                           : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[end]));
        i = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}

// A spacing that would wrap output columns, as a finding; empty when there is none.
QString SpacingFinding(const TDesignHeader& header)
{
    // Only the width and the spacing enter the test. The message below quotes the limits for this
    // same width, so the reader sees which spacings would pass.
    if (SpaceValid(header.Width, header.Space))
        return {};
    return QStringLiteral("Space %1 would put output columns outside 0 to 65535 (a width of %2 "
                          "allows %3 to %4)")
        .arg(header.Space)
        .arg(header.Width)
        .arg(MinSpace(header.Width))
        .arg(MaxSpace(header.Width));
}

int Check(const TArg& fileName)
{
    TDesign design;
    const QString error = Load(fileName, design);
    if (!error.isEmpty())
        return Fail(error);
    QTextStream& out = Out();
    int findings = 0;
    const QString spacing = SpacingFinding(design.Header);
    if (!spacing.isEmpty()) {
        out << spacing << '\n';
        ++findings;
    }
    // The chains' findings, as the window's chain panel lists them.
    const TDesignChains chains = DesignChains(design.Header, *design.Groups);
    for (const TChainFinding& finding : chains.Findings) {
        out << FindingText(finding, design.Header) << '\n';
        ++findings;
    }
    if (findings == 0) {
        out << "No findings.\n";
        return kExitOk;
    }
    return kExitFindings;
}

// ---- diff ----

// Lowest cell index holding each point number, -1 where none does.
std::array<int, kMaxCells> CellOfPoints(const TGroupBlock& group)
{
    std::array<int, kMaxCells> cell;
    // The mark for "no cell" has to be -1, because 0 is a valid cell index, the one at column 0,
    // row 0.
    cell.fill(-1);
    // Running from the last cell to the first lets lower cells overwrite higher ones. When cells
    // 40 and 10 both hold point 5, entry 4 is first set to 40 and then to 10, which stays.
    for (int k = kMaxCells - 1; k >= 0; --k) {
        const int value = group.Cells[k];
        if (value >= 1 && value <= kMaxCells)
            cell[value - 1] = k;
    }
    return cell;
}

// Turns a cell index into column and row, both from 0: index 23 in a grid 10 wide gives "3,2". A
// width of 0 or less has no columns and would make the division invalid, so the bare index is
// shown instead.
QString CellText(int k, int width)
{
    return width > 0 ? QStringLiteral("%1,%2").arg(k % width).arg(k / width)
                     : QStringLiteral("cell %1").arg(k);
}

int Diff(const TArg& nameA, const TArg& nameB)
{
    TDesign a, b;
    QString error = Load(nameA, a);
    if (error.isEmpty())
        error = Load(nameB, b);
    if (!error.isEmpty())
        return Fail(error);
    QTextStream& out = Out();

    int headerFields = 0;
    const std::pair<const char*, std::pair<int32_t, int32_t>> fields[] = {
        {"Width", {a.Header.Width, b.Header.Width}},
        {"Height", {a.Header.Height, b.Header.Height}},
        {"Space", {a.Header.Space, b.Header.Space}},
        {"P08P16", {a.Header.P08P16, b.Header.P08P16}},
    };
    for (const auto& field : fields) {
        if (field.second.first != field.second.second) {
            out << "Header: " << field.first << ' ' << field.second.first << " in A, "
                << field.second.second << " in B\n";
            ++headerFields;
        }
    }

    int moved = 0, onlyA = 0, onlyB = 0, same = 0, groupsWithPoints = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        const std::array<int, kMaxCells> cellA = CellOfPoints((*a.Groups)[g]);
        const std::array<int, kMaxCells> cellB = CellOfPoints((*b.Groups)[g]);
        const QString prefix = QStringLiteral("Group %1: ").arg(g + 1);
        std::vector<int> inAOnly, inBOnly;
        bool anyPoint = false;
        for (int j = 0; j < kMaxCells; ++j) {
            const int ka = cellA[j], kb = cellB[j];
            anyPoint = anyPoint || ka >= 0 || kb >= 0;
            if (ka >= 0 && kb < 0) {
                inAOnly.push_back(j + 1);
            } else if (ka < 0 && kb >= 0) {
                inBOnly.push_back(j + 1);
            } else if (ka >= 0) {
                // The same place on the screen: column and row, whatever the widths.
                const QString atA = CellText(ka, a.Header.Width);
                const QString atB = CellText(kb, b.Header.Width);
                if (atA == atB) {
                    ++same;
                } else {
                    out << prefix << "point " << j + 1 << " at " << atA << " in A, " << atB
                        << " in B\n";
                    ++moved;
                }
            }
        }
        groupsWithPoints += anyPoint ? 1 : 0;
        if (!inAOnly.empty()) {
            out << prefix << (inAOnly.size() == 1 ? "point " : "points ") << Ranges(inAOnly)
                << " only in A\n";
        }
        if (!inBOnly.empty()) {
            out << prefix << (inBOnly.size() == 1 ? "point " : "points ") << Ranges(inBOnly)
                << " only in B\n";
        }
        onlyA += int(inAOnly.size());
        onlyB += int(inBOnly.size());
    }

    if (moved == 0 && onlyA == 0 && onlyB == 0 && headerFields == 0) {
        out << "Same wiring: " << same << (same == 1 ? " point" : " points") << " in "
            << groupsWithPoints << (groupsWithPoints == 1 ? " group" : " groups") << ".\n";
        return kExitOk;
    }
    out << "Wirings differ: " << same << " points at the same cells, " << moved
        << " at other cells, " << onlyA << " only in A, " << onlyB << " only in B";
    if (headerFields > 0)
        out << ", " << headerFields << (headerFields == 1 ? " header field" : " header fields");
    out << ".\n";
    return kExitFindings;
}

// diagram IN OUT [--group N] [--rear] [--page A4|A3]
int Diagram(const std::vector<TArg>& args)
{
    TDiagramOptions options;
    std::vector<TArg> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const QString& arg = args[i].Text;
        if (arg == QStringLiteral("--rear")) {
            options.Rear = true;
        } else if (arg == QStringLiteral("--group") || arg == QStringLiteral("--page")) {
            if (i + 1 >= args.size())
                return Fail(QStringLiteral("%1 needs a value (see wzdtool --help)").arg(arg));
            const QString value = args[++i].Text;
            if (arg == QStringLiteral("--group")) {
                bool ok = false;
                const int group = value.toInt(&ok);
                if (!ok || group < 1 || group > kGroupCount)
                    return Fail(QStringLiteral("--group takes a group from 1 to 16, not \"%1\"")
                                    .arg(value));
                options.Group = group - 1;
            } else if (value.compare(QStringLiteral("A4"), Qt::CaseInsensitive) == 0) {
                options.Paper = TPaperSize::A4;
            } else if (value.compare(QStringLiteral("A3"), Qt::CaseInsensitive) == 0) {
                options.Paper = TPaperSize::A3;
            } else {
                return Fail(QStringLiteral("--page takes A4 or A3, not \"%1\"").arg(value));
            }
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return Fail(
                QStringLiteral("unknown option \"%1\" for diagram (see wzdtool --help)").arg(arg));
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2)
        return Fail(QStringLiteral("diagram takes two file names, not %1 arguments (see wzdtool "
                                   "--help)")
                        .arg(int(files.size())));
    TDesign design;
    QString error = Load(files[0], design);
    if (error.isEmpty() && SameExistingFile(files[0].Native, files[1].Native)) {
        return Fail(QStringLiteral("diagram: the output \"%1\" is the input design \"%2\"; give "
                                   "the diagram a name of its own")
                        .arg(Shown(files[1]), Shown(files[0])));
    }
    if (error.isEmpty()) {
        options.FileName = Shown(files[0]);
        options.Date = QDate::currentDate();
        // The temporary file a name of other bytes is written through needs the same ending.
        const QString outName = QFileInfo(files[1].Text).fileName();
        const qsizetype dot = outName.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot < 0 ? QString() : outName.mid(dot);
        error = WriteNativeFile(files[1].Native, suffix, [&](const QString& fileName) {
            return WriteDiagram(fileName, design.Header, *design.Groups, options);
        });
    }
    if (error.isEmpty())
        gWritten = QStringLiteral("\"%1\"").arg(Shown(files[1]));
    return error.isEmpty() ? kExitOk : Fail(error);
}

// ---- transform, stamp, fill ----

// "A,B" or "A,B,C,D" as integers; false on anything else.
bool ParseInts(const QString& text, int count, int* values)
{
    // Empty parts are kept by the split, so "3," has two parts and fails on the second one, while
    // "3, 4" passes because each part is trimmed. Negative numbers are accepted.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count)
        return false;
    // The caller's array needs room for count values. On a failure it may already hold the parts
    // before the bad one, so it is to be used only when the result is true.
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Accepts 1 to 16 and stores 0 to 15. On a refusal the group is left as it was, which is how Shape
// can keep -1 for "not given".
bool ParseGroup(const QString& text, int& group)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > kGroupCount)
        return false;
    group = value - 1;
    return true;
}

// Supplies only the reason; Shape puts the command in front and the unwritten file behind it.
// Which fields of the result are read depends on the error: the column and row for a cell, the
// count for occupied cells, the number for one already held. The group is counted from 0 here and
// shown from 1.
QString ShapeRefusal(const TShapeResult& result, const TDesignHeader& header, int group)
{
    switch (result.Error) {
    case TShapeError::None:
        break;
    case TShapeError::NoPoints:
        return QStringLiteral("the selection holds no point of group %1").arg(group + 1);
    case TShapeError::OutsideGrid:
        return QStringLiteral("a cell would leave the %1 x %2 grid (column %3, row %4)")
            .arg(header.Width)
            .arg(header.Height)
            .arg(result.Column)
            .arg(result.Row);
    case TShapeError::Occupied:
        return QStringLiteral("%1 would land on numbered cells (the first at column %2, row %3)")
            .arg(result.Count == 1 ? QStringLiteral("1 cell")
                                   : QStringLiteral("%1 cells").arg(result.Count))
            .arg(result.Column)
            .arg(result.Row);
    case TShapeError::NumberTaken:
        return QStringLiteral("point %1 is held already by another cell of the target group")
            .arg(result.Number);
    case TShapeError::PastLimit:
        return QStringLiteral("a number would pass 2048");
    case TShapeError::SameGroup:
        return QStringLiteral("--to-group names the group the points are in");
    // Shape has already limited groups, counts and first numbers while parsing, each with its own
    // message, so these three share a general text.
    case TShapeError::BadGroup:
    case TShapeError::BadNumber:
    case TShapeError::BadCount:
        return QStringLiteral("bad arguments (see wzdtool --help)");
    case TShapeError::NothingToFill:
        return QStringLiteral("the selection has no cell to number");
    }
    return QString();
}

// transform, stamp and fill: IN OUT --group N, the selection, and the command's own options.
int Shape(const QString& command, const std::vector<TArg>& args)
{
    std::vector<TArg> files;
    int group = -1;
    struct TSelectionStep {
        enum { Rect, Exclude, Screen } Kind;
        int Values[4];
    };
    std::vector<TSelectionStep> steps;
    bool explicitSelection = false;
    int operations = 0;
    TShapeTransform transform;
    TStampRequest stamp;
    int stampGroup = -1; // --to-group of a stamp; group N without it
    bool at = false;
    TFillRequest fill;
    const auto bad = [&](const QString& option, const QString& value, const char* wants) {
        return Fail(
            QStringLiteral("%1 takes %2, not \"%3\"").arg(option, QLatin1String(wants), value));
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const QString arg = args[i].Text;
        if (!arg.startsWith(QLatin1Char('-')) || arg.size() == 1) {
            files.push_back(args[i]);
            continue;
        }
        const bool isTransform = command == QStringLiteral("transform");
        const bool isStamp = command == QStringLiteral("stamp");
        const bool isFill = command == QStringLiteral("fill");
        // Options without a value.
        if (arg == QStringLiteral("--screen")) {
            steps.push_back({TSelectionStep::Screen, {}});
            explicitSelection = true;
            continue;
        }
        if (isTransform &&
            (arg == QStringLiteral("--mirror-x") || arg == QStringLiteral("--mirror-y"))) {
            transform.Kind =
                arg == QStringLiteral("--mirror-x") ? TShapeKind::MirrorX : TShapeKind::MirrorY;
            ++operations;
            continue;
        }
        if (isFill && arg == QStringLiteral("--columns")) {
            fill.Order = TFillOrder::Columns;
            continue;
        }
        if (isFill && arg == QStringLiteral("--snake")) {
            fill.Snake = true;
            continue;
        }
        if (isFill && arg == QStringLiteral("--replace")) {
            fill.Replace = true;
            continue;
        }
        const bool takesValue =
            arg == QStringLiteral("--group") || arg == QStringLiteral("--rect") ||
            arg == QStringLiteral("--exclude") ||
            (isTransform && (arg == QStringLiteral("--move") || arg == QStringLiteral("--rotate") ||
                             arg == QStringLiteral("--to-group"))) ||
            (isStamp && (arg == QStringLiteral("--at") || arg == QStringLiteral("--count") ||
                         arg == QStringLiteral("--step") || arg == QStringLiteral("--to-group") ||
                         arg == QStringLiteral("--first"))) ||
            (isFill && (arg == QStringLiteral("--corner") || arg == QStringLiteral("--first")));
        if (!takesValue)
            return Fail(QStringLiteral("unknown option \"%1\" for %2 (see wzdtool --help)")
                            .arg(arg, command));
        if (i + 1 >= args.size())
            return Fail(QStringLiteral("%1 needs a value (see wzdtool --help)").arg(arg));
        const QString value = args[++i].Text;
        int v[4] = {};
        bool ok = false;
        if (arg == QStringLiteral("--group")) {
            if (!ParseGroup(value, group))
                return bad(arg, value, "a group from 1 to 16");
        } else if (arg == QStringLiteral("--rect") || arg == QStringLiteral("--exclude")) {
            if (!ParseInts(value, 4, v))
                return bad(arg, value, "C0,R0,C1,R1");
            TSelectionStep step{arg == QStringLiteral("--rect") ? TSelectionStep::Rect
                                                                : TSelectionStep::Exclude,
                                {v[0], v[1], v[2], v[3]}};
            steps.push_back(step);
            explicitSelection = explicitSelection || arg == QStringLiteral("--rect");
        } else if (arg == QStringLiteral("--move")) {
            if (!ParseInts(value, 2, v))
                return bad(arg, value, "DC,DR");
            transform.Kind = TShapeKind::Move;
            transform.Columns = v[0];
            transform.Rows = v[1];
            ++operations;
        } else if (arg == QStringLiteral("--rotate")) {
            if (value == QStringLiteral("90"))
                transform.Kind = TShapeKind::Rotate90;
            else if (value == QStringLiteral("180"))
                transform.Kind = TShapeKind::Rotate180;
            else if (value == QStringLiteral("270"))
                transform.Kind = TShapeKind::Rotate270;
            else
                return bad(arg, value, "90, 180 or 270");
            ++operations;
        } else if (arg == QStringLiteral("--to-group")) {
            int target = 0;
            if (!ParseGroup(value, target))
                return bad(arg, value, "a group from 1 to 16");
            if (isTransform) {
                transform.Kind = TShapeKind::ToGroup;
                transform.Group = target;
                ++operations;
            } else {
                stampGroup = target;
            }
        } else if (arg == QStringLiteral("--at") || arg == QStringLiteral("--step")) {
            if (!ParseInts(value, 2, v))
                return bad(arg, value, arg == QStringLiteral("--at") ? "C,R" : "DC,DR");
            if (arg == QStringLiteral("--at")) {
                stamp.Column = v[0];
                stamp.Row = v[1];
                at = true;
            } else {
                stamp.StepColumns = v[0];
                stamp.StepRows = v[1];
            }
        } else if (arg == QStringLiteral("--count")) {
            stamp.Count = value.toInt(&ok);
            if (!ok || stamp.Count < 1 || stamp.Count > kMaxCells)
                return bad(arg, value, "a count from 1 to 2048");
        } else if (arg == QStringLiteral("--first")) {
            const int first = value.toInt(&ok);
            if (!ok || first < 1 || first > kMaxCells)
                return bad(arg, value, "a number from 1 to 2048");
            stamp.Continue = false;
            stamp.First = first;
            fill.First = first;
        } else if (arg == QStringLiteral("--corner")) {
            if (value == QStringLiteral("top-left"))
                fill.Corner = TFillCorner::TopLeft;
            else if (value == QStringLiteral("top-right"))
                fill.Corner = TFillCorner::TopRight;
            else if (value == QStringLiteral("bottom-left"))
                fill.Corner = TFillCorner::BottomLeft;
            else if (value == QStringLiteral("bottom-right"))
                fill.Corner = TFillCorner::BottomRight;
            else
                return bad(arg, value, "top-left, top-right, bottom-left or bottom-right");
        }
    }
    if (files.size() != 2)
        return Fail(QStringLiteral("%1 takes two file names, not %2 arguments (see wzdtool --help)")
                        .arg(command)
                        .arg(int(files.size())));
    if (group < 0)
        return Fail(QStringLiteral("%1 needs --group N (see wzdtool --help)").arg(command));
    if (command == QStringLiteral("transform") && operations != 1)
        return Fail(QStringLiteral("transform takes one of --move, --mirror-x, --mirror-y, "
                                   "--rotate and --to-group (see wzdtool --help)"));
    if (command == QStringLiteral("stamp") && !at)
        return Fail(QStringLiteral("stamp needs --at C,R (see wzdtool --help)"));

    TDesign design;
    QString error = Load(files[0], design);
    if (error.isEmpty())
        error = OutIsIn(command, files[0], files[1]);
    if (!error.isEmpty())
        return Fail(error);
    const TDesignHeader& header = design.Header;
    TCellSelection selection =
        explicitSelection
            ? TCellSelection(header.Width, header.Height)
            : TCellSelection::GroupCells((*design.Groups)[group], header.Width, header.Height);
    for (const TSelectionStep& step : steps) {
        if (step.Kind == TSelectionStep::Screen) {
            const TCellSelection screen =
                TCellSelection::ScreenCells(*design.Groups, header.Width, header.Height);
            for (int index : screen.Cells())
                selection.Add(index % header.Width, index / header.Width);
        } else if (step.Kind == TSelectionStep::Rect) {
            selection.AddRect(step.Values[0], step.Values[1], step.Values[2], step.Values[3]);
        } else {
            selection.RemoveRect(step.Values[0], step.Values[1], step.Values[2], step.Values[3]);
        }
    }

    TShapeResult result;
    if (command == QStringLiteral("transform")) {
        result = PlanTransform(header, *design.Groups, group, selection, transform);
    } else if (command == QStringLiteral("stamp")) {
        stamp.Group = stampGroup >= 0 ? stampGroup : group;
        result = PlanStamp(header, *design.Groups, group, selection, stamp);
    } else {
        result = PlanFillSelection(header, *design.Groups, group, selection, fill);
    }
    if (!result.Ok())
        return Fail(QStringLiteral("%1 refused: %2, %3 not written")
                        .arg(command, ShapeRefusal(result, header, group), Shown(files[1])));
    ApplyChanges(*design.Groups, result.Changes);
    error = WriteNativeFile(files[1].Native, QString(), [&](const QString& fileName) {
        return SaveDesignFile(fileName, design.Header, *design.Groups);
    });
    if (!error.isEmpty())
        return Fail(error);
    gWritten = QStringLiteral("\"%1\"").arg(Shown(files[1]));
    if (command == QStringLiteral("fill") || command == QStringLiteral("stamp")) {
        Out() << (command == QStringLiteral("fill") ? "Numbered " : "Stamped ") << result.Points
              << (result.Points == 1 ? " cell" : " cells") << ", points up to " << result.LastPoint
              << ".\n";
        if (result.Skipped > 0)
            Out() << "Left " << result.Skipped
                  << " numbered cells of the selection as they were.\n";
    } else {
        Out() << "Moved " << result.Points << (result.Points == 1 ? " point" : " points") << ".\n";
    }
    return kExitOk;
}

int Run(std::vector<TArg> args)
{
    if (args.empty())
        return Fail(QStringLiteral("no command given (see wzdtool --help)"));
    for (const TArg& arg : args) {
        if (arg.Text == QStringLiteral("--help") || arg.Text == QStringLiteral("-h")) {
            Out() << kHelp << kExchangeHelp << kCameraHelp << kLightHelp << kHelpEnd;
            return kExitOk;
        }
    }
    const QString command = args.front().Text;
    args.erase(args.begin());
    if (command == QStringLiteral("diagram"))
        return Diagram(args);
    if (command == QStringLiteral("camera")) {
        QStringList texts;
        for (const TArg& arg : args)
            texts << arg.Text;
        return RunCameraCommand(texts);
    }
    if (command == QStringLiteral("light")) {
        QStringList texts;
        for (const TArg& arg : args)
            texts << arg.Text;
        QString output, error;
        const int code = LightCommand(texts, output, error);
        if (!error.isEmpty())
            Note(error);
        Out() << output;
        return code;
    }
    if (command == QStringLiteral("export") || command == QStringLiteral("import")) {
        std::vector<TExchangeArg> exchangeArgs;
        for (const TArg& arg : args)
            exchangeArgs.push_back({arg.Text, arg.Native});
        QString out;
        const int code = RunExchange(command, exchangeArgs, out);
        if (code == kExitOk)
            gWritten = QStringLiteral("the output of %1").arg(command);
        Out() << out;
        return code;
    }
    if (command == QStringLiteral("transform") || command == QStringLiteral("stamp") ||
        command == QStringLiteral("fill"))
        return Shape(command, args);
    bool json = false;
    if (command == QStringLiteral("tables")) {
        const auto isJson = [](const TArg& arg) { return arg.Text == QStringLiteral("--json"); };
        const auto end = std::remove_if(args.begin(), args.end(), isJson);
        json = end != args.end();
        args.erase(end, args.end());
    }
    for (const TArg& arg : args) {
        if (arg.Text.startsWith(QLatin1Char('-')) && arg.Text.size() > 1)
            return Fail(QStringLiteral("unknown option \"%1\" for %2 (see wzdtool --help)")
                            .arg(arg.Text, command));
    }

    const size_t wanted =
        command == QStringLiteral("save") || command == QStringLiteral("diff") ? 2 : 1;
    if (command != QStringLiteral("info") && command != QStringLiteral("tables") &&
        command != QStringLiteral("save") && command != QStringLiteral("check") &&
        command != QStringLiteral("diff"))
        return Fail(QStringLiteral("unknown command \"%1\" (see wzdtool --help)").arg(command));
    if (args.size() != wanted) {
        return Fail(QStringLiteral("%1 takes %2, not %3 arguments (see wzdtool --help)")
                        .arg(command, wanted == 2 ? QStringLiteral("two file names")
                                                  : QStringLiteral("one file name"))
                        .arg(int(args.size())));
    }

    if (command == QStringLiteral("info"))
        return Info(args[0]);
    if (command == QStringLiteral("tables"))
        return Tables(args[0], json);
    if (command == QStringLiteral("save"))
        return Save(args[0], args[1]);
    if (command == QStringLiteral("diff"))
        return Diff(args[0], args[1]);
    return Check(args[0]);
}

// Set by main for the diagram command, and null otherwise. QuietPlatformNotes passes on to it the
// messages it does not drop.
QtMessageHandler previousHandler = nullptr;

// The offscreen platform's note about a missing runtime folder says nothing about the diagram.
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        QTextStream(stderr) << qFormatLogMessage(type, context, message) << '\n';
}

#ifdef Q_OS_UNIX
// A standard stream closed by the caller would hand its number to the next file opened, and the
// output would go into that file: each closed one gets /dev/null, the output's opened for reading
// only, so that writing it fails as it would have.
void KeepStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    KeepStandardStreams();
    // Over a file size limit a write then fails with an error this program reports, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef Q_OS_WIN
    // The same bytes as everywhere: lines end in \n, not \r\n, on standard output and error.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // The diagram draws text, which needs the fonts of a GUI application; it never shows a
    // window, so it draws offscreen, the same on every machine whatever the display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && qstrcmp(argv[1], "diagram") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        previousHandler = qInstallMessageHandler(QuietPlatformNotes);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The arguments as given: a file name keeps its bytes, valid UTF-8 or not.
    std::vector<TArg> args;
    const QStringList texts = QCoreApplication::arguments();
    for (int i = 1; i < argc; ++i) {
#ifdef Q_OS_WIN
        // Windows gives the arguments as UTF-16 text; argv holds them in a code page.
        const QByteArray native = i < texts.size() ? NativeNameOf(texts[i]) : QByteArray(argv[i]);
#else
        const QByteArray native(argv[i]);
#endif
        args.push_back({i < texts.size() ? texts[i] : NameOfNative(native), native});
    }
    const int code = Run(std::move(args));
    const QString error = WriteOutput();
    if (!error.isEmpty() && !gWritten.isEmpty())
        return Fail(QStringLiteral("%1 was written, but its report cannot be written to the "
                                   "standard output: %2")
                        .arg(gWritten, error));
    if (!error.isEmpty())
        return Fail(QStringLiteral("cannot write the standard output: %1").arg(error));
    return code;
}
