// The grid view as the tools see it: the cells under the pointer, the frames and the overlay
// drawn over the grid, and the pointer's and a click's effect asked for on a cell. Positions are
// cells (column, row), never view pixels, so a tool works at any magnification. The window's
// grid (TDemoGridView) implements it; a tool's test may use that one on a bare TImageView.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QWidget;

class TGridViewInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The widget that shows the grid: its keyboard focus, its keys, menus placed over it.
    virtual QWidget* Widget() const = 0;
    // The position of a cell's bottom-right inner corner in Widget's coordinates.
    virtual QPoint CellCorner(const QPoint& cell) const = 0;
    // The cell under a position on the screen (possibly outside the grid).
    virtual QPoint CellUnder(const QPoint& global) const = 0;
    // Scrolls the view so that the cell is in sight.
    virtual void EnsureVisible(const QPoint& cell) = 0;
    // The keyboard cursor and the selected cells, corners inclusive; a null rectangle: none.
    // A selection of another shape is drawn cell by cell from the session.
    virtual void SetFrames(const QRect& cursorCell, const QRect& selectedCells) = 0;
    // Drawn over a copy of the grid's picture at the magnification the view draws with (null:
    // no overlay); OverlayChanged says that what it draws has changed.
    virtual void SetOverlay(std::function<void(QImage& picture, int step)> overlay) = 0;
    virtual void OverlayChanged() = 0;
    // Redraws the cells that changed (the design's, the current point's disc).
    virtual void Redraw() = 0;
    // The cells wholly in sight (the grid when the view does not scroll; the cells partly in
    // sight when none is wholly), in cells.
    virtual QRect CellsInSight() const = 0;
    // While on, a pointer held beyond the cells in sight scrolls the view toward it a step at a
    // time, and each step is a move of the pointer (PointerMoved) to the cell then under it.
    virtual void SetFollowPointer(bool on) = 0;
    // True while PointerMoved reports a move of the pointer over the view with no button held.
    virtual bool MoveWithoutButtons() const = 0;
    // As the pointer over the cell, and as a click on it (keyboard wiring).
    virtual void PointAt(const QPoint& cell) = 0;
    virtual void ClickAt(Qt::MouseButton button, const QPoint& cell) = 0;

signals:
    // A button pressed over the view, the cell under it (possibly outside the grid).
    void CellPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& cell);
    // Every move of the pointer over the view, or dragged beyond it with a button held.
    void PointerMoved(const QPoint& cell);
};
