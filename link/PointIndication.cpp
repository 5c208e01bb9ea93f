#include "link/PointIndication.h"

TControllerPixel PointPixel(int32_t n, int32_t group, int32_t p08p16)
{
    const int32_t rows = p08p16 != 0 ? 16 : 8;
    // 64-bit intermediates: the box may hold any typed number.
    const int64_t index = int64_t(n) - 1;
    TControllerPixel pixel;
    pixel.X = int32_t(index / rows);
    pixel.Y = uint16_t(int64_t(group) * rows + index % rows);
    return pixel;
}

bool PointInRange(int32_t n)
{
    return n >= 1 && n <= 2048;
}
