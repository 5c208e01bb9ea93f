// Rendering of the grid view: one group of the design magnified onto a bitmap.
#pragma once

#include "design/DesignModel.h"

#include <QImage>
#include <array>
#include <vector>

// Colours of the view (0xRRGGBB).
constexpr QRgb kViewBackground = 0xFF000000;
constexpr QRgb kGridLine = 0xFF3F3F3F;       // line i with i mod 8 not 0
constexpr QRgb kGridLineEighth = 0xFF7F7F7F; // line i with i mod 8 = 0
constexpr QRgb kCurrentPointDisc = 0xFFFFFFFF;
constexpr QRgb kOtherPointDisc = 0xFFFF0000;

// The view's own zoom reaches beyond the stored magnification (kMinStep to kMaxStep): every
// drawing operation here takes a step from kMinStep to kMaxViewStep.
constexpr int kMaxViewStep = 64;
bool ViewStepValid(int step);

// What the view may draw besides the current group; every member off by default.
struct TGridLook {
    // The background as DrawGridBackground drew it with a picture, the view's size: an empty
    // cell shows it instead of its level's disc.
    const QImage* Under = nullptr;
    // Per cell index: another group whose numbered cell is drawn faintly where the current
    // group's cell is empty (its FaintGroupColour), or -1.
    const int8_t* Faint = nullptr;
};

// For every cell of the grid, the lowest other group than current whose cell holds a point; -1
// where none does and past the grid.
std::array<int8_t, kMaxCells> FaintGroupCells(const TDesignHeader& header,
                                              const TDesignGroups& groups, int current);

// Sizes image to width x step by height x step, paints it black and draws the grid lines:
// vertical lines first, then horizontal ones over them, none along the outer edges. A picture
// (when given) is drawn over the black first, stretched to the whole image, with opacity 0 to 1;
// one of the image's size (ScaledGridPicture) is not scaled again. The result is what TGridLook's
// Under wants; a view keeps it and starts each full redraw from a copy of it.
void DrawGridBackground(QImage& image, int width, int height, int step,
                        const QImage* picture = nullptr, double opacity = 1);

// Makes image a pixel copy of layer (as DrawGridBackground drew it), into image's own memory when
// it has the same size: a large bitmap allocated afresh costs more than drawing it.
void CopyGridLayer(QImage& image, const QImage& layer);

// The picture stretched to the view of a width x height grid at step, as DrawGridBackground
// draws it; done once per size, so that redraws need not scale it again.
QImage ScaledGridPicture(const QImage& picture, int width, int height, int step);

// Draws the disc of every cell of the grid (column-major), as DrawGridCell does.
void DrawGridCells(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                   int currentPoint, const TGridLook& look = {});

// Draws the disc of the cell under view position (x, y) inside the box
// (c*S + 1, r*S + 1) to ((c+1)*S - 1, (r+1)*S - 1): blue of the cell's level when empty, white
// when it holds currentPoint, red otherwise. Positions outside the grid draw nothing; pixels
// outside the image are not drawn.
void DrawGridCell(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
                  int currentPoint, int x, int y, const TGridLook& look = {});

// Draws the discs of the given cell indices, as DrawGridCell does; indices outside the grid are
// skipped.
void DrawGridCellList(QImage& image, const TGroupBlock& group, const TDesignHeader& header,
                      int step, int currentPoint, const std::vector<int>& cells,
                      const TGridLook& look = {});

// What a redraw of the cells must paint so that the bitmap ends exactly as after a redraw of
// every cell: the cells changed since the last redraw, the cells holding the point drawn white
// then and those holding the current point now. Until told otherwise (and after Invalidate) it
// paints every cell.
class TGridRepaint {
public:
    // Something changed that was not announced cell by cell: the next redraw paints every cell.
    void Invalidate();
    void CellsChanged(const int* cells, size_t count);
    // Every cell was drawn with currentPoint white (a full redraw).
    void Drawn(int currentPoint);
    // Redraws what changed, or every cell; returns the number of cells painted.
    int Redraw(QImage& image, const TGroupBlock& group, const TDesignHeader& header, int step,
               int currentPoint, const TGridLook& look = {});

private:
    std::vector<int> FCells;
    int FDrawnPoint = 0;
    bool FAll = true;
};

// Draws the disc of cell (column, row) in colour: the same pixels as a cell's disc.
void DrawGridDisc(QImage& image, int column, int row, int step, QRgb colour);
