// The wiring design: 16 output groups of cells and output tables, and the design header.
// The records are laid out byte for byte as the design file stores them.
#pragma once

#include <array>
#include <cstdint>

constexpr int kGroupCount = 16;
constexpr int kMaxCells = 2048; // cells of one group, and points of one chain
constexpr int kMinGridSide = 4;
constexpr int kMaxGridSide = 512;
constexpr int kMinStep = 2;
constexpr int kMaxStep = 16;
constexpr int kCurrentVersion = 200;

// Defaults for the grid settings (also what New sets).
constexpr int kDefaultWidth = 40;
constexpr int kDefaultHeight = 40;
constexpr int kDefaultStep = 8;

#pragma pack(push, 1)
struct TGroupBlock {
    uint16_t Cells[kMaxCells]; // point number per cell index, 0 = none
    uint8_t Shade[kMaxCells];  // background level per cell index
    uint16_t OutX[kMaxCells];  // output column per point index
    uint16_t OutY[kMaxCells];  // output row per point index
};

struct TDesignHeader {
    int32_t Version;
    int32_t Width;
    int32_t Height;
    int32_t Space;
    int32_t P08P16;
    int32_t Step;
    int32_t WndWidth;
    int32_t WndHeight;
    int32_t GroupCount;
    int32_t MaxPoint;
    uint8_t Reserved[56];
};
#pragma pack(pop)

static_assert(sizeof(TGroupBlock) == 14336, "group block must match the file layout");
static_assert(sizeof(TDesignHeader) == 96, "header must match the file layout");

using TDesignGroups = std::array<TGroupBlock, kGroupCount>;

// Limits of the grid geometry.
//
// Grid size and magnification that come from outside (the settings, a design file) are never
// taken in when they break these limits:
//   - the settings fall back to the default of the value that breaks them
//     (grid 40 x 40, magnification 8): ApplySettingsLimits;
//   - a design file whose grid size breaks them is refused with an error, and the design in
//     memory stays as it was (the reader checks GridSizeValid).
// The cell operations below check every position anyway, so even a header that breaks the
// limits never reads or writes outside the current group's cells.
bool GridSizeValid(int width, int height);
bool StepValid(int step);

// The spacing rule. Group g's output columns run from g x (Width + Space) to
// g x (Width + Space) + Width - 1, and the tables store them on 16 bits; for every group 0 to 15
// they must stay within 0 to 65535, so that no column wraps:
//   Width + Space >= 0   and   15 x (Width + Space) + Width - 1 <= 65535.
// The settings fall back to spacing 0 when their spacing breaks it; the window refuses a design
// file that breaks it, the writer writes no such file, and wzdtool check reports it.
bool SpaceValid(int width, int space);
// The least and the greatest spacing the rule allows for width.
int MinSpace(int width);
int MaxSpace(int width);

void ApplySettingsLimits(TDesignHeader& header);

// Cell index of view position (x, y) at magnification step, or -1 when the position lies
// outside the grid (negative, beyond the last column or row, or a header outside the limits).
int CellIndexAt(const TDesignHeader& header, int step, int x, int y);

// Point number of the cell under (x, y); 0 for an empty cell or a position outside the grid.
uint16_t CellValueAt(const TGroupBlock& group, const TDesignHeader& header, int step, int x, int y);

// Stores point number p (0 clears) in the cell under (x, y). A non-zero p is first removed from
// every other cell of the grid in this group, so that exactly one cell holds it. Positions outside
// the grid and numbers outside 0 to 2048 leave the group untouched.
void SetCellValue(TGroupBlock& group, const TDesignHeader& header, int step, int x, int y, int p);

// Zeroes every array of all 16 groups; the header is left alone.
void ClearDesign(TDesignGroups& groups);
