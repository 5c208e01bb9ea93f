// The settle of the live indication: when the point number has been quiet for a few ticks of the
// display timer, it is due to be shown on the controller. Part of the wiring session's state.
#pragma once

#include <QString>
#include <cstdint>

constexpr int kSettleTicks = 10; // quiet ticks before a changed number is shown

// The settle counter and the text last shown, driven tick by tick by the display timer.
class TPointIndication {
public:
    QString FShownPoint; // the point-number text last shown; empty: show the next one anyway
    int32_t FIdleTicks = 0;

    // One timer tick with the point-number box's current text. True when that text must be
    // shown now; FShownPoint then already holds it.
    bool Tick(const QString& boxText)
    {
        ++FIdleTicks;
        if (FIdleTicks <= kSettleTicks)
            return false;
        FIdleTicks = 0;
        if (boxText == FShownPoint)
            return false;
        FShownPoint = boxText;
        return true;
    }
    // The point number changed (by typing, the arrows or the program).
    void PointChanged() { FIdleTicks = 0; }
    // An advance by click: the next tick acts.
    void Advanced() { FIdleTicks = kSettleTicks; }
    // A load or a group change: the next settled number is shown even if it was the last one.
    void Restart() { FShownPoint.clear(); }
};
