// The wiring overlay: the chains drawn over the grid view.
#pragma once

#include "design/Wiring.h"

#include <QImage>

enum class TWiringScope { Group, AllGroups };

// Draws over a grid view image drawn at magnification step: for group g (scope Group) or for
// every group (scope AllGroups, group g on top), segments from cell centre to cell centre in
// point order in the group's colour (ViewChainColour), dashed where point numbers are missing
// between two cells; the first cell's disc in kChainStartMark and the last one's in
// kChainEndMark; the disc of group g's currentPoint (when placed) white again over the marks;
// and group g's point numbers on its cells when the largest one fits in a disc.
// Only pixels of the image are touched; the grid view below is not redrawn.
void DrawWiringOverlay(QImage& image, const TDesignHeader& header, const TDesignGroups& groups,
                       int step, TWiringScope scope, int g, int currentPoint = 0);

// Width in pixels of a point number as the overlay writes it at its smallest, and whether the
// numbers up to largest fit in a disc at magnification step.
int OverlayNumberWidth(int number);
bool OverlayNumbersFit(int largest, int step);
// How many times the smallest digits are enlarged at magnification step for numbers up to
// largest: 1 below 32 pixels a cell, up to 2 below 48, up to 3 from there; 0 when they do not fit.
int OverlayNumberScale(int largest, int step);

// Thickness of the overlay's segments at magnification step.
int OverlayLineWidth(int step);

// Colours of the point numbers and of the plate below them.
constexpr QRgb kOverlayNumber = 0xFFFFFFFF;
constexpr QRgb kOverlayNumberPlate = 0xFF000000;
