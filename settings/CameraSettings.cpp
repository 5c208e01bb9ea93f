// The camera wiring dialog's choices in the tool's section.
#include "settings/CameraSettings.h"

#include "settings/MyRegistry.h"

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Tessaline");
}

TCameraDialogSettings LoadCameraDialogSettings(FMyRegistry& registry)
{
    TCameraDialogSettings s;
    registry.OpenSection(kSection);
    s.Source = registry.ReadStr(QStringLiteral("CameraSource"), QString());
    s.Url = registry.ReadStr(QStringLiteral("CameraUrl"), QString()).trimmed();
    s.Folder = registry.ReadStr(QStringLiteral("CameraFolder"), QString());
    const QString groups = registry.ReadStr(QStringLiteral("CameraGroups"), s.Groups);
    if (groups == QLatin1String("all") || groups == QLatin1String("chosen"))
        s.Groups = groups;
    s.Chosen = unsigned(registry.ReadInt(QStringLiteral("CameraChosenGroups"), 0)) & 0xffffu;
    s.MaxPoints =
        std::clamp(registry.ReadInt(QStringLiteral("CameraMaxPoints"), s.MaxPoints), 1, 2048);
    registry.CloseSection();
    return s;
}

QString SaveCameraDialogSettings(FMyRegistry& registry, const TCameraDialogSettings& s)
{
    registry.OpenSection(kSection);
    registry.WriteStr(QStringLiteral("CameraSource"), s.Source);
    registry.WriteStr(QStringLiteral("CameraUrl"), s.Url);
    registry.WriteStr(QStringLiteral("CameraFolder"), s.Folder);
    registry.WriteStr(QStringLiteral("CameraGroups"), s.Groups);
    registry.WriteInt(QStringLiteral("CameraChosenGroups"), int32_t(s.Chosen));
    registry.WriteInt(QStringLiteral("CameraMaxPoints"), s.MaxPoints);
    const QString error = registry.WriteError();
    registry.CloseSection();
    return error;
}
