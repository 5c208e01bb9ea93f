// Rendering of the grid view.
#include "design/GridView.h"

#include <QPainter>
#include <algorithm>

namespace {

// The disc of one cell, rasterised once per magnification: one span of pixels per row of the
// (step - 1) x (step - 1) box (a disc is convex).
struct TDiscMask {
    int Size = 0;
    int SpanStart[kMaxStep];
    int SpanEnd[kMaxStep]; // exclusive; equal to the start for an empty row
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
    for (int y = 0; y < size; ++y) {
        int start = size, end = 0;
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                start = std::min(start, x);
                end = x + 1;
            }
        }
        // The smallest box is a single pixel; a disc always covers its centre.
        if (y == size / 2) {
            start = std::min(start, size / 2);
            end = std::max(end, size / 2 + 1);
        }
        mask.SpanStart[y] = start < end ? start : 0;
        mask.SpanEnd[y] = start < end ? end : 0;
    }
    mask.Size = size;
    return mask;
}

// Direct access to a 32-bit image's pixels, taken once per redraw.
struct TCanvas {
    uchar* Bits;
    qsizetype BytesPerLine;
    int Width, Height;

    explicit TCanvas(QImage& image)
    {
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        Bits = image.bits();
        BytesPerLine = image.bytesPerLine();
        Width = image.width();
        Height = image.height();
    }

    void Disc(int left, int top, const TDiscMask& mask, QRgb colour)
    {
        for (int y = 0; y < mask.Size; ++y) {
            const int py = top + y;
            if (py < 0 || py >= Height)
                continue;
            const int x0 = std::max(left + mask.SpanStart[y], 0);
            const int x1 = std::min(left + mask.SpanEnd[y], Width);
            if (x0 < x1) {
                QRgb* line = reinterpret_cast<QRgb*>(Bits + py * BytesPerLine);
                std::fill(line + x0, line + x1, colour);
            }
        }
    }
};

QRgb DiscColour(const TGroupBlock& group, int index, int currentPoint)
{
    const uint16_t value = group.Cells[index];
    if (value == 0)
        return qRgb(0, 0, group.Shade[index]);
    return value == currentPoint ? kCurrentPointDisc : kOtherPointDisc;
}

} // namespace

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
    TCanvas canvas(image);
    canvas.Disc((x / step) * step + 1, (y / step) * step + 1, DiscMask(step),
                DiscColour(group, index, currentPoint));
}

void DrawGridCells(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                   int currentPoint)
{
    if (!StepValid(step) || image.isNull())
        return;
    TCanvas canvas(image);
    const TDiscMask& mask = DiscMask(step);
    // No cell lies beyond index 2047, whatever the header says.
    const int columns = std::min(header.Width, kMaxCells);
    const int rows = std::min(header.Height, kMaxCells);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const int index = CellIndexAt(header, step, c * step + 1, r * step + 1);
            if (index >= 0)
                canvas.Disc(c * step + 1, r * step + 1, mask,
                            DiscColour(group, index, currentPoint));
        }
    }
}

void DrawGridCellList(QImage& image, const TGroupBlock& group, const TDesignHeader& header,
                      int step, int currentPoint, const std::vector<int>& cells)
{
    if (!StepValid(step) || image.isNull() || header.Width <= 0 || header.Height <= 0)
        return;
    TCanvas canvas(image);
    const TDiscMask& mask = DiscMask(step);
    const long long gridCells = static_cast<long long>(header.Width) * header.Height;
    for (int index : cells) {
        if (index < 0 || index >= gridCells || index >= kMaxCells)
            continue;
        const int c = index % header.Width;
        const int r = index / header.Width;
        canvas.Disc(c * step + 1, r * step + 1, mask, DiscColour(group, index, currentPoint));
    }
}

void TGridRepaint::Invalidate()
{
    FAll = true;
    FCells.clear();
}

void TGridRepaint::CellsChanged(const int* cells, size_t count)
{
    if (!FAll)
        FCells.insert(FCells.end(), cells, cells + count);
}

void TGridRepaint::Drawn(int currentPoint)
{
    FAll = false;
    FCells.clear();
    FDrawnPoint = currentPoint;
}

int TGridRepaint::Redraw(QImage& image, const TGroupBlock& group, const TDesignHeader& header,
                         int step, int currentPoint)
{
    if (FAll) {
        DrawGridCells(image, group, header, step, currentPoint);
        Drawn(currentPoint);
        return header.Width * header.Height;
    }
    if (FDrawnPoint != currentPoint) {
        const long long gridCells = static_cast<long long>(header.Width) * header.Height;
        for (int k = 0; k < gridCells && k < kMaxCells; ++k) {
            const int value = group.Cells[k];
            if (value != 0 && (value == FDrawnPoint || value == currentPoint))
                FCells.push_back(k);
        }
    }
    DrawGridCellList(image, group, header, step, currentPoint, FCells);
    const int painted = static_cast<int>(FCells.size());
    Drawn(currentPoint);
    return painted;
}

void DrawGridDisc(QImage& image, int column, int row, int step, QRgb colour)
{
    if (!StepValid(step) || image.isNull())
        return;
    TCanvas canvas(image);
    canvas.Disc(column * step + 1, row * step + 1, DiscMask(step), colour);
}
