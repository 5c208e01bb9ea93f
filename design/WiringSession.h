// What the technician is at beside the design: the current group and point number, the settle of
// the live indication, the selected cells, the cell under the pointer and the view's
// magnification. The window's group selector and point box are two-way views of it; the tools
// read and set these here, never in the window's controls. No widgets.
#pragma once

#include "design/DesignDocument.h"
#include "design/DesignModel.h"
#include "design/PointSettle.h"
#include "design/Shapes.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

class TWiringSession : public QObject {
    Q_OBJECT
public:
    explicit TWiringSession(TDesignDocument& document, QObject* parent = nullptr);

    TDesignDocument& Document() const { return FDocument; }
    const TDesignHeader& Header() const { return FDocument.Header(); }
    const TGroupBlock& CurrentBlock() const { return FDocument.Group(FGroup); }

    // The current group, 0 to 15 (others are brought into that range).
    int Group() const { return FGroup; }
    // The program's change: GroupChanged when the group differs, nothing more.
    void SetGroup(int group);
    // The user's choice in the group selector: the group becomes current and GroupChosen
    // follows, even for the group that was current.
    void ChooseGroup(int group);

    // The point number as the point box holds it. PointText is the box's text, which holds any
    // number while it is typed; Point reads it, 1 for text that is no number.
    int Point() const;
    const QString& PointText() const { return FPointText; }
    // The program's setting: clamped to 1 to 2048. A text equal to the present one changes
    // nothing; otherwise PointChanged fires before this returns.
    void SetPoint(int point);
    // Text typed into the point box, unbounded; PointChanged when it differs.
    void SetPointText(const QString& text);

    // The settle count of the live indication and the text last shown; every change of the
    // point number restarts the count (before PointChanged is sent).
    TPointIndication Indication;

    // The magnification, in view pixels per cell side.
    int Step() const { return FStep; }
    void SetStep(int step);
    // The magnification's storage, for the window's FStep; a write there is not announced.
    int32_t& StepValue() { return FStep; }
    // The cell (column, row) under view position (x, y) at the magnification; positions left of
    // or above the grid give negative cells. The cell may lie outside the grid.
    QPoint CellAt(int x, int y) const;
    bool InGrid(const QPoint& cell) const;

    // The selected cells, of any shape, on the design's grid; empty when none.
    const TCellSelection& SelectedCells() const { return FSelection; }
    void SetSelectedCells(const TCellSelection& cells);
    // The selection as a rectangle in cells, corners inclusive: the rectangle set, or the
    // bounds of the selected cells; a null rectangle when none.
    bool HasSelection() const { return !FSelectionRect.isNull(); }
    QRect Selection() const { return FSelectionRect; }
    // Whether the selection is one whole rectangle (what the rectangle fill works on).
    bool SelectionIsRect() const { return FSelectionIsRect; }
    // Selects a rectangle (corners in any order); a null rectangle clears the selection.
    void SetSelection(const QRect& cells);

    // The cells the last applied camera run placed, per group (0 to 15); none after a new
    // design or grid.
    const std::vector<QPoint>& CameraCells(int group) const;
    void SetCameraCells(std::vector<std::vector<QPoint>> cells);
    bool HasCameraCells() const { return !FCameraCells.empty(); }

    // The grid cell the pointer was last over (the status bar shows it); (-1, -1) when none
    // yet, or the design changed since.
    QPoint PointerCell() const { return FPointerCell; }
    void SetPointerCell(const QPoint& cell);

    // A cell pick (a dialog asking which cell an LED is in): while on, a click on the grid gives
    // its cell (CellPicked) and wires nothing. Its owner ends it.
    bool CellPick() const { return FCellPick; }
    void SetCellPick(bool on);
    // A click on cell: while the pick is on, CellPicked for a cell inside the grid (none for one
    // outside), and true, the click being taken either way; false when the pick is off.
    bool PickCell(const QPoint& cell);

signals:
    void GroupChanged(int group);
    // The user chose a group (after GroupChanged when it changed).
    void GroupChosen(int group);
    // The point number's text changed; sent synchronously inside SetPoint and SetPointText.
    void PointChanged(int point);
    void StepChanged(int step);
    // The selected cells changed; cells: the selection's rectangle.
    void SelectionChanged(const QRect& cells);
    void PointerCellChanged(const QPoint& cell);
    void CameraCellsChanged();
    void CellPickChanged(bool on);
    void CellPicked(const QPoint& cell);

private:
    TDesignDocument& FDocument;
    int FGroup = 0;
    QString FPointText = QStringLiteral("1");
    int32_t FStep = 1;
    TCellSelection FSelection;
    QRect FSelectionRect;
    bool FSelectionIsRect = true;
    QPoint FPointerCell{-1, -1};
    std::vector<std::vector<QPoint>> FCameraCells;
    bool FCellPick = false;
};

// The number in a point box's text (surrounding blanks allowed, bounded to int); false when the
// text holds no number.
bool ParsePointText(const QString& text, int* value);
