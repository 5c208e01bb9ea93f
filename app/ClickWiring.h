// Wiring by mouse clicks on the grid, at the view's pixels: a left click on an empty cell gives
// it the current point, a left click on the current point's cell moves the point on (lit as
// after a step), a right click empties the cell. Each edit is one undoable step of the current
// group; pixels outside the grid change nothing. While the session's cell pick is on, a left
// click gives the pick its cell and no click wires anything.
#pragma once

#include <Qt>
#include <cstdint>

class TWiringSession;

// The number of the current group's cell at view pixel (x, y).
uint16_t CellValueAtPixel(const TWiringSession& session, int x, int y);
// Gives the cell at (x, y) point p (0: empties it).
void SetCellValueAtPixel(TWiringSession& session, int x, int y, int p);
// A click released at (x, y).
void ClickAtPixel(TWiringSession& session, Qt::MouseButton button, int x, int y);
