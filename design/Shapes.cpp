// Shapes of wired cells: selections, transforms, stamps and fills.
#include "design/Shapes.h"

#include <algorithm>
#include <array>

namespace {

bool ValidGroup(int group)
{
    return group >= 0 && group < kGroupCount;
}

TShapeResult Refused(TShapeError error, int column = -1, int row = -1, int number = 0)
{
    TShapeResult result;
    result.Error = error;
    result.Column = column;
    result.Row = row;
    result.Number = number;
    return result;
}

// The grid of a header: cell index of (column, row), or -1 outside it.
struct TGrid {
    int Width, Height, Cells;
    explicit TGrid(const TDesignHeader& header)
        : Width(header.Width), Height(header.Height),
          Cells(GridCellCount(header.Width, header.Height))
    {
    }
    int Index(int column, int row) const
    {
        if (column < 0 || row < 0 || column >= Width || row >= Height)
            return -1;
        const long long index = column + static_cast<long long>(row) * Width;
        return index < Cells ? static_cast<int>(index) : -1;
    }
};

// A point of the group in the selection: its cell and number.
struct TSourcePoint {
    int Column, Row, Index, Number;
};

std::vector<TSourcePoint> SourcePoints(const TGrid& grid, const TGroupBlock& block,
                                       const TCellSelection& selection)
{
    std::vector<TSourcePoint> points;
    if (grid.Width <= 0 || selection.Width() != grid.Width || selection.Height() != grid.Height)
        return points;
    for (int index : selection.Cells()) {
        if (index >= grid.Cells || !IsPointNumber(block.Cells[index]))
            continue;
        points.push_back({index % grid.Width, index / grid.Width, index, block.Cells[index]});
    }
    return points;
}

// The changes that turn before into after over the cells marked in touched.
TCellChanges Difference(const uint16_t* before, const uint16_t* after,
                        const std::bitset<kMaxCells>& touched, int cells)
{
    TCellChanges changes;
    for (int i = 0; i < cells; ++i) {
        if (touched[i] && before[i] != after[i])
            changes.push_back({uint16_t(i), before[i], after[i]});
    }
    return changes;
}

} // namespace

// ---- selection ---------------------------------------------------------------------------

TCellSelection::TCellSelection(int width, int height) : FWidth(width), FHeight(height)
{
}

int TCellSelection::GridCells() const
{
    return GridCellCount(FWidth, FHeight);
}

void TCellSelection::AddRect(int column0, int row0, int column1, int row1)
{
    SetRect(column0, row0, column1, row1, true);
}

void TCellSelection::RemoveRect(int column0, int row0, int column1, int row1)
{
    SetRect(column0, row0, column1, row1, false);
}

void TCellSelection::SetRect(int column0, int row0, int column1, int row1, bool selected)
{
    const int left = std::max(std::min(column0, column1), 0);
    const int right = std::min(std::max(column0, column1), FWidth - 1);
    const int top = std::max(std::min(row0, row1), 0);
    const int bottom = std::min(std::max(row0, row1), FHeight - 1);
    const int cells = GridCells();
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const int index = c + r * FWidth;
            if (index >= cells)
                return;
            FCells.set(index, selected);
        }
    }
}

bool TCellSelection::Contains(int column, int row) const
{
    if (column < 0 || row < 0 || column >= FWidth || row >= FHeight)
        return false;
    const long long index = column + static_cast<long long>(row) * FWidth;
    return index < GridCells() && FCells[static_cast<size_t>(index)];
}

QRect TCellSelection::Bounds() const
{
    int left = FWidth, right = -1, top = FHeight, bottom = -1;
    const int cells = GridCells();
    for (int i = 0; i < cells; ++i) {
        if (!FCells[i])
            continue;
        const int c = i % FWidth, r = i / FWidth;
        left = std::min(left, c);
        right = std::max(right, c);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
    }
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::vector<int> TCellSelection::Cells() const
{
    std::vector<int> cells;
    cells.reserve(FCells.count());
    const int count = GridCells();
    for (int i = 0; i < count; ++i) {
        if (FCells[i])
            cells.push_back(i);
    }
    return cells;
}

TCellSelection TCellSelection::GroupCells(const TGroupBlock& group, int width, int height)
{
    TCellSelection selection(width, height);
    const int cells = selection.GridCells();
    for (int i = 0; i < cells; ++i) {
        if (IsPointNumber(group.Cells[i]))
            selection.FCells.set(i);
    }
    return selection;
}

TCellSelection TCellSelection::ScreenCells(const TDesignGroups& groups, int width, int height)
{
    TCellSelection selection(width, height);
    const int cells = selection.GridCells();
    for (const TGroupBlock& group : groups) {
        for (int i = 0; i < cells; ++i) {
            if (IsPointNumber(group.Cells[i]))
                selection.FCells.set(i);
        }
    }
    return selection;
}

// ---- transforms --------------------------------------------------------------------------

QPoint TransformCell(const QRect& bounds, TShapeKind kind, int column, int row)
{
    const int w = bounds.width(), h = bounds.height();
    const int x = column - bounds.left(), y = row - bounds.top();
    // A quarter turn makes an h x w block; its offset truncates towards zero, so that turning
    // back undoes it exactly.
    const int turnedLeft = bounds.left() + (w - h) / 2;
    const int turnedTop = bounds.top() + (h - w) / 2;
    switch (kind) {
    case TShapeKind::MirrorX:
        return {bounds.left() + w - 1 - x, row};
    case TShapeKind::MirrorY:
        return {column, bounds.top() + h - 1 - y};
    case TShapeKind::Rotate90: // clockwise on the screen
        return {turnedLeft + h - 1 - y, turnedTop + x};
    case TShapeKind::Rotate180:
        return {bounds.left() + w - 1 - x, bounds.top() + h - 1 - y};
    case TShapeKind::Rotate270:
        return {turnedLeft + y, turnedTop + w - 1 - x};
    case TShapeKind::Move:
    case TShapeKind::ToGroup:
        break;
    }
    return {column, row};
}

TCellSelection TransformedSelection(const TCellSelection& selection,
                                    const TShapeTransform& transform)
{
    if (transform.Kind == TShapeKind::ToGroup || selection.Width() <= 0)
        return selection;
    const QRect bounds = selection.Bounds();
    TCellSelection moved(selection.Width(), selection.Height());
    for (int index : selection.Cells()) {
        const int column = index % selection.Width(), row = index / selection.Width();
        const QPoint to = transform.Kind == TShapeKind::Move
                              ? QPoint(column + transform.Columns, row + transform.Rows)
                              : TransformCell(bounds, transform.Kind, column, row);
        moved.Add(to.x(), to.y());
    }
    return moved;
}

namespace {

TShapeResult PlanToGroup(const TGrid& grid, const TDesignGroups& groups, int group,
                         const std::vector<TSourcePoint>& points, int target)
{
    if (!ValidGroup(target))
        return Refused(TShapeError::BadGroup, -1, -1, target);
    if (target == group)
        return Refused(TShapeError::SameGroup, -1, -1, target);
    const TGroupBlock& to = groups[target];
    std::bitset<kMaxCells + 1> held;
    for (int i = 0; i < grid.Cells; ++i) {
        if (IsPointNumber(to.Cells[i]))
            held.set(to.Cells[i]);
    }
    TShapeResult result;
    int taken = 0;
    for (const TSourcePoint& p : points) {
        if (to.Cells[p.Index] != 0) {
            if (result.Count++ == 0) {
                result.Column = p.Column;
                result.Row = p.Row;
            }
        }
        if (held[p.Number] && (taken == 0 || p.Number < taken))
            taken = p.Number;
    }
    if (result.Count > 0) {
        result.Error = TShapeError::Occupied;
        return result;
    }
    if (taken != 0)
        return Refused(TShapeError::NumberTaken, -1, -1, taken);
    TGroupChanges from{group, {}}, into{target, {}};
    for (const TSourcePoint& p : points) {
        from.Changes.push_back({uint16_t(p.Index), uint16_t(p.Number), 0});
        into.Changes.push_back({uint16_t(p.Index), 0, uint16_t(p.Number)});
    }
    result.Changes = {std::move(from), std::move(into)};
    result.Points = static_cast<int>(points.size());
    return result;
}

} // namespace

TShapeResult PlanTransform(const TDesignHeader& header, const TDesignGroups& groups, int group,
                           const TCellSelection& selection, const TShapeTransform& transform)
{
    if (!ValidGroup(group))
        return Refused(TShapeError::BadGroup, -1, -1, group);
    const TGrid grid(header);
    const TGroupBlock& block = groups[group];
    const std::vector<TSourcePoint> points = SourcePoints(grid, block, selection);
    if (points.empty())
        return Refused(TShapeError::NoPoints);
    if (transform.Kind == TShapeKind::ToGroup)
        return PlanToGroup(grid, groups, group, points, transform.Group);

    const QRect bounds = selection.Bounds();
    std::vector<int> targets;
    targets.reserve(points.size());
    std::bitset<kMaxCells> moving, touched;
    for (const TSourcePoint& p : points) {
        const QPoint to = transform.Kind == TShapeKind::Move
                              ? QPoint(p.Column + transform.Columns, p.Row + transform.Rows)
                              : TransformCell(bounds, transform.Kind, p.Column, p.Row);
        const int index = grid.Index(to.x(), to.y());
        if (index < 0)
            return Refused(TShapeError::OutsideGrid, to.x(), to.y());
        targets.push_back(index);
        moving.set(p.Index);
    }
    TShapeResult result;
    for (size_t k = 0; k < points.size(); ++k) {
        const int t = targets[k];
        if (block.Cells[t] != 0 && !moving[t] && result.Count++ == 0) {
            result.Column = t % grid.Width;
            result.Row = t / grid.Width;
        }
    }
    if (result.Count > 0) {
        result.Error = TShapeError::Occupied;
        return result;
    }
    std::array<uint16_t, kMaxCells> after;
    std::copy(block.Cells, block.Cells + kMaxCells, after.begin());
    for (const TSourcePoint& p : points) {
        after[p.Index] = 0;
        touched.set(p.Index);
    }
    for (size_t k = 0; k < points.size(); ++k) {
        after[targets[k]] = uint16_t(points[k].Number);
        touched.set(targets[k]);
    }
    result.Changes.push_back({group, Difference(block.Cells, after.data(), touched, grid.Cells)});
    result.Points = static_cast<int>(points.size());
    return result;
}

// ---- stamp -------------------------------------------------------------------------------

TShapeResult PlanStamp(const TDesignHeader& header, const TDesignGroups& groups, int group,
                       const TCellSelection& selection, const TStampRequest& request)
{
    if (!ValidGroup(group))
        return Refused(TShapeError::BadGroup, -1, -1, group);
    if (!ValidGroup(request.Group))
        return Refused(TShapeError::BadGroup, -1, -1, request.Group);
    if (request.Count < 1)
        return Refused(TShapeError::BadCount, -1, -1, request.Count);
    if (!request.Continue && !IsPointNumber(request.First))
        return Refused(TShapeError::BadNumber, -1, -1, request.First);
    const TGrid grid(header);
    std::vector<TSourcePoint> module = SourcePoints(grid, groups[group], selection);
    if (module.empty())
        return Refused(TShapeError::NoPoints);
    // The module's order along its chain; a number held twice keeps its cells in index order.
    std::stable_sort(
        module.begin(), module.end(),
        [](const TSourcePoint& a, const TSourcePoint& b) { return a.Number < b.Number; });

    const TGroupBlock& to = groups[request.Group];
    int first = request.First;
    if (request.Continue) {
        int highest = 0;
        for (int i = 0; i < grid.Cells; ++i) {
            if (IsPointNumber(to.Cells[i]))
                highest = std::max(highest, int(to.Cells[i]));
        }
        first = highest + 1;
    }
    const long long total = static_cast<long long>(module.size()) * request.Count;
    const long long last = first + total - 1;
    if (last > kMaxCells)
        return Refused(TShapeError::PastLimit, -1, -1, kMaxCells + 1);

    const QRect bounds = selection.Bounds();
    std::array<uint16_t, kMaxCells> after;
    std::copy(to.Cells, to.Cells + kMaxCells, after.begin());
    std::bitset<kMaxCells> touched;
    TShapeResult result;
    int next = first;
    for (int copy = 0; copy < request.Count; ++copy) {
        const long long dc =
            request.Column - bounds.left() + static_cast<long long>(copy) * request.StepColumns;
        const long long dr =
            request.Row - bounds.top() + static_cast<long long>(copy) * request.StepRows;
        for (const TSourcePoint& p : module) {
            const long long c = p.Column + dc, r = p.Row + dr;
            const int index = c < 0 || r < 0 || c >= grid.Width || r >= grid.Height
                                  ? -1
                                  : grid.Index(int(c), int(r));
            if (index < 0)
                return Refused(TShapeError::OutsideGrid, int(std::clamp(c, -1LL, 1LL << 20)),
                               int(std::clamp(r, -1LL, 1LL << 20)));
            if ((to.Cells[index] != 0 || touched[index]) && result.Count++ == 0) {
                result.Column = int(c);
                result.Row = int(r);
            }
            touched.set(index);
            after[index] = uint16_t(next++);
        }
    }
    if (result.Count > 0) {
        result.Error = TShapeError::Occupied;
        return result;
    }
    if (!request.Continue) {
        int taken = 0;
        for (int i = 0; i < grid.Cells; ++i) {
            const int v = to.Cells[i];
            if (v >= first && v <= last && (taken == 0 || v < taken))
                taken = v;
        }
        if (taken != 0)
            return Refused(TShapeError::NumberTaken, -1, -1, taken);
    }
    result.Changes.push_back(
        {request.Group, Difference(to.Cells, after.data(), touched, grid.Cells)});
    result.Points = static_cast<int>(total);
    result.LastPoint = static_cast<int>(last);
    return result;
}

// ---- fill --------------------------------------------------------------------------------

std::vector<int> FillOrderCells(const TCellSelection& selection, const TFillRequest& request)
{
    std::vector<int> order;
    const QRect bounds = selection.Bounds();
    if (bounds.isNull())
        return order;
    TFillRequest whole = request;
    whole.Column0 = bounds.left();
    whole.Row0 = bounds.top();
    whole.Column1 = bounds.right();
    whole.Row1 = bounds.bottom();
    order = FillOrderCells(selection.Width(), whole);
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](int index) { return !selection.ContainsIndex(index); }),
                order.end());
    return order;
}

TShapeResult PlanFillSelection(const TDesignHeader& header, const TDesignGroups& groups, int group,
                               const TCellSelection& selection, const TFillRequest& request)
{
    if (!ValidGroup(group))
        return Refused(TShapeError::BadGroup, -1, -1, group);
    const TRenumberResult fill =
        PlanFillOrder(groups[group], header.Width, header.Height,
                      FillOrderCells(selection, request), request.Replace, request.First);
    switch (fill.Error) {
    case TRenumberError::None:
        break;
    case TRenumberError::PastLimit:
        return Refused(TShapeError::PastLimit, -1, -1, fill.First);
    case TRenumberError::Collision:
        return Refused(TShapeError::NumberTaken, -1, -1, fill.First);
    case TRenumberError::BadRange:
        return Refused(TShapeError::BadNumber, -1, -1, fill.First);
    default:
        return Refused(TShapeError::NothingToFill);
    }
    TShapeResult result;
    result.Points = fill.CurrentPoint - request.First + 1;
    result.LastPoint = fill.CurrentPoint;
    result.Skipped = fill.Skipped;
    result.Changes.push_back({group, fill.Changes});
    return result;
}

void ApplyChanges(TDesignGroups& groups, const std::vector<TGroupChanges>& changes)
{
    for (const TGroupChanges& g : changes)
        ApplyChanges(groups[g.Group], g.Changes);
}

void RevertChanges(TDesignGroups& groups, const std::vector<TGroupChanges>& changes)
{
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        RevertChanges(groups[it->Group], it->Changes);
}

QString ShapeMessage(const TShapeResult& result)
{
    switch (result.Error) {
    case TShapeError::None:
        return result.Skipped > 0
                   ? QStringLiteral("选区中已有编号的 %1 个单元未改动.").arg(result.Skipped)
                   : QString();
    case TShapeError::NoPoints:
        return QStringLiteral("选区中没有本组的点, 操作未执行.");
    case TShapeError::OutsideGrid:
        return QStringLiteral("结果超出网格 (列 %1, 行 %2), 操作未执行.")
            .arg(result.Column)
            .arg(result.Row);
    case TShapeError::Occupied:
        return QStringLiteral("%1 个目标单元已有编号 (第一个: 列 %2, 行 %3), 操作未执行.")
            .arg(result.Count)
            .arg(result.Column)
            .arg(result.Row);
    case TShapeError::NumberTaken:
        return QStringLiteral("点 %1 已被目标组的其他单元占用, 操作未执行.").arg(result.Number);
    case TShapeError::PastLimit:
        return QStringLiteral("编号将超过 2048, 操作未执行.");
    case TShapeError::SameGroup:
        return QStringLiteral("目标组就是当前组, 操作未执行.");
    case TShapeError::BadGroup:
        return QStringLiteral("组 %1 无效, 操作未执行.").arg(result.Number + 1);
    case TShapeError::BadNumber:
        return QStringLiteral("起始编号 %1 无效, 操作未执行.").arg(result.Number);
    case TShapeError::BadCount:
        return QStringLiteral("份数 %1 无效, 操作未执行.").arg(result.Number);
    case TShapeError::NothingToFill:
        return QStringLiteral("选区中没有空单元, 操作未执行.");
    }
    return QString();
}
