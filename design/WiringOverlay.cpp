// The wiring overlay.
#include "design/WiringOverlay.h"

#include "design/GridView.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Digits 0 to 9, 3 x 5 pixels, one row of three bits per line (high bit left).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kDigitWidth = 3;
constexpr int kDigitHeight = 5;
constexpr int kDashLength = 3; // pixels on, then as many off, along a gap's segment

struct TPixels {
    QRgb* Bits;
    qsizetype Stride; // in pixels
    int Width, Height;

    explicit TPixels(QImage& image)
    {
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        Bits = reinterpret_cast<QRgb*>(image.bits());
        Stride = image.bytesPerLine() / 4;
        Width = image.width();
        Height = image.height();
    }
    void Set(int x, int y, QRgb colour)
    {
        if (unsigned(x) < unsigned(Width) && unsigned(y) < unsigned(Height))
            Bits[y * Stride + x] = colour;
    }
    void Fill(int left, int top, int right, int bottom, QRgb colour) // inclusive, clipped
    {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, Width - 1);
        bottom = std::min(bottom, Height - 1);
        if (left > right)
            return;
        for (int y = top; y <= bottom; ++y)
            std::fill(Bits + y * Stride + left, Bits + y * Stride + right + 1, colour);
    }
};

// A line from (x0, y0) to (x1, y1), both ends included, thickness pixels across its main
// direction.
void Line(TPixels& pixels, int x0, int y0, int x1, int y1, int thickness, bool dashed, QRgb colour)
{
    const int half = thickness / 2;
    const int after = thickness - half; // rows (or columns) from -half to after - 1
    // Rows or columns of a solid line along an axis as spans (most segments join neighbours).
    if (!dashed && (y0 == y1 || x0 == x1)) {
        if (y0 == y1)
            pixels.Fill(std::min(x0, x1), y0 - half, std::max(x0, x1), y0 + after - 1, colour);
        else
            pixels.Fill(x0 - half, std::min(y0, y1), x0 + after - 1, std::max(y0, y1), colour);
        return;
    }
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool alongX = dx >= dy;
    const bool inside = std::min(x0, x1) - half >= 0 && std::min(y0, y1) - half >= 0 &&
                        std::max(x0, x1) + after <= pixels.Width &&
                        std::max(y0, y1) + after <= pixels.Height;
    const qsizetype across = alongX ? pixels.Stride : 1;
    int err = dx - dy;
    for (int i = 0;; ++i) {
        if (!dashed || (i / kDashLength) % 2 == 0) {
            if (inside) {
                QRgb* at = pixels.Bits + y0 * pixels.Stride + x0 - half * across;
                for (int t = 0; t < thickness; ++t, at += across)
                    *at = colour;
            } else {
                for (int t = -half; t < after; ++t) {
                    if (alongX)
                        pixels.Set(x0, y0 + t, colour);
                    else
                        pixels.Set(x0 + t, y0, colour);
                }
            }
        }
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Segments(TPixels& pixels, const TDesignHeader& header, int step, const TWiringChain& chain)
{
    const int thickness = OverlayLineWidth(step);
    const QRgb colour = ViewChainColour(chain.Group);
    const int half = step / 2;
    for (size_t i = 1; i < chain.Cells.size(); ++i) {
        const int a = chain.Cells[i - 1], b = chain.Cells[i];
        Line(pixels, WiringColumn(header, a, false) * step + half,
             WiringRow(header, a) * step + half, WiringColumn(header, b, false) * step + half,
             WiringRow(header, b) * step + half, thickness,
             chain.Points[i] != chain.Points[i - 1] + 1, colour);
    }
}

void Marks(QImage& image, const TDesignHeader& header, int step, const TWiringChain& chain)
{
    if (chain.Empty())
        return;
    const int first = chain.Cells.front(), last = chain.Cells.back();
    DrawGridDisc(image, WiringColumn(header, first, false), WiringRow(header, first), step,
                 kChainStartMark);
    if (chain.Cells.size() > 1)
        DrawGridDisc(image, WiringColumn(header, last, false), WiringRow(header, last), step,
                     kChainEndMark);
}

void Number(TPixels& pixels, int left, int top, int step, int number, int scale)
{
    char digits[8];
    int count = 0;
    do {
        digits[count++] = char(number % 10);
        number /= 10;
    } while (number > 0);
    const int width = (count * (kDigitWidth + 1) - 1) * scale;
    const int height = kDigitHeight * scale;
    // Centred in the disc's box, from (left, top) to (left + step - 2, top + step - 2).
    const int x = left + (step - 1 - width) / 2;
    const int y = top + (step - 1 - height) / 2;
    const int boxRight = left + step - 2, boxBottom = top + step - 2;
    pixels.Fill(std::max(x - 1, left), std::max(y - 1, top), std::min(x + width, boxRight),
                std::min(y + height, boxBottom), kOverlayNumberPlate);
    for (int d = 0; d < count; ++d) {
        const uint8_t* rows = kDigits[int(digits[count - 1 - d])];
        const int dx = x + d * (kDigitWidth + 1) * scale;
        for (int r = 0; r < kDigitHeight; ++r) {
            for (int c = 0; c < kDigitWidth; ++c) {
                if (rows[r] & (4 >> c))
                    pixels.Fill(dx + c * scale, y + r * scale, dx + (c + 1) * scale - 1,
                                y + (r + 1) * scale - 1, kOverlayNumber);
            }
        }
    }
}

} // namespace

int OverlayNumberWidth(int number)
{
    int count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count * (kDigitWidth + 1) - 1;
}

bool OverlayNumbersFit(int largest, int step)
{
    return OverlayNumberScale(largest, step) > 0;
}

int OverlayNumberScale(int largest, int step)
{
    // The digits and a plate row above and below them inside the disc's box of step - 1 pixels;
    // larger digits from 32 pixels a cell on.
    for (int scale = step >= 48 ? 3 : step >= 32 ? 2 : 1; scale > 0; --scale) {
        if (step - 1 >= kDigitHeight * scale + 2 && OverlayNumberWidth(largest) * scale <= step - 1)
            return scale;
    }
    return 0;
}

int OverlayLineWidth(int step)
{
    return step >= 32 ? 5 : step >= 10 ? 3 : 1;
}

void DrawWiringOverlay(QImage& image, const TDesignHeader& header, const TDesignGroups& groups,
                       int step, TWiringScope scope, int g, int currentPoint)
{
    if (image.isNull() || !ViewStepValid(step) || !GridSizeValid(header.Width, header.Height) ||
        g < 0 || g >= kGroupCount)
        return;
    // The given group last, so that it lies on top.
    std::vector<TWiringChain> chains;
    if (scope == TWiringScope::AllGroups) {
        for (int other = 0; other < kGroupCount; ++other) {
            if (other != g)
                chains.push_back(WiringChain(header, groups, other));
        }
    }
    chains.push_back(WiringChain(header, groups, g));

    TPixels pixels(image);
    for (const TWiringChain& chain : chains)
        Segments(pixels, header, step, chain);
    for (const TWiringChain& chain : chains)
        Marks(image, header, step, chain);
    const TWiringChain& numbered = chains.back();
    // The current point stays white, as in the grid view, also where a mark covers its cell.
    for (size_t i = 0; i < numbered.Cells.size(); ++i) {
        if (currentPoint > 0 && numbered.Points[i] == currentPoint) {
            DrawGridDisc(image, WiringColumn(header, numbered.Cells[i], false),
                         WiringRow(header, numbered.Cells[i]), step, kCurrentPointDisc);
            break;
        }
    }
    const int scale = numbered.Empty() ? 0 : OverlayNumberScale(numbered.Points.back(), step);
    if (scale > 0) {
        for (size_t i = 0; i < numbered.Cells.size(); ++i) {
            const int cell = numbered.Cells[i];
            Number(pixels, WiringColumn(header, cell, false) * step + 1,
                   WiringRow(header, cell) * step + 1, step, numbered.Points[i], scale);
        }
    }
}
