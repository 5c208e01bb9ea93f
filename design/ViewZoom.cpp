// The grid view's zoom.
#include "design/ViewZoom.h"

#include "design/DesignModel.h"
#include "design/GridView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLadder[] = {2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64};

} // namespace

int ZoomStepIn(int step)
{
    for (int rung : kLadder) {
        if (rung > step)
            return rung;
    }
    return std::clamp(step, kMinStep, kMaxViewStep);
}

int ZoomStepOut(int step)
{
    for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it) {
        if (*it < step)
            return *it;
    }
    return std::clamp(step, kMinStep, kMaxViewStep);
}

int FitStep(int width, int height, QSize room)
{
    if (width <= 0 || height <= 0)
        return kMinStep;
    const int step = std::min(room.width() / width, room.height() / height);
    return std::clamp(step, kMinStep, kMaxViewStep);
}

QPointF ZoomedPosition(QPointF at, int from, int to)
{
    if (from <= 0)
        return at;
    return at * double(to) / double(from);
}

int ZoomedScroll(int offset, int pointer, int margin, int from, int to)
{
    // The pointer's position on the view before, the same point after, and the offset that
    // puts it under the pointer again.
    const double on = offset + pointer - margin;
    const double after = ZoomedPosition(QPointF(on, 0), from, to).x();
    return std::max(0, int(std::lround(after + margin - pointer)));
}
