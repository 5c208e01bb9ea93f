// The CSV and table formats: the patch list for media servers and pixel mappers
// (index,x,y,output,universe,channel), the plain x,y list of a chain, and the output tables as
// CSV and JSON (the rows wzdtool tables prints).
#include "exchange/Exchange.h"
#include "exchange/ExchangeFormats.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString WriteBytes(QIODevice& device, const QByteArray& out)
{
    if (device.write(out) != out.size())
        return device.errorString();
    return {};
}

// The lines of a text file, without their line ends; false (with a problem) for bytes that are
// no text.
bool TextLines(const QByteArray& bytes, QList<QStringView>& lines, QString& text,
               TExchangeFindings& findings)
{
    if (bytes.contains('\0')) {
        findings.Problem(ExchangeTr("it holds zero bytes, so it is no text file"));
        return false;
    }
    text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    return true;
}

class TPatchCsvFormat : public TExchangeFormat {
public:
    QString Name() const override { return QStringLiteral("patch-csv"); }
    QString Title() const override { return QStringLiteral("配接表 CSV (patch.csv)"); }
    QString Suffix() const override { return QStringLiteral("csv"); }
    QString Note() const override
    {
        return QStringLiteral(
            "每行一个灯: index 为它在本组链中的序号 (从 0 起), x 和 y 为格子的列和"
            "行, output 为组号; universe 和 channel 按每灯 3 通道算出. 媒体服务器"
            "或像素映射软件导入时应按 RGB, 每个 universe 的通道数与此一致.");
    }
    unsigned Options() const override { return kOptionUniverses; }
    bool CanWrite() const override { return true; }
    bool CanRead() const override { return true; }

    QString Write(const TDesignHeader& header, const TDesignGroups& groups,
                  const TExchangeOptions& options, QIODevice& device) const override
    {
        constexpr int kChannelsPerLed = 3;
        if (options.ChannelsPerUniverse < kChannelsPerLed || options.ChannelsPerUniverse > 512)
            return ExchangeTr("a universe holds 3 to 512 channels, not %1")
                .arg(options.ChannelsPerUniverse);
        if (options.StartUniverse < 0 || options.StartUniverse > 63999)
            return ExchangeTr("the start universe %1 is outside 0 to 63999")
                .arg(options.StartUniverse);
        const std::vector<TExportChain> chains = ExportChains(header, groups, options);
        if (chains.empty())
            return ExchangeTr("no group holds a point");
        const int perUniverse = options.ChannelsPerUniverse / kChannelsPerLed;
        QByteArray out = "index,x,y,output,universe,channel\n";
        for (const TExportChain& chain : chains) {
            // The controller mapping's start of the group where it has one, else numbered on.
            // A mapped group's LEDs lie where the senders put them: channel on channel from its
            // start, a universe of the mapping's size after another.
            const TGroupPatch& patch = options.Patch[size_t(chain.Group)];
            const bool mapped = patch.Universe > 0;
            const int mappedSize = patch.PerUniverse == 512 ? 512 : 510;
            for (int j = 0; j < chain.Length; ++j) {
                const int k = chain.Cells[size_t(j)];
                if (k < 0)
                    continue;
                int universe = 0;
                int channel = 0;
                if (mapped) {
                    const long linear = long(patch.Channel - 1) + long(kChannelsPerLed) * j;
                    universe = patch.Universe + int(linear / mappedSize);
                    channel = int(linear % mappedSize) + 1;
                } else {
                    const int slot = chain.Offset + j;
                    universe = options.StartUniverse + slot / perUniverse;
                    channel = (slot % perUniverse) * kChannelsPerLed + 1;
                }
                out += QByteArray::number(j) + ',' + QByteArray::number(k % header.Width) + ',' +
                       QByteArray::number(k / header.Width) + ',' +
                       QByteArray::number(chain.Group + 1) + ',' + QByteArray::number(universe) +
                       ',' + QByteArray::number(channel) + '\n';
            }
        }
        return WriteBytes(device, out);
    }

    void Read(const QByteArray& bytes, TExchangeWiring& wiring,
              TExchangeFindings& findings) const override
    {
        QString text;
        QList<QStringView> lines;
        if (!TextLines(bytes, lines, text, findings))
            return;
        if (lines.isEmpty() || lines.front().trimmed().isEmpty()) {
            findings.Problem(ExchangeTr("it has no header line"));
            return;
        }
        // The columns by name; index, x, y and output are needed.
        const QList<QStringView> names = lines.front().split(QLatin1Char(','));
        int index = -1, x = -1, y = -1, output = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString name = names[i].trimmed().toString().toLower();
            if (name == QLatin1String("index"))
                index = int(i);
            else if (name == QLatin1String("x"))
                x = int(i);
            else if (name == QLatin1String("y"))
                y = int(i);
            else if (name == QLatin1String("output"))
                output = int(i);
            else if (name != QLatin1String("universe") && name != QLatin1String("channel"))
                findings.Notes << ExchangeTr("the column \"%1\" is ignored").arg(name.left(40));
        }
        if (index < 0 || x < 0 || y < 0 || output < 0) {
            findings.Problem(ExchangeTr("its header line names no index, x, y and output columns"));
            return;
        }
        TExchangeChain chains[kGroupCount];
        for (int g = 0; g < kGroupCount; ++g)
            chains[g].Group = g;
        for (qsizetype n = 1; n < lines.size(); ++n) {
            if (lines[n].trimmed().isEmpty())
                continue;
            const QList<QStringView> fields = lines[n].split(QLatin1Char(','));
            int values[4] = {-1, -1, -1, -1};
            const int columns[4] = {index, x, y, output};
            bool ok = fields.size() == names.size();
            for (int c = 0; ok && c < 4; ++c)
                ok = ExchangeInt(fields[columns[c]], values[c]);
            if (!ok || values[0] < 0 || values[1] < 0 || values[2] < 0 || values[3] < 1 ||
                values[3] > kGroupCount) {
                findings.Problem(ExchangeTr("line %1 is not index,x,y,output with an index, x "
                                            "and y from 0 and an output from 1 to 16")
                                     .arg(n + 1));
                continue;
            }
            chains[values[3] - 1].Points.push_back({values[0] + 1, values[1], values[2]});
        }
        for (TExchangeChain& chain : chains) {
            if (!chain.Points.empty())
                wiring.Chains.push_back(std::move(chain));
        }
    }
};

class TXyCsvFormat : public TExchangeFormat {
public:
    QString Name() const override { return QStringLiteral("xy-csv"); }
    QString Title() const override { return QStringLiteral("坐标表 CSV (x,y)"); }
    QString Suffix() const override { return QStringLiteral("csv"); }
    QString Note() const override
    {
        return QStringLiteral("每行一个灯, 按链中的顺序: x 为列, y 为行, 从 0 起; 首行可为 x,y. "
                              "空的或负的坐标表示该灯没有位置.");
    }
    bool CanRead() const override { return true; }

    void Read(const QByteArray& bytes, TExchangeWiring& wiring,
              TExchangeFindings& findings) const override
    {
        QString text;
        QList<QStringView> lines;
        if (!TextLines(bytes, lines, text, findings))
            return;
        while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
            lines.removeLast();
        qsizetype first = 0;
        if (!lines.isEmpty() &&
            lines.front().trimmed().compare(QLatin1String("x,y"), Qt::CaseInsensitive) == 0)
            first = 1;
        TExchangeChain chain;
        int point = 0;
        for (qsizetype n = first; n < lines.size(); ++n) {
            ++point;
            const QList<QStringView> fields = lines[n].split(QLatin1Char(','));
            if (fields.size() == 2 && fields[0].trimmed().isEmpty() &&
                fields[1].trimmed().isEmpty())
                continue;
            int column = 0, row = 0;
            if (fields.size() != 2 || !ExchangeInt(fields[0], column) ||
                !ExchangeInt(fields[1], row)) {
                findings.Problem(ExchangeTr("line %1 is not x,y in whole numbers").arg(n + 1));
                continue;
            }
            if (column < 0 || row < 0)
                continue;
            chain.Points.push_back({point, column, row});
        }
        if (point == 0)
            findings.Problem(ExchangeTr("it lists no LED"));
        wiring.Chains.push_back(std::move(chain));
    }
};

// The groups that get output tables: the leading non-empty ones, as the writer counts them.
bool GroupEmpty(const TGroupBlock& group)
{
    for (uint16_t value : group.Cells) {
        if (value != 0)
            return false;
    }
    return true;
}

int PlacedGroups(const TDesignGroups& groups)
{
    int placed = 0;
    while (placed < kGroupCount && !GroupEmpty(groups[placed]))
        ++placed;
    return placed;
}

// held[p - 1]: whether a cell of the group holds point number p.
std::vector<bool> Held(const TGroupBlock& group)
{
    std::vector<bool> held(kMaxCells, false);
    for (uint16_t value : group.Cells) {
        if (value >= 1 && value <= kMaxCells)
            held[value - 1] = true;
    }
    return held;
}

// The output tables as stored: one row per point whose number a cell of its group holds.
// A group after an empty group has no output position, nor has any point of a legacy file.
class TTablesFormat : public TExchangeFormat {
public:
    explicit TTablesFormat(bool json) : FJson(json) {}
    QString Name() const override
    {
        return FJson ? QStringLiteral("tables-json") : QStringLiteral("tables-csv");
    }
    QString Title() const override
    {
        return FJson ? QStringLiteral("输出坐标表 JSON") : QStringLiteral("输出坐标表 CSV");
    }
    QString Suffix() const override
    {
        return FJson ? QStringLiteral("json") : QStringLiteral("csv");
    }
    QString Note() const override
    {
        return QStringLiteral("设计文件保存时算出的输出坐标: 各组的网格从左到右并排, 组间空出组间距"
                              "的列数; 空组之后的组没有输出坐标.");
    }
    bool CanWrite() const override { return true; }

    QString Write(const TDesignHeader&, const TDesignGroups& groups,
                  const TExchangeOptions& options, QIODevice& device) const override
    {
        QByteArray out;
        QJsonArray rows;
        if (!FJson)
            out += "group,point,x,y\n";
        const int placed = options.StoredTables ? PlacedGroups(groups) : 0;
        for (int g = 0; g < kGroupCount; ++g) {
            if (options.Group >= 0 && g != options.Group)
                continue;
            const TGroupBlock& group = groups[g];
            const std::vector<bool> held = Held(group);
            const bool positioned = g < placed;
            for (int j = 0; j < kMaxCells; ++j) {
                if (!held[j])
                    continue;
                if (FJson) {
                    const QJsonValue x = positioned ? QJsonValue(group.OutX[j]) : QJsonValue();
                    const QJsonValue y = positioned ? QJsonValue(group.OutY[j]) : QJsonValue();
                    rows.append(QJsonObject{{QStringLiteral("group"), g + 1},
                                            {QStringLiteral("point"), j + 1},
                                            {QStringLiteral("x"), x},
                                            {QStringLiteral("y"), y}});
                } else {
                    out += QByteArray::number(g + 1) + ',' + QByteArray::number(j + 1) + ',';
                    if (positioned)
                        out += QByteArray::number(group.OutX[j]) + ',' +
                               QByteArray::number(group.OutY[j]);
                    else
                        out += ',';
                    out += '\n';
                }
            }
        }
        if (FJson)
            out = QJsonDocument(rows).toJson(QJsonDocument::Indented);
        return WriteBytes(device, out);
    }

private:
    bool FJson;
};

} // namespace

const TExchangeFormat& PatchCsvFormat()
{
    static const TPatchCsvFormat format;
    return format;
}

const TExchangeFormat& XyCsvFormat()
{
    static const TXyCsvFormat format;
    return format;
}

const TExchangeFormat& TablesCsvFormat()
{
    static const TTablesFormat format(false);
    return format;
}

const TExchangeFormat& TablesJsonFormat()
{
    static const TTablesFormat format(true);
    return format;
}
