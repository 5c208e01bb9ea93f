// The chains of a design: each group's cells in point order, and what is wrong with them.
// Shared by the window's chain panel and wzdtool.
#pragma once

#include "design/DesignModel.h"

#include <QString>
#include <array>
#include <vector>

// One point of a chain: the point number and the cell index holding it.
struct TChainLink {
    int Point;
    int Cell;
};

// The chain of one group, as the output tables see it: every cell index 0 to 2047 holding a
// point number 1 to 2048.
struct TGroupChain {
    std::vector<TChainLink> Links; // by point number; a number held twice: lower cell first
    int Count = 0;                 // distinct point numbers held
    int Highest = 0;               // highest point number held, 0 when none
    int FirstCell = -1;            // cell of the lowest point number (the lower cell if shared)
    int LastCell = -1;             // cell of the highest point number (the lower cell if shared)
    bool Empty = true;             // all 2048 entries are 0 (the output tables' test)
    int AboveLimit = 0;            // cells holding a value above 2048
};

enum class TChainFindingKind {
    GroupAfterEmpty, // a non-empty group after an empty one: it gets no output tables
    MissingPoints,   // numbers below the group's highest (or its length) that no cell holds
    SharedPoint,     // a number held by two or more cells
    ValueAboveLimit, // a cell holding a value above 2048
    CellOutsideGrid, // a cell beyond the grid's Width x Height holding a value
};

struct TPointRange {
    int First;
    int Last;
};

struct TChainFinding {
    TChainFinding(TChainFindingKind kind, int group) : Kind(kind), Group(group) {}

    TChainFindingKind Kind;
    int Group;                        // 0 to 15
    int Point = 0;                    // the point number to select for it, 0 when there is none
    int Cell = -1;                    // ValueAboveLimit, CellOutsideGrid: the cell
    int Value = 0;                    // ValueAboveLimit, CellOutsideGrid: the cell's value;
                                      // GroupAfterEmpty: the first empty group before it
    std::vector<TPointRange> Missing; // MissingPoints, ascending
    std::vector<int> Cells;           // SharedPoint: the cells holding Point, ascending
};

struct TDesignChains {
    std::array<TGroupChain, kGroupCount> Groups;
    std::vector<TChainFinding> Findings; // group by group; within a group in the order of the
                                         // kinds, the per-cell findings by cell
    int GroupCount = 0;                  // leading non-empty groups: those that get output tables
};

TGroupChain GroupChain(const TGroupBlock& group);

// The number of points each group's chain is known to have (its LEDs), 0 where not given.
using TChainLengths = std::array<int, kGroupCount>;

// The chains and findings of all 16 groups; the header gives the grid size. With lengths, the
// numbers past a group's highest up to its length are missing too (the chain's last points).
TDesignChains DesignChains(const TDesignHeader& header, const TDesignGroups& groups,
                           const TChainLengths* lengths = nullptr);

// "3, 7-9, 12" for the given ranges.
QString RangesText(const std::vector<TPointRange>& ranges);

// One line in English, e.g. "Group 1: missing points 2-3" (wzdtool's wording).
QString FindingText(const TChainFinding& finding, const TDesignHeader& header);
