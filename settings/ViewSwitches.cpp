// The view switches kept between runs.
#include "settings/ViewSwitches.h"

#include "settings/MyRegistry.h"

namespace {

const QString kSection = QStringLiteral("Tessaline");
const QString kWholeScreen = QStringLiteral("ViewWholeScreen");
const QString kWiring = QStringLiteral("ViewWiring");

QString WriteOne(FMyRegistry& registry, const QString& name, int value)
{
    registry.OpenSection(kSection);
    registry.WriteInt(name, value);
    const QString error = registry.WriteError();
    registry.CloseSection();
    return error;
}

} // namespace

TViewSwitches LoadViewSwitches(FMyRegistry& registry)
{
    TViewSwitches switches;
    registry.OpenSection(kSection);
    switches.WholeScreen = registry.ReadInt(kWholeScreen, 0) == 1;
    const int wiring = registry.ReadInt(kWiring, 0);
    registry.CloseSection();
    switches.Wiring = wiring == 1 || wiring == 2;
    switches.WiringAll = wiring == 2;
    return switches;
}

QString SaveWholeScreenShown(FMyRegistry& registry, bool shown)
{
    return WriteOne(registry, kWholeScreen, shown ? 1 : 0);
}

QString SaveWiringShown(FMyRegistry& registry, bool shown, bool allGroups)
{
    return WriteOne(registry, kWiring, shown ? (allGroups ? 2 : 1) : 0);
}
