// LED map JSON as 2D pixel-controller firmware reads it: {"n","width","height","map":[...]}, the
// map row by row from the top left, each cell the 0-based LED index or -1 for none. The firmware
// reads width and height as JSON but finds the map by searching the text for "map":[ and reads
// numbers up to the next ']', so the writer writes exactly that, with no blank inside.
#include "exchange/Exchange.h"
#include "exchange/ExchangeFormats.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr int kMaxMapSide = 255;

class TLedMapFormat : public TExchangeFormat {
public:
    QString Name() const override { return QStringLiteral("ledmap"); }
    QString Title() const override { return QStringLiteral("LED 映射 JSON (ledmap.json)"); }
    QString Suffix() const override { return QStringLiteral("json"); }
    QString Note() const override
    {
        return QStringLiteral("控制器中应设为 2D 矩阵, 从左上角开始, 横向, 不走蛇形; 映射表以 "
                              "ledmap.json 之名上传. 本工具接线时, 控制器不应把映射表用于实时数据 "
                              "(E1.31/Art-Net/DDP), 否则点亮的不是所选的点.");
    }
    unsigned Options() const override { return kOptionName | kOptionFilePerGroup; }
    bool CanWrite() const override { return true; }
    bool CanRead() const override { return true; }

    QString Write(const TDesignHeader& header, const TDesignGroups& groups,
                  const TExchangeOptions& options, QIODevice& device) const override
    {
        const std::vector<TExportChain> chains = ExportChains(header, groups, options);
        if (chains.empty())
            return ExchangeTr("no group holds a point");
        if (header.Width > kMaxMapSide || header.Height > kMaxMapSide) {
            return ExchangeTr("the grid is %1 x %2 cells, and an LED map takes 1 to %3 columns "
                              "and rows")
                .arg(header.Width)
                .arg(header.Height)
                .arg(kMaxMapSide);
        }
        QString error;
        const std::vector<int> leds = LedGrid(header, chains, error);
        if (!error.isEmpty())
            return error;
        QByteArray out = "{\"n\":" + JsonString(ExportName(options.Name)).toUtf8() +
                         ",\"width\":" + QByteArray::number(header.Width) +
                         ",\"height\":" + QByteArray::number(header.Height) + ",\"groups\":[";
        for (size_t i = 0; i < chains.size(); ++i) {
            out += (i ? ",[" : "[") + QByteArray::number(chains[i].Group + 1) + ',' +
                   QByteArray::number(chains[i].Length) + ']';
        }
        out += "],\"map\":[\n";
        for (int row = 0; row < header.Height; ++row) {
            for (int column = 0; column < header.Width; ++column) {
                out += QByteArray::number(leds[size_t(column + row * header.Width)]);
                const bool last = column + 1 == header.Width && row + 1 == header.Height;
                out += last ? "]}\n" : (column + 1 == header.Width ? ",\n" : ",");
            }
        }
        if (device.write(out) != out.size())
            return device.errorString();
        return {};
    }

    void Read(const QByteArray& bytes, TExchangeWiring& wiring,
              TExchangeFindings& findings) const override
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            findings.Problem(ExchangeTr("it is not JSON: %1 at byte %2")
                                 .arg(parseError.errorString())
                                 .arg(parseError.offset));
            return;
        }
        if (!document.isObject()) {
            findings.Problem(ExchangeTr("it is not a JSON object"));
            return;
        }
        const QJsonObject root = document.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QString key = it.key();
            if (key != QLatin1String("n") && key != QLatin1String("width") &&
                key != QLatin1String("height") && key != QLatin1String("map") &&
                key != QLatin1String("groups"))
                findings.Notes << ExchangeTr("the key \"%1\" is ignored").arg(key);
        }
        if (!bytes.contains("\"map\":["))
            findings.Notes << ExchangeTr("firmware that searches for \"map\":[ finds no map in "
                                         "it (a blank inside?)");
        const auto side = [&](const char* key, int& value) {
            const QJsonValue v = root.value(QLatin1String(key));
            const double d = v.toDouble(-1);
            if (!v.isDouble() || d != std::floor(d) || d < 1 || d > kMaxGridSide) {
                findings.Problem(ExchangeTr("\"%1\" is not a number of cells from 1 to %2")
                                     .arg(QLatin1String(key))
                                     .arg(kMaxGridSide));
                return false;
            }
            value = int(d);
            return true;
        };
        int width = 0, height = 0;
        // Both sides are read, so that each missing one is reported.
        const bool widthRead = side("width", width);
        const bool heightRead = side("height", height);
        const bool sides = widthRead && heightRead;
        const QJsonValue mapValue = root.value(QLatin1String("map"));
        if (!mapValue.isArray()) {
            findings.Problem(ExchangeTr("it holds no \"map\" list"));
            return;
        }
        if (!sides)
            return;
        const QJsonArray map = mapValue.toArray();
        if (map.size() != qsizetype(width) * height) {
            findings.Problem(ExchangeTr("the map has %1 entries, and %2 x %3 cells need %4")
                                 .arg(map.size())
                                 .arg(width)
                                 .arg(height)
                                 .arg(width * height));
            return;
        }
        // The chains the groups list names, by their LED ranges; one chain without it.
        struct TRange {
            int Group, First, Count;
        };
        std::vector<TRange> ranges;
        const QJsonValue groupsValue = root.value(QLatin1String("groups"));
        if (!groupsValue.isUndefined()) {
            const QJsonArray list = groupsValue.toArray();
            bool seen[kGroupCount] = {};
            int first = 0;
            for (const QJsonValue& entry : list) {
                const QJsonArray pair = entry.toArray();
                const double g = pair.size() == 2 ? pair[0].toDouble(-1) : -1;
                const double n = pair.size() == 2 ? pair[1].toDouble(-1) : -1;
                if (g != std::floor(g) || g < 1 || g > kGroupCount || n != std::floor(n) || n < 1 ||
                    n > kMaxCells || seen[int(g) - 1]) {
                    findings.Problem(ExchangeTr("the \"groups\" list is not a list of [group, "
                                                "LEDs] with groups 1 to 16 once each and 1 to "
                                                "2048 LEDs"));
                    return;
                }
                seen[int(g) - 1] = true;
                ranges.push_back({int(g) - 1, first, int(n)});
                first += int(n);
            }
        }
        wiring.Width = width;
        wiring.Height = height;
        if (ranges.empty())
            wiring.Chains.push_back({});
        for (const TRange& range : ranges)
            wiring.Chains.push_back({range.Group, {}});
        for (qsizetype i = 0; i < map.size(); ++i) {
            const double d = map[i].toDouble(std::nan(""));
            const int column = int(i % width), row = int(i / width);
            if (!map[i].isDouble() || d != std::floor(d) || d > 1e9) {
                findings.Problem(ExchangeTr("the map entry at column %1, row %2 is not an LED "
                                            "index")
                                     .arg(column)
                                     .arg(row));
                continue;
            }
            if (d < 0)
                continue;
            const int led = int(d);
            if (ranges.empty()) {
                wiring.Chains[0].Points.push_back({led + 1, column, row});
                continue;
            }
            size_t r = 0;
            while (r < ranges.size() && led >= ranges[r].First + ranges[r].Count)
                ++r;
            if (r == ranges.size()) {
                findings.Problem(ExchangeTr("LED %1 at column %2, row %3 lies past the LEDs the "
                                            "\"groups\" list gives")
                                     .arg(led)
                                     .arg(column)
                                     .arg(row));
                continue;
            }
            wiring.Chains[r].Points.push_back({led - ranges[r].First + 1, column, row});
        }
    }
};

} // namespace

const TExchangeFormat& LedMapFormat()
{
    static const TLedMapFormat format;
    return format;
}
