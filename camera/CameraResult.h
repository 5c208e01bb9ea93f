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
    kPlacementHeld = 64,     // another group holds its cell in the design; not placed
    kPlacementWired = 128,   // the design has this point wired in another cell
    kPlacementFit = 256,     // the lattice does not fit the LEDs well enough to be sure
    kPlacementClick = 512,   // its cell rests on one click that nothing else confirms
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
        return Column >= 0 && Row >= 0 &&
               !(Flags & (kPlacementConflict | kPlacementOutside | kPlacementHeld));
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

// What the design and the technician tell the run beyond the picture: the clicks, whether the
// source mirrors its picture, and the design's cells (per group, point number per cell index;
// empty: no design to check against).
struct TCameraContext {
    std::vector<TCameraClick> Clicks;
    bool Mirrored = false;
    std::vector<std::vector<int>> Cells;
};

// The design's cells of every group, for the checks.
TCameraContext CameraContextOf(const TDesignDocument& document);

// One way the lattice may lie on the grid (an orientation and an offset) and what the checks
// found for it.
struct TCameraCandidate {
    int Orientation = 0;
    QPoint Offset;
    int Outside = 0;       // LEDs read cleanly that it puts outside the grid
    int Held = 0;          // LEDs it puts on cells other groups hold
    int WiredAgree = 0;    // wired points of the run's groups it puts in their cells
    int WiredDisagree = 0; // and in other cells
};

// The LED a click was taken for.
struct TCameraClickTaken {
    int Group = -1;
    int Point = 0;
    QPointF Camera; // the LED's place in the picture
    int Column = 0; // the cell the click gives it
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
    // The candidates the picture and the checks admit; more than one: the run asks a click
    // (ClicksNeeded more than the clicks given).
    std::vector<TCameraCandidate> Candidates;
    int ClicksNeeded = 0;
    QString ClickError; // why the last click was refused (then nothing is placed)
    std::vector<TCameraClickTaken> Taken;
    QString FitDoubt; // why the fit is in doubt (every LED then flagged)
    // The offset and orientation rest on one click alone (no span, wired points or second click
    // agree): every LED is flagged kPlacementClick and a second click is asked.
    bool ClickUnconfirmed = false;
    // Where a second click is asked: found LEDs read cleanly, farthest from the first click first.
    std::vector<TCameraClickTaken> Suggested;
    int Found() const;
    int Sure() const;
};

// Fits the lattice to all spots of the run (its axes checked against the chains' steps) and
// places them on a grid of the given size. Each way the lattice may lie (the four turns, or the
// four mirrored ones where the source mirrors) takes its offset from the clicks, else from the
// design's wired points of the run's groups, else from LEDs that span the grid; it is admitted
// when it keeps the LEDs inside the grid, off other groups' cells and on the wired points. One
// admitted way is taken; with more, the run asks a click (or a second one) and places nothing.
// A click must land within half a pitch of a found LED read cleanly on the lattice, else it is
// refused (ClickError). The offset one click gives is only taken as sure when the LEDs' span or
// the wired points confirm it on both axes, or a second click on another LED agrees; clicks that
// disagree are refused.
TCameraResult BuildCameraResult(const TPatternPlan& plan, const TDecodeResult& decoded,
                                int gridWidth, int gridHeight, const TCameraClick* click = nullptr);
TCameraResult BuildCameraResult(const TPatternPlan& plan, const TDecodeResult& decoded,
                                int gridWidth, int gridHeight, const TCameraContext& context);

// The LED a click at camera takes: the found LED within half a pitch of it (its group, point
// and place), or false.
bool CameraLedAt(const TCameraResult& result, const QPointF& camera, TCameraClickTaken* taken);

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
