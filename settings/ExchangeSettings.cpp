// The export and import choices in the tool's settings.
#include "settings/ExchangeSettings.h"

#include "settings/MyRegistry.h"

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Tessaline");

int Bounded(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

} // namespace

TExchangeChoices LoadExchangeChoices(FMyRegistry& registry)
{
    TExchangeChoices c;
    registry.OpenSection(kSection);
    c.ExportFormat = registry.ReadStr(QStringLiteral("ExchangeExportFormat"), c.ExportFormat);
    c.ImportFormat = registry.ReadStr(QStringLiteral("ExchangeImportFormat"), c.ImportFormat);
    c.AllGroups = registry.ReadInt(QStringLiteral("ExchangeAllGroups"), 1) == 1;
    c.Name = registry.ReadStr(QStringLiteral("ExchangeName"), QString());
    c.FilePerGroup = registry.ReadInt(QStringLiteral("ExchangeFilePerGroup"), 0) == 1;
    c.ModelPerGroup = registry.ReadInt(QStringLiteral("ExchangeModelPerGroup"), 0) == 1;
    c.StartChannel =
        Bounded(registry.ReadInt(QStringLiteral("ExchangeStartChannel"), 1), 1, 8388608, 1);
    c.ChannelsPerNode =
        Bounded(registry.ReadInt(QStringLiteral("ExchangeChannelsPerNode"), 3), 1, 4, 3);
    c.StartUniverse =
        Bounded(registry.ReadInt(QStringLiteral("ExchangeStartUniverse"), 1), 0, 63999, 1);
    c.ChannelsPerUniverse =
        Bounded(registry.ReadInt(QStringLiteral("ExchangeChannelsPerUniverse"), 510), 3, 512, 510);
    c.IntoDesign = registry.ReadInt(QStringLiteral("ExchangeIntoDesign"), 0) == 1;
    c.ExportFolder = registry.ReadStr(QStringLiteral("ExchangeExportFolder"), QString());
    c.ImportFolder = registry.ReadStr(QStringLiteral("ExchangeImportFolder"), QString());
    registry.CloseSection();
    return c;
}

QString SaveExchangeChoices(FMyRegistry& registry, const TExchangeChoices& c)
{
    registry.OpenSection(kSection);
    registry.WriteStr(QStringLiteral("ExchangeExportFormat"), c.ExportFormat);
    registry.WriteStr(QStringLiteral("ExchangeImportFormat"), c.ImportFormat);
    registry.WriteInt(QStringLiteral("ExchangeAllGroups"), c.AllGroups ? 1 : 0);
    registry.WriteStr(QStringLiteral("ExchangeName"), c.Name);
    registry.WriteInt(QStringLiteral("ExchangeFilePerGroup"), c.FilePerGroup ? 1 : 0);
    registry.WriteInt(QStringLiteral("ExchangeModelPerGroup"), c.ModelPerGroup ? 1 : 0);
    registry.WriteInt(QStringLiteral("ExchangeStartChannel"), c.StartChannel);
    registry.WriteInt(QStringLiteral("ExchangeChannelsPerNode"), c.ChannelsPerNode);
    registry.WriteInt(QStringLiteral("ExchangeStartUniverse"), c.StartUniverse);
    registry.WriteInt(QStringLiteral("ExchangeChannelsPerUniverse"), c.ChannelsPerUniverse);
    registry.WriteInt(QStringLiteral("ExchangeIntoDesign"), c.IntoDesign ? 1 : 0);
    registry.WriteStr(QStringLiteral("ExchangeExportFolder"), c.ExportFolder);
    registry.WriteStr(QStringLiteral("ExchangeImportFolder"), c.ImportFolder);
    const QString error = registry.WriteError();
    registry.CloseSection();
    return error;
}
