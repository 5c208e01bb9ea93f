// What the wiring views share: a group's chain as they draw it, and the colours that tell the
// groups and the chain's ends apart.
#pragma once

#include "design/DesignModel.h"

#include <QRgb>
#include <vector>

// The chain of one group in point order: the cells the views can place, one per point number.
struct TWiringChain {
    int Group = 0;                // 0 to 15
    std::vector<uint16_t> Points; // point numbers, ascending
    std::vector<int> Cells;       // cell index of each point, inside the grid
    bool Empty() const { return Points.empty(); }
};

// Chain of group g (0 to 15) for drawing, from its GroupChain: each point number at its cell (the
// lower cell for a number held twice, as in the output tables). Cells outside the Width x Height
// grid are left out, as they have no place on it.
TWiringChain WiringChain(const TDesignHeader& header, const TDesignGroups& groups, int g);

// Column and row of a cell; the column counted from the right in a rear view.
inline int WiringColumn(const TDesignHeader& header, int cell, bool rear)
{
    const int column = cell % header.Width;
    return rear ? header.Width - 1 - column : column;
}
inline int WiringRow(const TDesignHeader& header, int cell)
{
    return cell / header.Width;
}

// Marks of a chain's first and last cell.
constexpr QRgb kChainStartMark = 0xFF00D000; // green
constexpr QRgb kChainEndMark = 0xFF2878FF;   // blue, lighter than any background level

// Colour of group g's chain on the dark grid view: its GroupColour (none is red, white or a mark's
// colour, so that the chains stand out from the discs).
QRgb ViewChainColour(int g);
// Colour of group g's chain on paper: its PaperGroupColour.
QRgb PaperChainColour(int g);
