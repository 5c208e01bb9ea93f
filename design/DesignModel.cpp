// The wiring design and its cell operations.
#include "design/DesignModel.h"

#include <cstring>

bool GridSizeValid(int width, int height)
{
    // Both sides are bounded before they are multiplied, so the product is at most 512 x 512 and
    // cannot overflow. 512 x 4 gives 2048 and passes; 512 x 5 gives 2560 and fails.
    return width >= kMinGridSide && width <= kMaxGridSide && height >= kMinGridSide &&
           height <= kMaxGridSide && width * height <= kMaxCells;
}

bool StepValid(int step)
{
    return step >= kMinStep && step <= kMaxStep;
}

namespace {

constexpr long long kLastOutputColumn = 65535;

} // namespace

int MinSpace(int width)
{
    return -width;
}

// Width 40 gives 65496 / 15 = 4366 after truncation, so spacing 4326: the last column is then 15 x
// 4366 + 39 = 65529, and one more would reach 65544.
int MaxSpace(int width)
{
    // 15 x (width + space) <= 65536 - width
    return static_cast<int>((kLastOutputColumn + 1 - width) / (kGroupCount - 1)) - width;
}

bool SpaceValid(int width, int space)
{
    const long long pitch = static_cast<long long>(width) + space;
    return pitch >= 0 && (kGroupCount - 1) * pitch + width - 1 <= kLastOutputColumn;
}

void ApplySettingsLimits(TDesignHeader& header)
{
    // The grid is settled first because the spacing is checked against the final width.
    if (!GridSizeValid(header.Width, header.Height)) {
        header.Width = kDefaultWidth;
        header.Height = kDefaultHeight;
    }
    if (!SpaceValid(header.Width, header.Space))
        header.Space = 0;
    if (!StepValid(header.Step))
        header.Step = kDefaultStep;
}

int CellIndexAt(const TDesignHeader& header, int step, int x, int y)
{
    // Negative positions must go before the division: -1 / 8 truncates to 0 and would land in the
    // first column.
    if (step <= 0 || x < 0 || y < 0 || header.Width <= 0 || header.Height <= 0)
        return -1;
    const int column = x / step;
    const int row = y / step;
    if (column >= header.Width || row >= header.Height)
        return -1;
    const long long index = column + static_cast<long long>(row) * header.Width;
    return index < kMaxCells ? static_cast<int>(index) : -1;
}

uint16_t CellValueAt(const TGroupBlock& group, const TDesignHeader& header, int step, int x, int y)
{
    const int index = CellIndexAt(header, step, x, y);
    return index < 0 ? 0 : group.Cells[index];
}

void SetCellValue(TGroupBlock& group, const TDesignHeader& header, int step, int x, int y, int p)
{
    const int index = CellIndexAt(header, step, x, y);
    if (index < 0 || p < 0 || p > kMaxCells)
        return;
    if (p != 0) {
        // The grid's cells are indices 0 to Width x Height - 1 (checked by CellIndexAt).
        const long long cells = static_cast<long long>(header.Width) * header.Height;
        // The sweep may also empty the target cell when it already holds p, so the store has to
        // come after it.
        for (int i = 0; i < cells && i < kMaxCells; ++i) {
            if (group.Cells[i] == p)
                group.Cells[i] = 0;
        }
    }
    group.Cells[index] = static_cast<uint16_t>(p);
}

void ClearDesign(TDesignGroups& groups)
{
    std::memset(groups.data(), 0, sizeof(TGroupBlock) * groups.size());
}
