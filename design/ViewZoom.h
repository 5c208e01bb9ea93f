// The grid view's zoom: the magnifications it steps through, the one that fits a room, and where
// a point of the view goes when the magnification changes.
#pragma once

#include <QPointF>
#include <QSize>

// The next magnification up (or down) from step on the zoom's ladder, within kMinStep to
// kMaxViewStep; step itself at the end of the ladder. A step between two rungs goes to the
// nearest rung in that direction.
int ZoomStepIn(int step);
int ZoomStepOut(int step);

// The largest magnification at which a width x height grid fits in room (pixels) whole, within
// kMinStep to kMaxViewStep; kMinStep when not even that fits.
int FitStep(int width, int height, QSize room);

// Position in the view at step to of the point at position at of the view at step from: the
// same place inside the same cell.
QPointF ZoomedPosition(QPointF at, int from, int to);

// Scroll offset (left or top of the visible part, in view pixels) after a zoom from step from to
// step to that keeps the view's point under the pointer where it was: pointer is the pointer's
// position in the visible part, offset the scroll offset before the zoom, margin the view's own
// distance from the scrolled area's edge.
int ZoomedScroll(int offset, int pointer, int margin, int from, int to);
