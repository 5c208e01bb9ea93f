// The export and import formats: each file read back by a reader written after the receiving
// program's own parser, round trips of every format that reads, hostile files, and imports into a
// document as one step of its history.
#include "design/DesignDocument.h"
#include "exchange/Exchange.h"
#include "exchange/ExchangeImport.h"
#include "link/OpenController.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace {

const TExchangeFormat& Format(const char* name)
{
    const TExchangeFormat* format = FindExchangeFormat(QString::fromLatin1(name));
    EXPECT_NE(nullptr, format) << name;
    return *format;
}

QByteArray Exported(const char* name, const TTextDesign& d, const TExchangeOptions& options = {},
                    QString* error = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString cause = Format(name).Write(d.Header, *d.Groups, options, buffer);
    if (error)
        *error = cause;
    else
        EXPECT_EQ(QString(), cause) << name;
    return buffer.data();
}

// ---- readers written after the receiving programs' parsers ----

// The firmware: width and height as JSON; the map found by searching for "map":[ and read a
// number at a time up to each ',', atoi on each, until a piece holds ']'. A negative index is no
// LED. Returns the cells, row by row.
std::vector<int> FirmwareMap(const QByteArray& bytes, int& width, int& height)
{
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    width = root.value(QLatin1String("width")).toInt();
    height = root.value(QLatin1String("height")).toInt();
    std::vector<int> map;
    const qsizetype at = bytes.indexOf("\"map\":[");
    if (at < 0)
        return map;
    qsizetype pos = at + 7;
    while (pos < bytes.size()) {
        qsizetype comma = bytes.indexOf(',', pos);
        if (comma < 0)
            comma = bytes.size();
        const QByteArray piece = bytes.mid(pos, std::min<qsizetype>(comma - pos, 31));
        pos = comma + 1;
        const bool end = piece.contains(']');
        bool digit = false;
        for (char c : piece)
            digit = digit || (c >= '0' && c <= '9');
        if (!digit)
            break;
        const int index = std::atoi(piece.constData());
        map.push_back(index < 0 ? -1 : index);
        if (end)
            break;
    }
    return map;
}

// The sequencer: the CustomModel grid split into rows at ';' and cells at ','; a cell's leading
// blanks dropped and the rest read as a number, empty or not a number being no node. The
// compressed list, where there is one, is node,row,column entries. Returns node -> (column, row).
std::map<int, std::pair<int, int>> SequencerNodes(const QByteArray& bytes,
                                                  QXmlStreamAttributes* out = nullptr)
{
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    const QXmlStreamAttributes attributes = xml.attributes();
    if (out)
        *out = attributes;
    std::map<int, std::pair<int, int>> nodes;
    const QString grid = attributes.value(QLatin1String("CustomModel")).toString();
    const QStringList rows = grid.split(QLatin1Char(';'));
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList cells = rows[row].split(QLatin1Char(','));
        for (int column = 0; column < cells.size(); ++column) {
            const std::string value = cells[column].toStdString();
            const int node = value.empty() ? 0 : std::atoi(value.c_str());
            if (node > 0)
                nodes.emplace(node, std::make_pair(column, row));
        }
    }
    return nodes;
}

std::map<int, std::pair<int, int>> CompressedNodes(const QXmlStreamAttributes& attributes)
{
    std::map<int, std::pair<int, int>> nodes;
    const QString list = attributes.value(QLatin1String("CustomModelCompressed")).toString();
    for (const QString& entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList v = entry.split(QLatin1Char(','));
        nodes.emplace(v[0].toInt(), std::make_pair(v[2].toInt(), v[1].toInt()));
    }
    return nodes;
}

// Cell -> LED of a design's chains numbered on in group order, as the receiving programs count.
std::map<std::pair<int, int>, int> ExpectedLeds(const TTextDesign& d)
{
    std::map<std::pair<int, int>, int> leds;
    int offset = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        int length = 0;
        for (int k = 0; k < d.Header.Width * d.Header.Height; ++k) {
            const int p = (*d.Groups)[g].Cells[k];
            if (p > 0) {
                leds[{k % d.Header.Width, k / d.Header.Width}] = offset + p - 1;
                length = std::max(length, p);
            }
        }
        offset += length;
    }
    return leds;
}

const char kTwoGroups[] = "5x4\n"
                          "1 2 3 . .\n"
                          ". . . . .\n"
                          "group 3\n"
                          ". . . . .\n"
                          ". . . . .\n"
                          "4 . 2 1 .\n"
                          ". . . . .\n";

TEST(ExchangeFormats, LedMapReadsAsTheFirmwareReadsIt)
{
    const TTextDesign d = DesignFromText(kTwoGroups);
    const QByteArray bytes = Exported("ledmap", d);
    EXPECT_TRUE(bytes.contains("\"map\":[")) << bytes.constData();
    int width = 0, height = 0;
    const std::vector<int> map = FirmwareMap(bytes, width, height);
    EXPECT_EQ(5, width);
    EXPECT_EQ(4, height);
    ASSERT_EQ(size_t(20), map.size());
    // Group 3's chain follows group 1's 3 LEDs: its point 1 is LED 3, its point 4 LED 6; point
    // 3, held by no cell, is the LED at 5 that lights no cell.
    const std::vector<int> expected = {0, 1,  2, -1, -1, -1, -1, -1, -1, -1,
                                       6, -1, 4, 3,  -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(expected, map);
    EXPECT_EQ(QJsonValue(QStringLiteral("Tessaline")),
              QJsonDocument::fromJson(bytes).object().value(QLatin1String("n")));
}

TEST(ExchangeFormats, CustomModelReadsAsTheSequencerReadsIt)
{
    const TTextDesign d = DesignFromText(kTwoGroups);
    TExchangeOptions options;
    options.Name = QStringLiteral("Sign <A> & \"B\"");
    const QByteArray bytes = Exported("xmodel", d, options);
    QXmlStreamAttributes a;
    const auto nodes = SequencerNodes(bytes, &a);
    EXPECT_EQ(QStringLiteral("Sign <A> & \"B\""), a.value(QLatin1String("name")).toString());
    EXPECT_EQ(QLatin1String("5"), a.value(QLatin1String("parm1")));
    EXPECT_EQ(QLatin1String("4"), a.value(QLatin1String("parm2")));
    EXPECT_EQ(QLatin1String("5"), a.value(QLatin1String("CustomWidth")));
    EXPECT_EQ(QLatin1String("4"), a.value(QLatin1String("CustomHeight")));
    EXPECT_EQ(QLatin1String("2"), a.value(QLatin1String("CustomStrings")));
    EXPECT_EQ(QLatin1String("1"), a.value(QLatin1String("NodeStart1")));
    EXPECT_EQ(QLatin1String("4"), a.value(QLatin1String("NodeStart2")));
    EXPECT_EQ(QLatin1String("4"), a.value(QLatin1String("String2")));
    std::map<int, std::pair<int, int>> expected;
    for (const auto& [cell, led] : ExpectedLeds(d))
        expected[led + 1] = cell;
    EXPECT_EQ(expected, nodes);
    // 6 of 20 cells hold a node: the compressed list as well, the same nodes.
    EXPECT_EQ(expected, CompressedNodes(a));
}

TEST(ExchangeFormats, CompressedListOnlyBelowEightyPercent)
{
    struct TCase {
        const char* Text;
        bool Compressed;
    } cases[] = {
        {"4x4\n1 2 3 4\n5 6 7 8\n9 10 11 12\n13 . . .\n", false}, // 13 of 16: 81 %
        {"4x4\n1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n", false},
        {"5x4\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n . . . . 16\n", false}, // 80 %
        {"5x4\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n. . . . .\n", true},    // 75 %
    };
    for (const TCase& c : cases) {
        const QByteArray bytes = Exported("xmodel", DesignFromText(c.Text));
        EXPECT_EQ(c.Compressed, bytes.contains("CustomModelCompressed=")) << c.Text;
    }
}

TEST(ExchangeFormats, OverlayModelReadsAsTheShowPlayerReadsIt)
{
    const TTextDesign d = DesignFromText(kTwoGroups);
    TExchangeOptions options;
    options.Name = QStringLiteral("front sign");
    options.StartChannel = 101;
    options.ChannelsPerNode = 4;
    const QJsonObject model = QJsonDocument::fromJson(Exported("fpp-model", d, options))
                                  .object()
                                  .value(QLatin1String("models"))
                                  .toArray()
                                  .at(0)
                                  .toObject();
    EXPECT_EQ(QStringLiteral("front_sign"), model.value(QLatin1String("Name")).toString());
    EXPECT_EQ(QStringLiteral("Channel"), model.value(QLatin1String("Type")).toString());
    EXPECT_EQ(QStringLiteral("custom"), model.value(QLatin1String("Orientation")).toString());
    EXPECT_EQ(101, model.value(QLatin1String("StartChannel")).toInt());
    EXPECT_EQ(4, model.value(QLatin1String("ChannelCountPerNode")).toInt());
    EXPECT_EQ(7 * 4, model.value(QLatin1String("ChannelCount")).toInt()); // 3 + 4 nodes
    std::map<std::pair<int, int>, int> cells;
    const QStringList rows = model.value(QLatin1String("data")).toString().split(QLatin1Char(';'));
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList parts = rows[row].split(QLatin1Char(','));
        for (int column = 0; column < parts.size(); ++column) {
            if (!parts[column].isEmpty())
                cells[{column, row}] = parts[column].toInt() - 1;
        }
    }
    EXPECT_EQ(ExpectedLeds(d), cells);

    options.ModelPerGroup = true;
    const QJsonArray models = QJsonDocument::fromJson(Exported("fpp-model", d, options))
                                  .object()
                                  .value(QLatin1String("models"))
                                  .toArray();
    ASSERT_EQ(2, models.size());
    EXPECT_EQ(QStringLiteral("front_sign_3"),
              models[1].toObject().value(QLatin1String("Name")).toString());
    EXPECT_EQ(101 + 3 * 4, models[1].toObject().value(QLatin1String("StartChannel")).toInt());
    EXPECT_EQ(QStringLiteral(",,,,;,,,,;4,,2,1,;,,,,"),
              models[1].toObject().value(QLatin1String("data")).toString());
}

TEST(ExchangeFormats, PatchListCountsUniversesAndChannels)
{
    const TTextDesign d = DesignFromText(kTwoGroups);
    TExchangeOptions options;
    options.StartUniverse = 7;
    options.ChannelsPerUniverse = 9; // three LEDs a universe
    EXPECT_EQ(QByteArray("index,x,y,output,universe,channel\n"
                         "0,0,0,1,7,1\n"
                         "1,1,0,1,7,4\n"
                         "2,2,0,1,7,7\n"
                         "0,3,2,3,8,1\n"
                         "1,2,2,3,8,4\n"
                         "3,0,2,3,9,1\n"),
              Exported("patch-csv", d, options));
    // The controller mapping of a group where it has one: each LED where the sender puts it,
    // across a universe's end as well.
    for (const TGroupMapping& mapping :
         {TGroupMapping{20, 4, 510, 0, "RGB"}, TGroupMapping{5, 508, 510, 0, "RGB"},
          TGroupMapping{5, 509, 512, 0, "GRB"}}) {
        SCOPED_TRACE(mapping.Channel);
        options.Patch[2] = {mapping.Universe, mapping.Channel, mapping.PerUniverse};
        const QByteArray mapped = Exported("patch-csv", d, options);
        for (const auto& [index, cell] : {std::pair<int, const char*>{0, "3,2"}, {3, "0,2"}}) {
            const TChannelPlace place = ChannelPlace(mapping, index + 1, 0);
            const QByteArray row = QByteArray::number(index) + ',' + cell + ",3," +
                                   QByteArray::number(place.Universe) + ',' +
                                   QByteArray::number(place.Slot + 1) + '\n';
            EXPECT_TRUE(mapped.contains(row)) << row.constData() << mapped.constData();
        }
        EXPECT_TRUE(mapped.startsWith("index,x,y,output,universe,channel\n0,0,0,1,7,1\n"))
            << "an unmapped group numbers on from the options";
    }
}

TEST(ExchangeFormats, OneGroupAlone)
{
    const TTextDesign d = DesignFromText(kTwoGroups);
    TExchangeOptions options;
    options.Group = 2;
    int width = 0, height = 0;
    const std::vector<int> map = FirmwareMap(Exported("ledmap", d, options), width, height);
    ASSERT_EQ(size_t(20), map.size());
    EXPECT_EQ(0, map[13]); // point 1 of group 3 is LED 0 of its own map
    EXPECT_EQ(3, map[10]);
    EXPECT_EQ(-1, map[0]);
}

// ---- refusals of an export ----

TEST(ExchangeFormats, ExportRefusals)
{
    struct TCase {
        const char* Format;
        const char* Design;
        const char* Cause;
    } cases[] = {
        {"ledmap", "4x4\n", "no group holds a point"},
        {"xmodel", "4x4\n", "no group holds a point"},
        {"fpp-model", "4x4\n", "no group holds a point"},
        {"patch-csv", "4x4\n", "no group holds a point"},
        {"ledmap", "4x4\n1 . . .\ngroup 2\n1 . . .\n", "holds points of groups 1 and 2"},
        {"xmodel", "4x4\n1 . . .\ngroup 2\n1 . . .\n", "holds points of groups 1 and 2"},
    };
    for (const TCase& c : cases) {
        QString error;
        Exported(c.Format, DesignFromText(c.Design), {}, &error);
        EXPECT_TRUE(error.contains(QLatin1String(c.Cause)))
            << c.Format << ": " << qPrintable(error);
    }
    // A grid wider than a map takes.
    TTextDesign wide = DesignFromText("4x4\n1 . . .\n");
    wide.Header.Width = 256;
    wide.Header.Height = 8;
    QString error;
    Exported("ledmap", wide, {}, &error);
    EXPECT_TRUE(error.contains(QLatin1String("256 x 8"))) << qPrintable(error);
    Exported("xmodel", wide, {}, &error);
    EXPECT_EQ(QString(), error);
}

TEST(ExchangeFiles, RefusedExportWritesNothingAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("map.json"));
    ASSERT_TRUE(WriteWholeFile(name, "before"));
    const TTextDesign empty = DesignFromText("4x4\n");
    EXPECT_NE(QString(), ExportToFile(Format("ledmap"), empty.Header, *empty.Groups, {}, name));
    EXPECT_EQ(QByteArray("before"), ReadWholeFile(name));
    // One file per group: all made before any is written.
    const TTextDesign d = DesignFromText(kTwoGroups);
    TExchangeOptions options;
    options.FilePerGroup = true;
    const QString base = dir.filePath(QStringLiteral("ledmap.json"));
    ASSERT_EQ(QString(), ExportToFile(Format("ledmap"), d.Header, *d.Groups, options, base));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ledmap1.json"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ledmap3.json"))));
    EXPECT_FALSE(QFile::exists(base));
    int width = 0, height = 0;
    EXPECT_EQ(0, FirmwareMap(ReadWholeFile(dir.filePath(QStringLiteral("ledmap3.json"))), width,
                             height)[13]);
    // A folder that takes no file.
    const QString error = ExportToFile(Format("ledmap"), d.Header, *d.Groups, {},
                                       dir.filePath(QStringLiteral("none/map.json")));
    EXPECT_TRUE(error.contains(QLatin1String("none/map.json"))) << qPrintable(error);
}

// ---- round trips ----

// A full design: 16 groups of 128 points each on a 64 x 32 grid, each group a snake of 4 rows.
TTextDesign FullDesign()
{
    TTextDesign d = DesignFromText("4x4\n");
    d.Header.Width = 64;
    d.Header.Height = 32;
    for (int g = 0; g < kGroupCount; ++g) {
        for (int p = 0; p < 128; ++p) {
            const int row = (g / 4) * 8 + p / 16;
            const int inRow = p % 16;
            const int column = (g % 4) * 16 + (row % 2 ? 15 - inRow : inRow);
            (*d.Groups)[g].Cells[column + row * 64] = uint16_t(p + 1);
        }
    }
    return d;
}

// Point -> (column, row) of each point of a group.
std::map<int, std::pair<int, int>> PointsOf(const TGroupBlock& group, const TDesignHeader& header)
{
    std::map<int, std::pair<int, int>> points;
    for (int k = 0; k < header.Width * header.Height; ++k) {
        if (group.Cells[k])
            points[group.Cells[k]] = {k % header.Width, k / header.Width};
    }
    return points;
}

// The same points at the same columns and rows; the same grid where the format carries one.
void ExpectSameWiring(const TTextDesign& a, const TDesignHeader& header,
                      const TDesignGroups& groups, const char* name, bool grid)
{
    if (grid) {
        EXPECT_EQ(a.Header.Width, header.Width) << name;
        EXPECT_EQ(a.Header.Height, header.Height) << name;
    }
    for (int g = 0; g < kGroupCount; ++g) {
        EXPECT_EQ(PointsOf((*a.Groups)[g], a.Header), PointsOf(groups[g], header))
            << name << " group " << g + 1;
    }
}

void RoundTrip(const char* name, const TTextDesign& d, const TExchangeOptions& options = {})
{
    const QByteArray bytes = Exported(name, d, options);
    TExchangeWiring wiring;
    TExchangeFindings findings;
    Format(name).Read(bytes, wiring, findings);
    TImportPlan plan;
    if (findings.Ok())
        PlanImport(wiring, nullptr, -1, plan, findings);
    ASSERT_TRUE(findings.Ok()) << name << ": " << qPrintable(findings.ProblemText());
    EXPECT_TRUE(findings.Notes.isEmpty()) << name << ": " << qPrintable(findings.Notes.join('\n'));
    TDesignHeader header{};
    auto groups = NewGroups();
    NewDesignOf(plan, header, *groups);
    ExpectSameWiring(d, header, *groups, name, std::strcmp(name, "patch-csv") != 0);
}

TEST(ExchangeRoundTrip, EveryFormatThatReads)
{
    const TTextDesign gaps = DesignFromText("6x5\n"
                                            "1 2 . 9 . .\n"
                                            ". . . . . .\n"
                                            "group 2\n"
                                            ". . . . . .\n"
                                            ". . . . . .\n"
                                            ". . . . . .\n"
                                            "group 5\n"
                                            ". . . . . .\n"
                                            ". . . . . .\n"
                                            ". . . . . .\n"
                                            "7 . . . . 3\n");
    for (const char* name : {"ledmap", "xmodel", "patch-csv"}) {
        RoundTrip(name, gaps);
        RoundTrip(name, FullDesign());
    }
}

TEST(ExchangeRoundTrip, XyListOfOneChain)
{
    // The list a camera mapper writes: one line per LED, an empty line pair for one not seen.
    const QByteArray list = "x,y\n3,0\n2,0\n,\n0,1\n1,1\n";
    TExchangeWiring wiring;
    TExchangeFindings findings;
    Format("xy-csv").Read(list, wiring, findings);
    TImportPlan plan;
    PlanImport(wiring, nullptr, 4, plan, findings);
    ASSERT_TRUE(findings.Ok()) << qPrintable(findings.ProblemText());
    TDesignHeader header{};
    auto groups = NewGroups();
    NewDesignOf(plan, header, *groups);
    EXPECT_EQ(4, header.Width);
    EXPECT_EQ(4, header.Height);
    EXPECT_EQ(QStringLiteral(". . 2 1\n4 5 . .\n. . . .\n. . . ."),
              GroupText((*groups)[4], header));
    // Its export as a patch list gives back the same chain.
    TTextDesign d = DesignFromText("4x4\n");
    d.Header = header;
    *d.Groups = *groups;
    RoundTrip("patch-csv", d);
}

// ---- refusals of an import ----

void Refused(const char* format, const QByteArray& bytes, const char* problem,
             const TDesignHeader* into = nullptr)
{
    TExchangeWiring wiring;
    TExchangeFindings findings;
    Format(format).Read(bytes, wiring, findings);
    TImportPlan plan;
    if (findings.Ok())
        PlanImport(wiring, into, -1, plan, findings);
    EXPECT_FALSE(findings.Ok()) << format << ": " << bytes.left(80).constData();
    EXPECT_TRUE(findings.ProblemText().contains(QLatin1String(problem)))
        << format << ": " << qPrintable(findings.ProblemText());
}

TEST(ExchangeImport, ProblemsAreNamed)
{
    Refused("ledmap", R"({"width":2,"height":2,"map":[0,0,-1,1]})", "given twice");
    Refused("ledmap", R"({"width":2,"height":2,"map":[0,2048,-1,1]})", "point 2049 of group 1");
    Refused("ledmap", R"({"width":2,"height":2,"map":[0,1,2]})", "the map has 3 entries");
    Refused("ledmap",
            R"({"width":100,"height":100,"map":[)" + QByteArray("0,").repeated(9999) + "1]}",
            "beyond the 2048 cells");
    Refused("ledmap", R"({"width":2,"height":2,"map":[0,1e300,-1,1]})", "not an LED index");
    Refused("ledmap", R"({"width":2,"height":2,"map":[0,1.5,-1,1]})", "not an LED index");
    Refused("ledmap", R"({"width":1e12,"height":2,"map":[]})", "\"width\" is not");
    Refused("ledmap", QByteArray(3000, '[') + QByteArray(3000, ']'), "not JSON");
    Refused("ledmap", QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12), "not JSON");
    Refused("xmodel", R"(<custommodel parm1="3" parm2="1" CustomModel="1,1,2"/>)", "given twice");
    Refused("xmodel", R"(<custommodel parm1="3" parm2="1" CustomModel="1,2049,2"/>)", "point 2049");
    Refused("xmodel", R"(<custommodel parm1="3" parm2="1" CustomModel="1,x,2"/>)",
            "not a node number");
    Refused("xmodel", R"(<custommodel parm1="99999999999" parm2="1" CustomModel="1"/>)", "parm1");
    Refused("xmodel", R"(<custommodel CustomModel="1|2" Depth="2"/>)", "several layers");
    Refused("xmodel",
            "<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><custommodel "
            "CustomModel=\"&b;\"/>",
            "document type declaration");
    Refused("xmodel", QByteArray("<a>").repeated(100) + "<custommodel/>", "root element");
    Refused("xmodel", "<custommodel>" + QByteArray("<a>").repeated(100) + "</custommodel>",
            "nest deeper");
    Refused("xmodel", QByteArray("\0\1\2\3garbage", 11), "not XML");
    Refused("patch-csv", "index,x,y,output\n0,1,1,1\n0,2,2,1\n", "given twice");
    Refused("patch-csv", "index,x,y,output\n0,1,1,17\n", "line 2");
    Refused("patch-csv", "index,x,y,output\n0,1,1,1\n1,1,1,1\n", "holds points 1 and 2");
    Refused("patch-csv", "index,x,y,output\n99999999999,1,1,1\n", "line 2");
    Refused("patch-csv", "a,b\n", "names no index");
    Refused("xy-csv", "0,0\n0,1\n0,0\n", "holds points 1 and 3");
    Refused("xy-csv", QByteArray("\0\0\0", 3), "zero bytes");
    Refused("xy-csv", "0,0\n1e5,2\n", "line 2");
    // Into a design: its grid decides.
    TDesignHeader small{};
    small.Width = 4;
    small.Height = 4;
    Refused("xy-csv", "0,0\n4,0\n", "outside the 4 x 4 grid", &small);
}

TEST(ExchangeImport, UnknownPartsAreNotedAndIgnored)
{
    struct TCase {
        const char* Format;
        const char* Bytes;
        const char* Note;
    } cases[] = {
        {"ledmap", R"({"width":1,"height":1,"map":[0],"rotate":1})", "\"rotate\""},
        {"ledmap", R"({"width":1,"height":1,"map": [0]})", "finds no map"},
        {"xmodel", R"(<custommodel parm1="1" parm2="1" CustomModel="1" Colour="red"/>)", "Colour"},
        {"xmodel", R"(<custommodel parm1="1" parm2="1" CustomModel="1"><faceInfo/></custommodel>)",
         "<faceInfo>"},
        {"patch-csv", "index,x,y,output,colour\n0,0,0,1,red\n", "\"colour\""},
    };
    for (const TCase& c : cases) {
        TExchangeWiring wiring;
        TExchangeFindings findings;
        Format(c.Format).Read(c.Bytes, wiring, findings);
        EXPECT_TRUE(findings.Ok()) << c.Bytes << qPrintable(findings.ProblemText());
        EXPECT_TRUE(findings.Notes.join('\n').contains(QLatin1String(c.Note)))
            << c.Bytes << ": " << qPrintable(findings.Notes.join('\n'));
    }
}

TEST(ExchangeImport, StringsOfAModelWithoutGroupNumbersAreGroupsInOrder)
{
    const QByteArray model = R"(<custommodel parm1="4" parm2="1" CustomModel="1,2,3,4")"
                             R"( CustomStrings="2" NodeStart1="1" String2="3"/>)";
    TExchangeWiring wiring;
    TExchangeFindings findings;
    Format("xmodel").Read(model, wiring, findings);
    TImportPlan plan;
    PlanImport(wiring, nullptr, 1, plan, findings);
    ASSERT_TRUE(findings.Ok()) << qPrintable(findings.ProblemText());
    ASSERT_EQ(size_t(1), plan.Groups.size()); // group 2 alone
    EXPECT_EQ(1, plan.Groups[0].Group);
    const std::vector<std::pair<int, int>> cells = {{2, 1}, {3, 2}};
    EXPECT_EQ(cells, plan.Groups[0].Cells);
}

TEST(ExchangeFiles, OversizedFileIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.json"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(100 * 1024 * 1024)); // sparse: 100 MB of nothing
    file.close();
    TExchangeWiring wiring;
    TExchangeFindings findings;
    ImportFromFile(Format("ledmap"), name, wiring, findings);
    EXPECT_TRUE(findings.ProblemText().contains(QLatin1String("104857600 bytes")))
        << qPrintable(findings.ProblemText());
    findings = {};
    ImportFromFile(Format("ledmap"), dir.path(), wiring, findings);
    EXPECT_TRUE(findings.ProblemText().contains(QLatin1String("not a regular file")));
}

// ---- into a document ----

TEST(ExchangeImport, IntoChosenGroupsAsOneStep)
{
    TDesignDocument doc;
    const TTextDesign start = DesignFromText("4x4\n"
                                             "1 2 . .\n"
                                             "group 2\n"
                                             ". . 1 2\n"
                                             "group 3\n"
                                             ". . . .\n"
                                             "1 . . .\n");
    doc.SetDesign(start.Header, *start.Groups);
    // A file of groups 2 and 3; only group 3 is taken.
    const TTextDesign file = DesignFromText("4x4\n"
                                            "group 2\n"
                                            "1 . . .\n"
                                            "group 3\n"
                                            ". . . .\n"
                                            ". . . .\n"
                                            "3 2 1 .\n");
    TExchangeWiring wiring;
    TExchangeFindings findings;
    Format("xmodel").Read(Exported("xmodel", file), wiring, findings);
    TImportPlan plan;
    PlanImport(wiring, &doc.Header(), 2, plan, findings);
    ASSERT_TRUE(findings.Ok()) << qPrintable(findings.ProblemText());
    const int steps = doc.UndoStack()->count();
    ASSERT_TRUE(ImportIntoDocument(doc, plan, 1));
    EXPECT_EQ(steps + 1, doc.UndoStack()->count());
    EXPECT_EQ(QStringLiteral(". . . .\n. . . .\n3 2 1 .\n. . . ."),
              GroupText(doc.Group(2), doc.Header()));
    EXPECT_EQ(GroupText((*start.Groups)[1], start.Header), GroupText(doc.Group(1), doc.Header()));
    EXPECT_TRUE(doc.Modified());
    // The same again changes nothing and adds no step.
    EXPECT_FALSE(ImportIntoDocument(doc, plan, 1));
    EXPECT_EQ(steps + 1, doc.UndoStack()->count());
    doc.UndoStack()->undo();
    EXPECT_EQ(GroupText((*start.Groups)[2], start.Header), GroupText(doc.Group(2), doc.Header()));
}

TEST(ExchangeImport, EveryPointIsChecked)
{
    TDesignHeader header{};
    header.Width = 4;
    header.Height = 4;
    TExchangeWiring wiring;
    TExchangeFindings findings;
    // Point 1 fits, points 2 and 3 lie outside: both named.
    Format("xy-csv").Read("0,0\n9,9\n3,8\n", wiring, findings);
    TImportPlan plan;
    PlanImport(wiring, &header, -1, plan, findings);
    ASSERT_EQ(2, findings.Problems.size());
    EXPECT_TRUE(
        findings.Problems[0].contains(QLatin1String("point 2 of group 1 lies at column 9")));
    EXPECT_TRUE(
        findings.Problems[1].contains(QLatin1String("point 3 of group 1 lies at column 3")));
}

TEST(ExchangeImport, ProblemsListedUpToALimitThenCounted)
{
    QByteArray list;
    for (int i = 0; i < 30; ++i)
        list += "0,0\n";
    TExchangeWiring wiring;
    TExchangeFindings findings;
    Format("xy-csv").Read(list, wiring, findings);
    TImportPlan plan;
    PlanImport(wiring, nullptr, -1, plan, findings);
    EXPECT_EQ(TExchangeFindings::kListed, findings.Problems.size());
    EXPECT_TRUE(findings.ProblemText().endsWith(QLatin1String("and 9 more problems")))
        << qPrintable(findings.ProblemText());
}

TEST(ExchangeFormats, ListNamesEveryFormatOnce)
{
    EXPECT_EQ(QStringList({QStringLiteral("ledmap"), QStringLiteral("xmodel"),
                           QStringLiteral("fpp-model"), QStringLiteral("patch-csv"),
                           QStringLiteral("tables-csv"), QStringLiteral("tables-json")}),
              ExchangeFormatNames(true));
    EXPECT_EQ(QStringList({QStringLiteral("ledmap"), QStringLiteral("xmodel"),
                           QStringLiteral("patch-csv"), QStringLiteral("xy-csv")}),
              ExchangeFormatNames(false));
    for (const TExchangeFormat* format : ExchangeFormats()) {
        EXPECT_FALSE(format->Title().isEmpty());
        EXPECT_FALSE(format->Note().isEmpty());
        EXPECT_FALSE(format->Suffix().isEmpty());
    }
}

} // namespace
