// The result of a camera run: per group, point to cell with a confidence and flags, and the
// points of the chain not found; applied to a design as one step of its history.
#pragma once

#include "camera/CameraDecoder.h"
#include "camera/CameraGeometry.h"
#include "camera/PatternPlan.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <utility>
#include <vector>

class TDesignDocument;

enum TPlacementFlag : unsigned {
    kPlacementUnsure = 1,    // weak or corrected bits, read at a seed only, or a low confidence
    kPlacementDuplicate = 2, // its code was seen in another place too (a reflection)
    kPlacementOffGrid = 4,   // far from its cell's centre
    kPlacementConflict = 8,  // another LED nearer the same cell keeps it; this one is not placed
    kPlacementOutside = 16,  // its cell lies outside the grid; not placed
    kPlacementIsolated = 32, // far from both neighbours of its chain that were found
};

struct TCameraPlacement {
    int Point = 0;
    int Column = -1; // the cell (with the offset), -1 while the offset is not known
    int Row = -1;
    QPointF Camera; // where the camera saw it
    double Confidence = 0;
    unsigned Flags = 0;
    bool Placed() const
    {
        return Column >= 0 && Row >= 0 && !(Flags & (kPlacementConflict | kPlacementOutside));
    }
    bool Sure() const { return Placed() && Flags == 0; }
};

struct TCameraGroupResult {
    int Group = 0;
    int ChainEnd = 0;                     // the last point found
    std::vector<TCameraPlacement> Points; // by point number
    std::vector<int> Unfound;             // points 1 to ChainEnd not found
};

// "This LED is cell column, row": a camera position (the LED nearest it) and its cell.
struct TCameraClick {
    QPointF Camera;
    int Column = 0;
    int Row = 0;
};

struct TCameraResult {
    int GridWidth = 0;
    int GridHeight = 0;
    std::vector<TCameraGroupResult> Groups;
    TLatticeFit Fit;
    bool OffsetKnown = false; // from the span of the LEDs or from the click
    QPoint Offset;            // cell = lattice cell + offset
    // How the lattice was turned to the grid (Fit holds it turned): 0 upright, 1 a half turn,
    // 2 and 3 quarter turns, 4 to 7 mirrored; -1 while only the click can tell.
    int Orientation = 0;
    QString Error; // why nothing could be placed
    int Found() const;
    int Sure() const;
};

// Fits the lattice to all spots of the run and places them on a grid of the given size. The
// offset comes from the click when given, else from LEDs that span the grid's full width and
// height; without either, the result holds the points but no cells. The camera is taken as
// upright unless the LEDs span the grid only turned a quarter (then the click is needed) or the
// click puts them outside the grid upright; the click then picks the turn or mirror that keeps
// them inside.
TCameraResult BuildCameraResult(const TPatternPlan& plan, const TDecodeResult& decoded,
                                int gridWidth, int gridHeight, const TCameraClick* click = nullptr);

// Applies the placed points (the unsure ones too when includeUnsure) to the document as one
// step of its history: each point takes its cell, and a cell the point held before is emptied,
// as a click does. The cells of the points in emptied (group, point), points the run did not
// place, are emptied in the same step. Refuses (false, with the reason in message) when the
// result does not fit the design; then nothing changes.
bool ApplyCameraResult(TDesignDocument& document, const TCameraResult& result, bool includeUnsure,
                       int currentPoint, QString* message,
                       const std::vector<std::pair<int, int>>* emptied = nullptr);

// The cells (column, row) of group that ApplyCameraResult places with includeUnsure.
std::vector<QPoint> CameraPlacedCells(const TCameraResult& result, int group, bool includeUnsure);

// The camera's picture warped onto the grid: cellPixels square pixels a cell, each cell showing
// the part of the picture where its LED is (its centre at the LED), bilinear, black outside the
// picture. Null when the result has no fit or no offset.
QImage RectifyCameraPicture(const QImage& picture, const TCameraResult& result, int cellPixels);
