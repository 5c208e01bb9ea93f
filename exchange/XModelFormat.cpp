// Custom model XML as sequencers read it (.xmodel): one <custommodel> element whose CustomModel
// attribute holds the grid, rows separated by ';' and columns by ',', each cell a 1-based node
// number or empty. The size is given twice, as the old parm1/parm2 and the new
// CustomWidth/CustomHeight. Several groups are several strings of one model: CustomStrings, and
// the first node of each in NodeStart1..N (newer readers) and String1..N (older ones). Where
// fewer than 80 % of the cells hold a node, CustomModelCompressed lists "node,row,column" entries
// too, which newer readers take instead of the grid.
#include "exchange/Exchange.h"
#include "exchange/ExchangeFormats.h"

#include <QIODevice>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

namespace {

constexpr int kMaxDepth = 32;
const char kGroupsAttribute[] = "TessalineGroups"; // the groups of the strings, "1,3"

// The grid as CustomModel writes it from the node of each cell (0: none).
QString GridText(const std::vector<int>& nodes, int width, int height)
{
    QString text;
    for (int row = 0; row < height; ++row) {
        if (row)
            text += QLatin1Char(';');
        for (int column = 0; column < width; ++column) {
            if (column)
                text += QLatin1Char(',');
            const int node = nodes[size_t(column + row * width)];
            if (node > 0)
                text += QString::number(node);
        }
    }
    return text;
}

class TXModelFormat : public TExchangeFormat {
public:
    QString Name() const override { return QStringLiteral("xmodel"); }
    QString Title() const override { return QStringLiteral("自定义模型 XML (.xmodel)"); }
    QString Suffix() const override { return QStringLiteral("xmodel"); }
    QString Note() const override
    {
        return QStringLiteral("在编曲软件中导入为自定义模型 (Custom); 多组时每组为一串 (String), "
                              "起始节点已写入. 每个节点按 RGB 3 个通道计, 起始通道在软件中设定.");
    }
    unsigned Options() const override { return kOptionName; }
    bool CanWrite() const override { return true; }
    bool CanRead() const override { return true; }

    QString Write(const TDesignHeader& header, const TDesignGroups& groups,
                  const TExchangeOptions& options, QIODevice& device) const override
    {
        const std::vector<TExportChain> chains = ExportChains(header, groups, options);
        if (chains.empty())
            return ExchangeTr("no group holds a point");
        QString error;
        std::vector<int> nodes = LedGrid(header, chains, error);
        if (!error.isEmpty())
            return error;
        int held = 0;
        for (int& node : nodes) {
            node += 1; // 1-based; -1 (none) becomes 0
            held += node > 0 ? 1 : 0;
        }
        const QString width = QString::number(header.Width);
        const QString height = QString::number(header.Height);
        QByteArray out;
        QXmlStreamWriter xml(&out);
        xml.writeStartDocument();
        xml.writeCharacters(QStringLiteral("\n"));
        xml.writeStartElement(QStringLiteral("custommodel"));
        xml.writeAttribute(QStringLiteral("name"), ExportName(options.Name));
        xml.writeAttribute(QStringLiteral("parm1"), width);
        xml.writeAttribute(QStringLiteral("parm2"), height);
        xml.writeAttribute(QStringLiteral("Depth"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("StringType"), QStringLiteral("RGB Nodes"));
        xml.writeAttribute(QStringLiteral("Transparency"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("PixelSize"), QStringLiteral("2"));
        xml.writeAttribute(QStringLiteral("ModelBrightness"), QString());
        xml.writeAttribute(QStringLiteral("Antialias"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("StrandNames"), QString());
        xml.writeAttribute(QStringLiteral("NodeNames"), QString());
        xml.writeAttribute(QStringLiteral("CustomWidth"), width);
        xml.writeAttribute(QStringLiteral("CustomHeight"), height);
        xml.writeAttribute(QStringLiteral("CustomStrings"), QString::number(chains.size()));
        QStringList groupNumbers;
        for (size_t i = 0; i < chains.size(); ++i) {
            const QString start = QString::number(chains[i].Offset + 1);
            xml.writeAttribute(QStringLiteral("NodeStart%1").arg(i + 1), start);
            xml.writeAttribute(QStringLiteral("String%1").arg(i + 1), start);
            groupNumbers << QString::number(chains[i].Group + 1);
        }
        xml.writeAttribute(QStringLiteral("CustomModel"),
                           GridText(nodes, header.Width, header.Height));
        if (held * 5 < header.Width * header.Height * 4) {
            std::map<int, int> cellOfNode;
            for (size_t k = 0; k < nodes.size(); ++k) {
                if (nodes[k] > 0)
                    cellOfNode[nodes[k]] = int(k);
            }
            QStringList entries;
            for (const auto& [node, cell] : cellOfNode) {
                entries << QStringLiteral("%1,%2,%3")
                               .arg(node)
                               .arg(cell / header.Width)
                               .arg(cell % header.Width);
            }
            xml.writeAttribute(QStringLiteral("CustomModelCompressed"),
                               entries.join(QLatin1Char(';')));
        }
        xml.writeAttribute(QLatin1String(kGroupsAttribute), groupNumbers.join(QLatin1Char(',')));
        xml.writeEndElement();
        xml.writeEndDocument();
        if (device.write(out) != out.size())
            return device.errorString();
        return {};
    }

    void Read(const QByteArray& bytes, TExchangeWiring& wiring,
              TExchangeFindings& findings) const override
    {
        QXmlStreamReader xml(bytes);
        QXmlStreamAttributes attributes;
        bool root = false;
        int depth = 0;
        QSet<QString> ignored;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::DTD) {
                findings.Problem(ExchangeTr("it holds a document type declaration, which a "
                                            "custom model never has"));
                return;
            }
            if (token == QXmlStreamReader::StartElement) {
                if (++depth > kMaxDepth) {
                    findings.Problem(
                        ExchangeTr("its elements nest deeper than %1 levels").arg(kMaxDepth));
                    return;
                }
                if (depth == 1) {
                    if (xml.name() != QLatin1String("custommodel")) {
                        findings.Problem(ExchangeTr("its root element is <%1>, not <custommodel>")
                                             .arg(xml.name().toString()));
                        return;
                    }
                    root = true;
                    attributes = xml.attributes();
                } else if (!ignored.contains(xml.name().toString())) {
                    ignored.insert(xml.name().toString());
                    findings.Notes
                        << ExchangeTr("the element <%1> is ignored").arg(xml.name().toString());
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        if (xml.hasError()) {
            findings.Problem(ExchangeTr("it is not XML: %1 at line %2")
                                 .arg(xml.errorString())
                                 .arg(xml.lineNumber()));
            return;
        }
        if (!root) {
            findings.Problem(ExchangeTr("it holds no <custommodel> element"));
            return;
        }
        ReadModel(attributes, wiring, findings);
    }

private:
    static void ReadModel(const QXmlStreamAttributes& attributes, TExchangeWiring& wiring,
                          TExchangeFindings& findings)
    {
        static const QSet<QString> known = {
            QStringLiteral("name"),         QStringLiteral("parm1"),
            QStringLiteral("parm2"),        QStringLiteral("Depth"),
            QStringLiteral("StringType"),   QStringLiteral("Transparency"),
            QStringLiteral("PixelSize"),    QStringLiteral("ModelBrightness"),
            QStringLiteral("Antialias"),    QStringLiteral("StrandNames"),
            QStringLiteral("NodeNames"),    QStringLiteral("CustomWidth"),
            QStringLiteral("CustomHeight"), QStringLiteral("CustomStrings"),
            QStringLiteral("CustomModel"),  QStringLiteral("CustomModelCompressed"),
            QLatin1String(kGroupsAttribute)};
        const auto numbered = [](const QString& name, const char* prefix) {
            if (!name.startsWith(QLatin1String(prefix)))
                return false;
            int n = 0;
            return ExchangeInt(QStringView(name).mid(qsizetype(qstrlen(prefix))), n) && n >= 1;
        };
        for (const QXmlStreamAttribute& a : attributes) {
            const QString name = a.name().toString();
            if (!known.contains(name) && !numbered(name, "NodeStart") && !numbered(name, "String"))
                findings.Notes << ExchangeTr("the attribute %1 is ignored").arg(name);
        }
        const auto number = [&](const char* name, int fallback, int low, int high, int& value) {
            const QStringView text = attributes.value(QLatin1String(name));
            if (text.isEmpty()) {
                value = fallback;
                return true;
            }
            if (!ExchangeInt(text, value) || value < low || value > high) {
                findings.Problem(ExchangeTr("the attribute %1 is \"%2\", not a number from %3 to "
                                            "%4")
                                     .arg(QLatin1String(name), text.left(40).toString())
                                     .arg(low)
                                     .arg(high));
                return false;
            }
            return true;
        };
        int depth = 1, parmWidth = 0, parmHeight = 0, width = 0, height = 0, strings = 1;
        bool ok = number("Depth", 1, 1, 1000000, depth) &&
                  number("parm1", 0, 1, 1000000, parmWidth) &&
                  number("parm2", 0, 1, 1000000, parmHeight) &&
                  number("CustomStrings", 1, 1, kGroupCount, strings);
        if (!ok)
            return;
        ok = number("CustomWidth", parmWidth, 1, 1000000, width) &&
             number("CustomHeight", parmHeight, 1, 1000000, height);
        if (!ok)
            return;
        const QString grid = attributes.value(QLatin1String("CustomModel")).toString();
        if (depth > 1 || grid.contains(QLatin1Char('|'))) {
            findings.Problem(ExchangeTr("it is a model of several layers, and a design has one"));
            return;
        }
        // Node of each cell as (node, column, row).
        std::vector<TExchangePoint> cells;
        const QStringView compressed = attributes.value(QLatin1String("CustomModelCompressed"));
        if (!compressed.isEmpty()) {
            for (QStringView entry : compressed.split(QLatin1Char(';'))) {
                if (entry.trimmed().isEmpty())
                    continue;
                const QList<QStringView> parts = entry.split(QLatin1Char(','));
                int node = 0, row = 0, column = 0, layer = 0;
                if ((parts.size() != 3 && parts.size() != 4) || !ExchangeInt(parts[0], node) ||
                    !ExchangeInt(parts[1], row) || !ExchangeInt(parts[2], column) ||
                    (parts.size() == 4 && !ExchangeInt(parts[3], layer)) || node < 1 || row < 0 ||
                    column < 0 || layer != 0) {
                    findings.Problem(ExchangeTr("CustomModelCompressed holds \"%1\", not "
                                                "node,row,column")
                                         .arg(entry.left(40).toString()));
                    continue;
                }
                cells.push_back({node, column, row});
                width = std::max(width, column + 1);
                height = std::max(height, row + 1);
            }
        } else {
            const QList<QStringView> rows = QStringView(grid).split(QLatin1Char(';'));
            if (height == 0)
                height = int(rows.size());
            for (qsizetype row = 0; row < rows.size(); ++row) {
                const QList<QStringView> columns = rows[row].split(QLatin1Char(','));
                width = std::max(width, int(columns.size()));
                for (qsizetype column = 0; column < columns.size(); ++column) {
                    const QStringView cell = columns[column].trimmed();
                    if (cell.isEmpty())
                        continue;
                    int node = 0;
                    if (!ExchangeInt(cell, node) || node < 1) {
                        findings.Problem(ExchangeTr("the cell at column %1, row %2 holds \"%3\", "
                                                    "not a node number")
                                             .arg(column)
                                             .arg(row)
                                             .arg(cell.left(40).toString()));
                        continue;
                    }
                    cells.push_back({node, int(column), int(row)});
                }
            }
        }
        // The strings: their first nodes, in order.
        std::vector<int> starts;
        for (int s = 1; s <= strings; ++s) {
            int start = 0;
            const QString newer = QStringLiteral("NodeStart%1").arg(s);
            const QString older = QStringLiteral("String%1").arg(s);
            const QStringView text =
                attributes.hasAttribute(newer) ? attributes.value(newer) : attributes.value(older);
            if (strings == 1 && text.isEmpty()) {
                start = 1;
            } else if (!ExchangeInt(text, start) || start < 1 ||
                       (!starts.empty() && start <= starts.back())) {
                findings.Problem(ExchangeTr("string %1 has no first node above the one before "
                                            "(NodeStart%1)")
                                     .arg(s));
                return;
            }
            starts.push_back(start);
        }
        std::vector<int> groups(size_t(strings), -1);
        const QStringView groupText = attributes.value(QLatin1String(kGroupsAttribute));
        if (!groupText.isEmpty()) {
            const QList<QStringView> parts = groupText.split(QLatin1Char(','));
            QSet<int> seen;
            bool valid = parts.size() == strings;
            for (qsizetype i = 0; valid && i < parts.size(); ++i) {
                int g = 0;
                valid = ExchangeInt(parts[i], g) && g >= 1 && g <= kGroupCount && !seen.contains(g);
                seen.insert(g);
                groups[size_t(i)] = g - 1;
            }
            if (!valid) {
                findings.Problem(ExchangeTr("%1 does not give one group from 1 to 16 for each "
                                            "string")
                                     .arg(QLatin1String(kGroupsAttribute)));
                return;
            }
        }
        wiring.Width = width;
        wiring.Height = height;
        for (int s = 0; s < strings; ++s)
            wiring.Chains.push_back({groups[size_t(s)], {}});
        for (const TExchangePoint& cell : cells) {
            int s = strings - 1;
            while (s > 0 && cell.Point < starts[size_t(s)])
                --s;
            if (cell.Point < starts[size_t(s)])
                continue;
            wiring.Chains[size_t(s)].Points.push_back(
                {cell.Point - starts[size_t(s)] + 1, cell.Column, cell.Row});
        }
    }
};

} // namespace

const TExchangeFormat& XModelFormat()
{
    static const TXModelFormat format;
    return format;
}
