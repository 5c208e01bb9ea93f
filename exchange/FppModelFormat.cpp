// Pixel overlay model JSON as show players read it: {"models":[...]}, each a channel model with
// the custom orientation, its grid in "data" as a custom model writes it (rows by ';', columns by
// ',', 1-based nodes), its 1-based start channel, channel count and channels per node. The
// player lays the model out from "data" alone; StringCount and StrandsPerString stay 1.
#include "exchange/Exchange.h"
#include "exchange/ExchangeFormats.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString DataText(const std::vector<int>& leds, int width, int height)
{
    QString text;
    for (int row = 0; row < height; ++row) {
        if (row)
            text += QLatin1Char(';');
        for (int column = 0; column < width; ++column) {
            if (column)
                text += QLatin1Char(',');
            const int led = leds[size_t(column + row * width)];
            if (led >= 0)
                text += QString::number(led + 1);
        }
    }
    return text;
}

class TFppModelFormat : public TExchangeFormat {
public:
    QString Name() const override { return QStringLiteral("fpp-model"); }
    QString Title() const override
    {
        return QStringLiteral("像素叠加模型 JSON (model-overlays.json)");
    }
    QString Suffix() const override { return QStringLiteral("json"); }
    QString Note() const override
    {
        return QStringLiteral("放映软件的像素叠加模型 (Pixel Overlay Models) 以此文件为准: 起始通道"
                              "和每节点通道数须与控制器的输出一致; 文件会替换软件中全部叠加模型, "
                              "导入前请先备份.");
    }
    unsigned Options() const override
    {
        return kOptionName | kOptionModelPerGroup | kOptionChannels;
    }
    bool CanWrite() const override { return true; }

    QString Write(const TDesignHeader& header, const TDesignGroups& groups,
                  const TExchangeOptions& options, QIODevice& device) const override
    {
        if (options.ChannelsPerNode < 1 || options.ChannelsPerNode > 4)
            return ExchangeTr("a node takes 1 to 4 channels, not %1").arg(options.ChannelsPerNode);
        if (options.StartChannel < 1 || options.StartChannel > 8388608)
            return ExchangeTr("the start channel %1 is outside 1 to 8388608")
                .arg(options.StartChannel);
        std::vector<TExportChain> chains = ExportChains(header, groups, options);
        if (chains.empty())
            return ExchangeTr("no group holds a point");
        // The player's names are words: no blanks.
        QString name = ExportName(options.Name);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        // One model for all, or one model per group in the one list.
        std::vector<std::vector<TExportChain>> models;
        if (options.ModelPerGroup) {
            for (TExportChain& chain : chains) {
                chain.Offset = 0;
                models.push_back({chain});
            }
        } else {
            models.push_back(chains);
        }
        QJsonArray list;
        qint64 channel = options.StartChannel;
        for (const std::vector<TExportChain>& model : models) {
            QString error;
            const std::vector<int> leds = LedGrid(header, model, error);
            if (!error.isEmpty())
                return error;
            const qint64 nodes = qint64(model.back().Offset) + model.back().Length;
            QJsonObject object;
            object.insert(QStringLiteral("Name"),
                          models.size() == 1
                              ? name
                              : QStringLiteral("%1_%2").arg(name).arg(model.front().Group + 1));
            object.insert(QStringLiteral("Type"), QStringLiteral("Channel"));
            object.insert(QStringLiteral("StartChannel"), channel);
            object.insert(QStringLiteral("ChannelCount"), nodes * options.ChannelsPerNode);
            object.insert(QStringLiteral("ChannelCountPerNode"), options.ChannelsPerNode);
            object.insert(QStringLiteral("Orientation"), QStringLiteral("custom"));
            object.insert(QStringLiteral("StartCorner"), QStringLiteral("TL"));
            object.insert(QStringLiteral("StringCount"), 1);
            object.insert(QStringLiteral("StrandsPerString"), 1);
            object.insert(QStringLiteral("data"), DataText(leds, header.Width, header.Height));
            list.append(object);
            channel += nodes * options.ChannelsPerNode;
        }
        const QByteArray out = QJsonDocument(QJsonObject{{QStringLiteral("models"), list}})
                                   .toJson(QJsonDocument::Indented);
        if (device.write(out) != out.size())
            return device.errorString();
        return {};
    }
};

} // namespace

const TExchangeFormat& FppModelFormat()
{
    static const TFppModelFormat format;
    return format;
}
