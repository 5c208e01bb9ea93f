// Renumbering of one group's chain.
#include "design/Renumber.h"

#include <algorithm>
#include <cstdlib>

namespace {

TRenumberResult Refused(TRenumberError error, int first, int last = 0)
{
    TRenumberResult result;
    result.Error = error;
    result.First = first;
    result.Last = last;
    return result;
}

// Runs map over every point of the grid; map returns the new number, or the old one to keep it.
template <typename Map>
TCellChanges MapPoints(const TGroupBlock& group, int cells, Map map)
{
    TCellChanges changes;
    for (int i = 0; i < cells; ++i) {
        const int v = group.Cells[i];
        if (!IsPointNumber(v))
            continue;
        const int n = map(v);
        if (n != v)
            changes.push_back({uint16_t(i), uint16_t(v), uint16_t(n)});
    }
    return changes;
}

} // namespace

TRenumberResult PlanInsertBefore(const TGroupBlock& group, int width, int height, int n)
{
    const int cells = GridCellCount(width, height);
    if (!IsPointNumber(n))
        return Refused(TRenumberError::BadRange, n, n);
    int highest = 0;
    for (int i = 0; i < cells; ++i) {
        const int v = group.Cells[i];
        if (IsPointNumber(v) && v >= n)
            highest = std::max(highest, v);
    }
    if (highest == 0)
        return Refused(TRenumberError::NoPointFrom, n);
    if (highest == kMaxCells)
        return Refused(TRenumberError::PastLimit, highest);
    TRenumberResult result;
    result.Changes = MapPoints(group, cells, [n](int v) { return v >= n ? v + 1 : v; });
    result.CurrentPoint = n;
    return result;
}

TRenumberResult PlanDeletePoint(const TGroupBlock& group, int width, int height, int n)
{
    const int cells = GridCellCount(width, height);
    if (!IsPointNumber(n))
        return Refused(TRenumberError::NoSuchPoint, n);
    bool held = false;
    for (int i = 0; i < cells && !held; ++i)
        held = group.Cells[i] == n;
    if (!held)
        return Refused(TRenumberError::NoSuchPoint, n);
    TRenumberResult result;
    result.Changes = MapPoints(group, cells, [n](int v) { return v == n ? 0 : v > n ? v - 1 : v; });
    result.CurrentPoint = n;
    return result;
}

namespace {

bool RangeHoldsPoint(const TGroupBlock& group, int cells, int a, int b)
{
    for (int i = 0; i < cells; ++i) {
        const int v = group.Cells[i];
        if (v >= a && v <= b)
            return true;
    }
    return false;
}

} // namespace

TRenumberResult PlanReverse(const TGroupBlock& group, int width, int height, int a, int b)
{
    const int cells = GridCellCount(width, height);
    if (!IsPointNumber(a) || !IsPointNumber(b) || a >= b)
        return Refused(TRenumberError::BadRange, a, b);
    if (!RangeHoldsPoint(group, cells, a, b))
        return Refused(TRenumberError::EmptyRange, a, b);
    TRenumberResult result;
    result.Changes =
        MapPoints(group, cells, [a, b](int v) { return v >= a && v <= b ? a + b - v : v; });
    result.CurrentPoint = a;
    return result;
}

TRenumberResult PlanShift(const TGroupBlock& group, int width, int height, int a, int b, int k)
{
    const int cells = GridCellCount(width, height);
    if (!IsPointNumber(a) || !IsPointNumber(b) || a > b)
        return Refused(TRenumberError::BadRange, a, b);
    if (k == 0)
        return Refused(TRenumberError::ZeroShift, a, b);
    if (static_cast<long long>(b) + k > kMaxCells)
        return Refused(TRenumberError::PastLimit, b, b + k);
    if (static_cast<long long>(a) + k < 1)
        return Refused(TRenumberError::BelowOne, a, a + k);
    if (!RangeHoldsPoint(group, cells, a, b))
        return Refused(TRenumberError::EmptyRange, a, b);
    const int length = b - a + 1;
    TRenumberResult result;
    result.Changes = MapPoints(group, cells, [a, b, k, length](int v) {
        if (v >= a && v <= b)
            return v + k;
        if (k > 0 && v > b && v <= b + k)
            return v - length; // passed over on the way up
        if (k < 0 && v < a && v >= a + k)
            return v + length; // passed over on the way down
        return v;
    });
    result.CurrentPoint = a + k;
    return result;
}

std::vector<int> FillOrderCells(int width, const TFillRequest& request)
{
    const int left = std::min(request.Column0, request.Column1);
    const int right = std::max(request.Column0, request.Column1);
    const int top = std::min(request.Row0, request.Row1);
    const int bottom = std::max(request.Row0, request.Row1);
    const bool fromRight =
        request.Corner == TFillCorner::TopRight || request.Corner == TFillCorner::BottomRight;
    const bool fromBottom =
        request.Corner == TFillCorner::BottomLeft || request.Corner == TFillCorner::BottomRight;
    const bool rows = request.Order == TFillOrder::Rows;
    // Lines are rows (or columns), taken from the corner's side; each runs from the corner's end.
    const int lines = rows ? bottom - top + 1 : right - left + 1;
    const int along = rows ? right - left + 1 : bottom - top + 1;
    const bool lineBackwards = rows ? fromBottom : fromRight;
    const bool alongBackwards = rows ? fromRight : fromBottom;
    std::vector<int> order;
    order.reserve(static_cast<size_t>(lines) * along);
    for (int l = 0; l < lines; ++l) {
        const int line = lineBackwards ? lines - 1 - l : l;
        const bool back = alongBackwards != (request.Snake && l % 2 == 1);
        for (int s = 0; s < along; ++s) {
            const int step = back ? along - 1 - s : s;
            const int column = rows ? left + step : left + line;
            const int row = rows ? top + line : top + step;
            order.push_back(column + row * width);
        }
    }
    return order;
}

TRenumberResult PlanFill(const TGroupBlock& group, int width, int height,
                         const TFillRequest& request)
{
    const int cells = GridCellCount(width, height);
    const auto inside = [&](int column, int row) {
        return column >= 0 && row >= 0 && column < width && row < height &&
               column + static_cast<long long>(row) * width < cells;
    };
    if (!inside(request.Column0, request.Row0) || !inside(request.Column1, request.Row1))
        return Refused(TRenumberError::OutsideGrid, 0);
    return PlanFillOrder(group, width, height, FillOrderCells(width, request), request.Replace,
                         request.First);
}

TRenumberResult PlanFillOrder(const TGroupBlock& group, int width, int height,
                              const std::vector<int>& order, bool replace, int first)
{
    const int cells = GridCellCount(width, height);
    if (!IsPointNumber(first))
        return Refused(TRenumberError::BadRange, first, first);

    std::array<bool, kMaxCells> numbered{};
    std::vector<int> targets;
    targets.reserve(order.size());
    int skipped = 0;
    for (int index : order) {
        if (index < 0 || index >= cells || numbered[index])
            continue;
        if (group.Cells[index] != 0 && !replace) {
            ++skipped;
            continue;
        }
        targets.push_back(index);
        numbered[index] = true;
    }
    if (targets.empty())
        return Refused(TRenumberError::NothingToFill, 0);
    const int last = first + static_cast<int>(targets.size()) - 1;
    if (last > kMaxCells)
        return Refused(TRenumberError::PastLimit, kMaxCells + 1);
    int collision = 0;
    for (int i = 0; i < cells; ++i) {
        const int v = group.Cells[i];
        if (!numbered[i] && v >= first && v <= last && (collision == 0 || v < collision))
            collision = v;
    }
    if (collision != 0)
        return Refused(TRenumberError::Collision, collision);

    TRenumberResult result;
    int next = first;
    for (int index : targets) {
        const int v = group.Cells[index];
        if (v != next)
            result.Changes.push_back({uint16_t(index), uint16_t(v), uint16_t(next)});
        ++next;
    }
    std::sort(result.Changes.begin(), result.Changes.end(),
              [](const TCellChange& x, const TCellChange& y) { return x.Cell < y.Cell; });
    result.CurrentPoint = last;
    result.Skipped = skipped;
    return result;
}

int FreeFillStart(const TGroupBlock& group, int width, int height, const std::vector<int>& cells,
                  bool replace, int from)
{
    const int gridCells = GridCellCount(width, height);
    std::array<bool, kMaxCells> numbered{};
    int count = 0;
    for (int index : cells) {
        if (index < 0 || index >= gridCells || numbered[size_t(index)])
            continue;
        if (group.Cells[index] != 0 && !replace)
            continue;
        numbered[size_t(index)] = true;
        ++count;
    }
    if (count == 0 || !IsPointNumber(from))
        return from;
    // held[n]: number n is held by a cell the fill leaves as it is.
    std::array<bool, kMaxCells + 2> held{};
    for (int i = 0; i < gridCells; ++i) {
        const int v = group.Cells[i];
        if (!numbered[size_t(i)] && IsPointNumber(v))
            held[size_t(v)] = true;
    }
    // A window of count numbers slid up from `from`, with the held numbers inside it counted.
    int inside = 0;
    for (int n = from; n < from + count && n <= kMaxCells; ++n)
        inside += held[size_t(n)];
    for (int first = from; first + count - 1 <= kMaxCells; ++first) {
        if (inside == 0)
            return first;
        inside -= held[size_t(first)];
        if (first + count <= kMaxCells)
            inside += held[size_t(first + count)];
    }
    return from;
}

void ApplyChanges(TGroupBlock& group, const TCellChanges& changes)
{
    for (const TCellChange& c : changes)
        group.Cells[c.Cell] = c.New;
}

void RevertChanges(TGroupBlock& group, const TCellChanges& changes)
{
    for (const TCellChange& c : changes)
        group.Cells[c.Cell] = c.Old;
}

std::vector<std::pair<int, int>> CellLine(int c0, int r0, int c1, int r1)
{
    // Bresenham's line: every step moves one cell along the longer axis and at most one across.
    const int dc = std::abs(c1 - c0), dr = -std::abs(r1 - r0);
    const int sc = c0 < c1 ? 1 : -1, sr = r0 < r1 ? 1 : -1;
    int error = dc + dr;
    std::vector<std::pair<int, int>> line;
    line.reserve(static_cast<size_t>(std::max(dc, -dr)) + 1);
    for (;;) {
        line.emplace_back(c0, r0);
        if (c0 == c1 && r0 == r1)
            break;
        const int e2 = 2 * error;
        if (e2 >= dr) {
            error += dr;
            c0 += sc;
        }
        if (e2 <= dc) {
            error += dc;
            r0 += sr;
        }
    }
    return line;
}

TDragNumbering::TDragNumbering(const TGroupBlock& group, int width, int height, int currentPoint)
    : FWidth(width), FHeight(height), FCellCount(GridCellCount(width, height)),
      FNext(std::clamp(currentPoint, 1, kMaxCells))
{
    std::copy(group.Cells, group.Cells + kMaxCells, FCells.begin());
    FOriginal = FCells;
    // A current point already placed was the last one given: the drag goes on after it.
    for (int i = 0; i < FCellCount; ++i) {
        if (FCells[i] == FNext) {
            ++FNext;
            break;
        }
    }
}

void TDragNumbering::Set(int index, uint16_t value, TCellChanges& step)
{
    if (FCells[index] == value)
        return;
    step.push_back({uint16_t(index), FCells[index], value});
    FCells[index] = value;
}

void TDragNumbering::Enter(int column, int row, TCellChanges& step)
{
    const int index = column + row * FWidth;
    if (FVisited[index])
        return;
    FVisited[index] = true;
    if (FCells[index] != 0)
        return;
    if (FNext > kMaxCells) {
        FReachedLimit = true;
        return;
    }
    // As a click on an empty cell: the number leaves any other cell that held it.
    for (int i = 0; i < FCellCount; ++i) {
        if (FCells[i] == FNext)
            Set(i, 0, step);
    }
    Set(index, uint16_t(FNext), step);
    FLastPoint = FNext++;
}

TCellChanges TDragNumbering::Press(int column, int row)
{
    TCellChanges step;
    if (FPressed || column < 0 || row < 0 || column >= FWidth || row >= FHeight ||
        column + row * FWidth >= FCellCount)
        return step;
    FPressed = true;
    FColumn = column;
    FRow = row;
    const int held = FCells[column + row * FWidth];
    if (IsPointNumber(held)) {
        FVisited[column + row * FWidth] = true;
        FLastPoint = held;
        FNext = held + 1;
        FReachedLimit = FNext > kMaxCells;
        return step;
    }
    Enter(column, row, step);
    return step;
}

bool TDragNumbering::Inside(int column, int row) const
{
    return column >= 0 && row >= 0 && column < FWidth && row < FHeight &&
           column + row * FWidth < FCellCount &&
           (FBounds.isNull() || FBounds.contains(column, row));
}

TCellChanges TDragNumbering::MoveTo(int column, int row)
{
    TCellChanges step;
    if (!FPressed)
        return step;
    if (FOutside) {
        const QPoint away = FAway;
        FAway = QPoint(column, row);
        if (!Inside(column, row))
            return step;
        // Back in: the line from where the pointer was outside, from its first cell inside on.
        FOutside = false;
        for (const auto& [c, r] : CellLine(away.x(), away.y(), column, row)) {
            if (!Inside(c, r))
                continue;
            FColumn = c;
            FRow = r;
            Enter(c, r, step);
        }
        return step;
    }
    if (column == FColumn && row == FRow)
        return step;
    // The line's first cell is the last one entered (in bounds when it was).
    const std::vector<std::pair<int, int>> line = CellLine(FColumn, FRow, column, row);
    for (size_t i = 1; i < line.size(); ++i) {
        const auto [c, r] = line[i];
        if (!Inside(c, r)) {
            FOutside = true;
            FAway = QPoint(column, row);
            break;
        }
        FColumn = c;
        FRow = r;
        Enter(c, r, step);
    }
    return step;
}

TCellChanges TDragNumbering::Changes() const
{
    TCellChanges changes;
    for (int i = 0; i < FCellCount; ++i) {
        if (FCells[i] != FOriginal[i])
            changes.push_back({uint16_t(i), FOriginal[i], FCells[i]});
    }
    return changes;
}

QString RenumberMessage(const TRenumberResult& result)
{
    switch (result.Error) {
    case TRenumberError::None:
        return result.Skipped > 0
                   ? QStringLiteral("矩形中已有编号的 %1 个单元未改动.").arg(result.Skipped)
                   : QString();
    case TRenumberError::PastLimit:
        return QStringLiteral("编号将超过 2048, 操作未执行.");
    case TRenumberError::BelowOne:
        return QStringLiteral("编号将小于 1, 操作未执行.");
    case TRenumberError::NoPointFrom:
        return QStringLiteral("点 %1 及其后没有点, 操作未执行.").arg(result.First);
    case TRenumberError::NoSuchPoint:
        return QStringLiteral("点 %1 不存在, 操作未执行.").arg(result.First);
    case TRenumberError::BadRange:
        return QStringLiteral("范围 %1 至 %2 无效, 操作未执行.").arg(result.First).arg(result.Last);
    case TRenumberError::EmptyRange:
        return QStringLiteral("范围 %1 至 %2 内没有点, 操作未执行.")
            .arg(result.First)
            .arg(result.Last);
    case TRenumberError::ZeroShift:
        return QStringLiteral("移动量为 0, 操作未执行.");
    case TRenumberError::Collision:
        return QStringLiteral("点 %1 已被其他单元占用, 操作未执行.").arg(result.First);
    case TRenumberError::NothingToFill:
        return QStringLiteral("矩形中没有空单元, 操作未执行.");
    case TRenumberError::OutsideGrid:
        return QStringLiteral("矩形超出网格, 操作未执行.");
    }
    return QString();
}
