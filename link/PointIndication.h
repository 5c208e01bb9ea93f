// Live point indication: when the point number has settled, it is shown on the controller.
#pragma once

#include <QString>
#include <cstdint>

constexpr int kSettleTicks = 10;                 // quiet ticks before a changed number is shown
constexpr uint32_t kIndicationColour = 0xFFFFFF; // white, red in the low byte

struct TControllerPixel {
    int32_t X;
    uint16_t Y;
};

// Controller pixel of point number n in group g: 8 rows per group (P08) when p08p16 is 0,
// otherwise 16 (P16); the points of a group fill its rows column by column.
TControllerPixel PointPixel(int32_t n, int32_t group, int32_t p08p16);

// True for the point numbers that reach a pixel of the controller's frame (1 to 2048).
bool PointInRange(int32_t n);

// The settle counter and the text last shown, driven tick by tick by the display timer.
class TPointIndication {
public:
    QString FShownPoint; // the point-number text last shown; empty: show the next one anyway
    int32_t FIdleTicks = 0;

    // One timer tick with the point-number box's current text. True when that text must be
    // shown now; FShownPoint then already holds it.
    bool Tick(const QString& boxText);
    // The point number changed (by typing, the arrows or the program).
    void PointChanged() { FIdleTicks = 0; }
    // An advance by click: the next tick acts.
    void Advanced() { FIdleTicks = kSettleTicks; }
    // A load or a group change: the next settled number is shown even if it was the last one.
    void Restart() { FShownPoint.clear(); }
};
