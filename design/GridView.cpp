// Rendering of the grid view.
#include "design/GridView.h"

#include "design/GroupColours.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The disc of one cell, rasterised once per magnification: one span of pixels per row of the
// (step - 1) x (step - 1) box (a disc is convex).
struct TDiscMask {
    // Zero marks a mask not built yet; a valid step is at least 2, so its size is never 0.
    int Size = 0;
    int SpanStart[kMaxViewStep];
    int SpanEnd[kMaxViewStep]; // exclusive; equal to the start for an empty row
};

// Returns the mask for step, building it on the first call in each thread. The step indexes the
// table unchecked, so callers must pass it through ViewStepValid first.
const TDiscMask& DiscMask(int step)
{
    static thread_local TDiscMask masks[kMaxViewStep + 1];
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
        // The one-pixel outline adds a pixel to the rectangle's extent, hence size - 1: at step 8
        // the box is 7 pixels and the rectangle is 6.
        painter.drawEllipse(QRect(0, 0, size - 1, size - 1));
    }
    for (int y = 0; y < size; ++y) {
        // Start beyond end stands for a row without pixels; if no pixel is found the row is stored
        // as 0 to 0, which Disc skips.
        int start = size, end = 0;
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                start = std::min(start, x);
                end = x + 1;
            }
        }
        // The smallest box is a single pixel; a disc always covers its centre.
        if (y == size / 2) {
            // At step 2 the rectangle has no extent, so the middle row is forced to hold its
            // centre pixel and the span becomes 0 to 1.
            start = std::min(start, size / 2);
            end = std::max(end, size / 2 + 1);
        }
        mask.SpanStart[y] = start < end ? start : 0;
        mask.SpanEnd[y] = start < end ? end : 0;
    }
    mask.Size = size;
    return mask;
}

QRgb DiscColour(const TGroupBlock& group, int index, int currentPoint)
{
    // Emptiness is tested before the current point, so a current point of 0 never highlights empty
    // cells. Their background level is shown as the blue channel.
    const uint16_t value = group.Cells[index];
    if (value == 0)
        return qRgb(0, 0, group.Shade[index]);
    return value == currentPoint ? kCurrentPointDisc : kOtherPointDisc;
}

// Direct access to a 32-bit image's pixels, taken once per redraw.
struct TCanvas {
    uchar* Bits;
    qsizetype BytesPerLine;
    int Width, Height;

    explicit TCanvas(QImage& image)
    {
        // Pixels are written as 32-bit values, so another format is converted first. This replaces
        // the caller's image and must precede taking the pointer.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        // The non-const bits() detaches a shared image, so drawing does not reach other copies.
        // The pointer holds only while the image keeps this buffer.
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
            // Each span is clipped to the image: with left -3 and a span of 2 to 5, x0 is 0 and x1
            // is 2, so pixels 0 and 1 are painted.
            const int x0 = std::max(left + mask.SpanStart[y], 0);
            const int x1 = std::min(left + mask.SpanEnd[y], Width);
            if (x0 < x1) {
                QRgb* line = reinterpret_cast<QRgb*>(Bits + py * BytesPerLine);
                std::fill(line + x0, line + x1, colour);
            }
        }
    }

    // The size x size box from (left, top), copied from under.
    void Restore(int left, int top, int size, const QImage& under)
    {
        // Source and target use the same coordinates, so the box is clipped to both images. The
        // picture below must have 32 bits per pixel, because its rows are read as QRgb.
        const int x0 = std::max(left, 0);
        const int x1 = std::min({left + size, Width, under.width()});
        if (x0 >= x1)
            return;
        const int y1 = std::min({top + size, Height, under.height()});
        for (int py = std::max(top, 0); py < y1; ++py) {
            const QRgb* from = reinterpret_cast<const QRgb*>(under.constScanLine(py));
            QRgb* line = reinterpret_cast<QRgb*>(Bits + py * BytesPerLine);
            std::copy(from + x0, from + x1, line + x0);
        }
    }

    // The cell's disc as the look wants it: an empty cell shows the picture below it or a faint
    // disc of another group instead of its level.
    void Cell(int column, int row, int step, const TDiscMask& mask, const TGroupBlock& group,
              int index, int currentPoint, const TGridLook& look)
    {
        // The extra pixel leaves the grid line uncovered: at step 8, column 2 covers pixels 17 to
        // 23, between the lines at 16 and 24.
        const int left = column * step + 1, top = row * step + 1;
        if (group.Cells[index] == 0 && (look.Under || look.Faint)) {
            // The whole box is restored first, which wipes a disc drawn earlier; a faint disc then
            // goes on top. With a picture and no other group, the picture alone remains.
            if (look.Under)
                Restore(left, top, step - 1, *look.Under);
            const int other = look.Faint ? look.Faint[index] : -1;
            if (other >= 0)
                Disc(left, top, mask, FaintGroupColour(other));
            else if (!look.Under)
                Disc(left, top, mask, qRgb(0, 0, group.Shade[index]));
            return;
        }
        // No restore is needed here: every disc at this step uses the same mask, so the new one
        // covers exactly the pixels of the old one.
        Disc(left, top, mask, DiscColour(group, index, currentPoint));
    }
};

} // namespace

bool ViewStepValid(int step)
{
    return step >= kMinStep && step <= kMaxViewStep;
}

std::array<int8_t, kMaxCells> FaintGroupCells(const TDesignHeader& header,
                                              const TDesignGroups& groups, int current)
{
    std::array<int8_t, kMaxCells> result;
    result.fill(-1);
    // A valid grid has at most 2048 cells, which keeps the loops below inside both the result and
    // the groups' arrays.
    if (!GridSizeValid(header.Width, header.Height))
        return result;
    const int cells = header.Width * header.Height;
    // Groups are visited from the highest down and later writes win, so the lowest group shows: a
    // cell used by groups 5 and 2 ends as 2. Cells used by no other group stay -1.
    for (int g = kGroupCount - 1; g >= 0; --g) {
        if (g == current)
            continue;
        const uint16_t* values = groups[size_t(g)].Cells;
        for (int i = 0; i < cells; ++i) {
            if (values[i] != 0)
                result[size_t(i)] = int8_t(g);
        }
    }
    return result;
}

void DrawGridBackground(QImage& image, int width, int height, int step, const QImage* picture,
                        double opacity)
{
    const int w = width * step;
    const int h = height * step;
    // An image that already has the right size and format keeps its buffer and is only refilled.
    if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB32)
        image = QImage(w, h, QImage::Format_RGB32);
    image.fill(kViewBackground);
    if (picture && !picture->isNull() && opacity > 0 && w > 0 && h > 0) {
        QImage scaled;
        const QImage* shown = picture;
        // A picture of the exact size with 32 bits per pixel is read directly, which spares the
        // smooth scaling on each redraw.
        if (picture->size() != image.size() || picture->depth() != 32) {
            scaled = picture->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
            shown = &scaled;
        }
        // Over black: every channel times the opacity (0 to 256).
        const uint32_t a = uint32_t(std::lround(std::min(opacity, 1.0) * 256));
        for (int y = 0; y < h; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(shown->constScanLine(y));
            QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t p = from[x];
                // Red and blue are multiplied together: a channel's product is at most 255 x 256 =
                // 65280, so blue cannot carry into red. Green is shifted down first, so its
                // product already lies in its own byte. A channel of 200 at factor 128 becomes
                // 100.
                to[x] = 0xFF000000u | ((((p & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) |
                        ((((p >> 8) & 0xFFu) * a) & 0xFF00u);
            }
        }
    }
    // Lines start at 1, so the left and top edges get none. Every eighth line has its own colour.
    for (int i = 1; i < width; ++i) {
        const QRgb colour = i % 8 == 0 ? kGridLineEighth : kGridLine;
        const int x = i * step;
        for (int y = 0; y < h; ++y)
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
    }
    for (int i = 1; i < height; ++i) {
        const QRgb colour = i % 8 == 0 ? kGridLineEighth : kGridLine;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(i * step));
        // Rows are drawn after columns, so the horizontal line's colour holds where two lines
        // cross.
        std::fill(line, line + w, colour);
    }
}

void CopyGridLayer(QImage& image, const QImage& layer)
{
    // Equal pixel pointers mean the two images share one buffer. A deep copy separates them, so
    // that cells drawn on the image later do not mark the layer. Otherwise the rows are copied
    // into the existing buffer.
    if (image.size() != layer.size() || image.format() != layer.format() ||
        image.constBits() == layer.constBits()) {
        image = layer.copy();
        return;
    }
    // Four bytes per pixel: the layer must be in a 32-bit format, as DrawGridBackground produces.
    const qsizetype bytes = qsizetype(layer.width()) * 4;
    for (int y = 0; y < layer.height(); ++y)
        std::memcpy(image.scanLine(y), layer.constScanLine(y), size_t(bytes));
}

QImage ScaledGridPicture(const QImage& picture, int width, int height, int step)
{
    if (picture.isNull() || width <= 0 || height <= 0 || step <= 0)
        return QImage();
    // The result has the size and depth that DrawGridBackground accepts without scaling again, so
    // one scaled picture can serve many redraws.
    return picture
        .scaled(width * step, height * step, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

void DrawGridCell(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                  int currentPoint, int x, int y, const TGridLook& look)
{
    if (!ViewStepValid(step) || image.isNull())
        return;
    const int index = CellIndexAt(header, step, x, y);
    if (index < 0)
        return;
    TCanvas canvas(image);
    // CellIndexAt has already refused negative positions, so these divisions give the same column
    // and row as the index.
    canvas.Cell(x / step, y / step, step, DiscMask(step), group, index, currentPoint, look);
}

void DrawGridCells(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                   int currentPoint, const TGridLook& look)
{
    if (!ViewStepValid(step) || image.isNull())
        return;
    TCanvas canvas(image);
    const TDiscMask& mask = DiscMask(step);
    // No cell lies beyond index 2047, whatever the header says.
    const int columns = std::min(header.Width, kMaxCells);
    const int rows = std::min(header.Height, kMaxCells);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            // The position one pixel into the cell maps back to column c and row r, since a step
            // is at least 2. Cells past the index limit come back as -1 and are skipped.
            const int index = CellIndexAt(header, step, c * step + 1, r * step + 1);
            if (index >= 0)
                canvas.Cell(c, r, step, mask, group, index, currentPoint, look);
        }
    }
}

void DrawGridCellList(QImage& image, const TGroupBlock& group, const TDesignHeader& header,
                      int step, int currentPoint, const std::vector<int>& cells,
                      const TGridLook& look)
{
    if (!ViewStepValid(step) || image.isNull() || header.Width <= 0 || header.Height <= 0)
        return;
    TCanvas canvas(image);
    const TDiscMask& mask = DiscMask(step);
    const long long gridCells = static_cast<long long>(header.Width) * header.Height;
    for (int index : cells) {
        if (index < 0 || index >= gridCells || index >= kMaxCells)
            continue;
        // This reverses the index formula: at width 40, index 42 is column 2, row 1.
        canvas.Cell(index % header.Width, index / header.Width, step, mask, group, index,
                    currentPoint, look);
    }
}

void TGridRepaint::Invalidate()
{
    // A full repaint covers every listed cell, so the list is dropped.
    FAll = true;
    FCells.clear();
}

void TGridRepaint::CellsChanged(const int* cells, size_t count)
{
    // While a full repaint is pending the cells need not be recorded. Duplicates are kept; they
    // only cause a cell to be painted again.
    if (!FAll)
        FCells.insert(FCells.end(), cells, cells + count);
}

void TGridRepaint::Drawn(int currentPoint)
{
    FAll = false;
    FCells.clear();
    // Remembers which point the image now highlights, so that the next Redraw can tell whether the
    // highlight moved.
    FDrawnPoint = currentPoint;
}

// Paints everything after Invalidate, otherwise only the recorded cells and those whose highlight
// changed, and returns the number painted. Only the current point is compared with the last
// drawing: a change of group, step or look must be announced through Invalidate.
int TGridRepaint::Redraw(QImage& image, const TGroupBlock& group, const TDesignHeader& header,
                         int step, int currentPoint, const TGridLook& look)
{
    if (FAll) {
        DrawGridCells(image, group, header, step, currentPoint, look);
        Drawn(currentPoint);
        return header.Width * header.Height;
    }
    // Moving from point 5 to point 6 changes the colour of the cells holding either number though
    // their contents are the same, so both join the list. Empty cells are excluded because a point
    // of 0 would otherwise match them all.
    if (FDrawnPoint != currentPoint) {
        const long long gridCells = static_cast<long long>(header.Width) * header.Height;
        for (int k = 0; k < gridCells && k < kMaxCells; ++k) {
            const int value = group.Cells[k];
            if (value != 0 && (value == FDrawnPoint || value == currentPoint))
                FCells.push_back(k);
        }
    }
    DrawGridCellList(image, group, header, step, currentPoint, FCells, look);
    // The count is taken before Drawn empties the list; a cell listed twice counts twice.
    const int painted = static_cast<int>(FCells.size());
    Drawn(currentPoint);
    return painted;
}

void DrawGridDisc(QImage& image, int column, int row, int step, QRgb colour)
{
    if (!ViewStepValid(step) || image.isNull())
        return;
    TCanvas canvas(image);
    // The disc is painted whatever the cell holds, and the position is not checked against a grid;
    // parts outside the image are clipped by Disc.
    canvas.Disc(column * step + 1, row * step + 1, DiscMask(step), colour);
}
