#include "design/WiringSession.h"

#include <climits>

bool ParsePointText(const QString& text, int* value)
{
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : int(number);
    return true;
}

TWiringSession::TWiringSession(TDesignDocument& document, QObject* parent)
    : QObject(parent), FDocument(document)
{
    // A new design or grid leaves no selection and no pointed cell behind.
    connect(&document, &TDesignDocument::DesignReset, this, [this] {
        SetSelection(QRect());
        SetPointerCell(QPoint(-1, -1));
        if (!FCameraCells.empty())
            SetCameraCells({});
    });
}

void TWiringSession::SetGroup(int group)
{
    group = qBound(0, group, kGroupCount - 1);
    if (group == FGroup)
        return;
    FGroup = group;
    emit GroupChanged(group);
}

void TWiringSession::ChooseGroup(int group)
{
    SetGroup(group);
    emit GroupChosen(FGroup);
}

int TWiringSession::Point() const
{
    int value = 1;
    return ParsePointText(FPointText, &value) ? value : 1;
}

void TWiringSession::SetPoint(int point)
{
    SetPointText(QString::number(qBound(1, point, kMaxCells)));
}

void TWiringSession::SetPointText(const QString& text)
{
    if (text == FPointText)
        return;
    FPointText = text;
    Indication.PointChanged();
    emit PointChanged(Point());
}

void TWiringSession::SetStep(int step)
{
    if (step == FStep)
        return;
    FStep = step;
    emit StepChanged(step);
}

QPoint TWiringSession::CellAt(int x, int y) const
{
    const int s = FStep > 0 ? FStep : 1;
    auto floor = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    return QPoint(floor(x), floor(y));
}

bool TWiringSession::InGrid(const QPoint& cell) const
{
    return FDocument.CellIndex(cell.x(), cell.y()) >= 0;
}

void TWiringSession::SetSelection(const QRect& cells)
{
    // Corners in any order (QRect::normalized would shrink a rectangle given by its corners).
    const QRect selection =
        cells.isNull()
            ? QRect()
            : QRect(QPoint(qMin(cells.left(), cells.right()), qMin(cells.top(), cells.bottom())),
                    QPoint(qMax(cells.left(), cells.right()), qMax(cells.top(), cells.bottom())));
    TCellSelection selected(Header().Width, Header().Height);
    if (!selection.isNull())
        selected.AddRect(selection.left(), selection.top(), selection.right(), selection.bottom());
    if (selection == FSelectionRect && FSelectionIsRect && selected == FSelection)
        return;
    FSelection = selected;
    FSelectionRect = selection;
    FSelectionIsRect = true;
    emit SelectionChanged(selection);
}

void TWiringSession::SetSelectedCells(const TCellSelection& cells)
{
    TCellSelection selected(Header().Width, Header().Height);
    if (cells.Width() == selected.Width() && cells.Height() == selected.Height()) {
        selected = cells;
    } else {
        for (int index : cells.Cells())
            selected.Add(index % cells.Width(), index / cells.Width());
    }
    const QRect bounds = selected.Bounds();
    const bool rect = bounds.isNull() || selected.Count() == bounds.width() * bounds.height();
    if (selected == FSelection && bounds == FSelectionRect && rect == FSelectionIsRect)
        return;
    FSelection = selected;
    FSelectionRect = bounds;
    FSelectionIsRect = rect;
    emit SelectionChanged(bounds);
}

void TWiringSession::SetPointerCell(const QPoint& cell)
{
    if (cell == FPointerCell)
        return;
    FPointerCell = cell;
    emit PointerCellChanged(cell);
}

const std::vector<QPoint>& TWiringSession::CameraCells(int group) const
{
    static const std::vector<QPoint> none;
    return group >= 0 && group < int(FCameraCells.size()) ? FCameraCells[size_t(group)] : none;
}

void TWiringSession::SetCameraCells(std::vector<std::vector<QPoint>> cells)
{
    FCameraCells = std::move(cells);
    emit CameraCellsChanged();
}

void TWiringSession::SetCellPick(bool on)
{
    if (on == FCellPick)
        return;
    FCellPick = on;
    emit CellPickChanged(on);
}

bool TWiringSession::PickCell(const QPoint& cell)
{
    if (!FCellPick)
        return false;
    if (InGrid(cell))
        emit CellPicked(cell);
    return true;
}
