// The view switches of the window kept from one run to the next, in the tool's section:
// 显示整屏 (ViewWholeScreen), 显示连线 and 显示全部组连线 (ViewWiring: 0 off, 1 the current
// group, 2 every group). Each is written when it is switched.
#pragma once

#include <QString>

class FMyRegistry;

struct TViewSwitches {
    bool WholeScreen = false;
    bool Wiring = false;
    bool WiringAll = false; // shown only with Wiring
};

TViewSwitches LoadViewSwitches(FMyRegistry& registry);
// The whole screen alone, or the wiring overlay alone; an empty text on success, otherwise the
// error that names the value.
QString SaveWholeScreenShown(FMyRegistry& registry, bool shown);
QString SaveWiringShown(FMyRegistry& registry, bool shown, bool allGroups);
