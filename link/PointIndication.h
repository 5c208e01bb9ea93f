// Live point indication: when the point number has settled, it is shown on the controller.
#pragma once

#include "design/PointSettle.h"

#include <cstdint>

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
