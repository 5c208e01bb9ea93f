// Rendering of the grid view.
#include "design/GridView.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace {

// The disc of one cell as a mask of (step - 1) x (step - 1) pixels, rasterised once per size.
struct TDiscMask {
    int Size = 0;
    std::vector<uint8_t> Bits;
};

const TDiscMask& DiscMask(int step)
{
    static thread_local TDiscMask masks[kMaxStep + 1];
    TDiscMask& mask = masks[step];
    if (mask.Size == step - 1)
        return mask;
    const int size = step - 1;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRect(0, 0, size - 1, size - 1));
    }
    mask.Bits.assign(size_t(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            mask.Bits[size_t(y) * size + x] = qAlpha(image.pixel(x, y)) != 0;
    }
    // The smallest box is a single pixel; a disc always covers its centre.
    mask.Bits[size_t(size / 2) * size + size / 2] = 1;
    mask.Size = size;
    return mask;
}

void FillMasked(QImage& image, int left, int top, const TDiscMask& mask, QRgb colour)
{
    for (int y = 0; y < mask.Size; ++y) {
        const int py = top + y;
        if (py < 0 || py >= image.height())
            continue;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        const uint8_t* bits = &mask.Bits[size_t(y) * mask.Size];
        for (int x = 0; x < mask.Size; ++x) {
            const int px = left + x;
            if (bits[x] && px >= 0 && px < image.width())
                line[px] = colour;
        }
    }
}

}  // namespace

void DrawGridBackground(QImage& image, int width, int height, int step)
{
    const int w = width * step;
    const int h = height * step;
    if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB32)
        image = QImage(w, h, QImage::Format_RGB32);
    image.fill(kViewBackground);
    for (int i = 1; i < width; ++i) {
        const QRgb colour = i % 8 == 0 ? kGridLineEighth : kGridLine;
        const int x = i * step;
        for (int y = 0; y < h; ++y)
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
    }
    for (int i = 1; i < height; ++i) {
        const QRgb colour = i % 8 == 0 ? kGridLineEighth : kGridLine;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(i * step));
        std::fill(line, line + w, colour);
    }
}

void DrawGridCell(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                  int currentPoint, int x, int y)
{
    if (!StepValid(step) || image.isNull())
        return;
    const int index = CellIndexAt(header, step, x, y);
    if (index < 0)
        return;
    const uint16_t value = group.Cells[index];
    QRgb colour;
    if (value == 0)
        colour = qRgb(0, 0, group.Shade[index]);
    else if (value == currentPoint)
        colour = kCurrentPointDisc;
    else
        colour = kOtherPointDisc;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    FillMasked(image, (x / step) * step + 1, (y / step) * step + 1, DiscMask(step), colour);
}

void DrawGridCells(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                   int currentPoint)
{
    if (!StepValid(step))
        return;
    // No cell lies beyond index 2047, whatever the header says.
    const int columns = std::min(header.Width, kMaxCells);
    const int rows = std::min(header.Height, kMaxCells);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            DrawGridCell(image, group, header, step, currentPoint, c * step + 1, r * step + 1);
    }
}
