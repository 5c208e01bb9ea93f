#include "camera/CameraResult.h"

#include "design/DesignDocument.h"

#include <QHash>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// (x, y) to (A x + B y, C x + D y): the identity, the half turn, the two quarter turns, then
// the four mirrors (a mirroring camera app).
struct TOrientation {
    int A, B, C, D;
};
constexpr TOrientation kOrientations[8] = {{1, 0, 0, 1},  {-1, 0, 0, -1}, {0, -1, 1, 0},
                                           {0, 1, -1, 0}, {-1, 0, 0, 1},  {1, 0, 0, -1},
                                           {0, 1, 1, 0},  {0, -1, -1, 0}};

QPoint Turn(const TOrientation& o, const QPoint& p)
{
    return {o.A * p.x() + o.B * p.y(), o.C * p.x() + o.D * p.y()};
}

QRect TurnRect(const TOrientation& o, const QRect& r)
{
    const QPoint a = Turn(o, r.topLeft()), b = Turn(o, r.bottomRight());
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The fit's lattice turned: its cells, both maps and the span.
void Orient(TLatticeFit* fit, const TOrientation& o)
{
    for (QPoint& c : fit->Cell)
        c = Turn(o, c);
    fit->Span = TurnRect(o, fit->Span);
    const THomography turn{{double(o.A), double(o.B), 0, double(o.C), double(o.D), 0, 0, 0, 1}};
    THomography back; // the transpose: these turns are orthogonal
    const double m[9] = {double(o.A), double(o.C), 0, double(o.B), double(o.D), 0, 0, 0, 1};
    std::copy(m, m + 9, back.M);
    auto multiply = [](const THomography& a, const THomography& b) {
        THomography c;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                c.M[r * 3 + k] =
                    a.M[r * 3] * b.M[k] + a.M[r * 3 + 1] * b.M[3 + k] + a.M[r * 3 + 2] * b.M[6 + k];
        return c;
    };
    fit->ToLattice = multiply(turn, fit->ToLattice);
    fit->ToCamera = multiply(fit->ToCamera, back);
}

// The lattice cell of the LED nearest the click (or the cell under it, with none near).
QPoint ClickedCell(const TLatticeFit& fit, const std::vector<QPointF>& camera,
                   const TCameraClick& click)
{
    const QPointF l = fit.ToLattice.Map(click.Camera);
    int nearest = -1;
    double best = 1e18;
    for (size_t i = 0; i < camera.size(); ++i) {
        const double d =
            std::hypot(camera[i].x() - click.Camera.x(), camera[i].y() - click.Camera.y());
        if (d < best) {
            best = d;
            nearest = int(i);
        }
    }
    return nearest >= 0 && best < fit.Spacing
               ? fit.Cell[size_t(nearest)]
               : QPoint(int(std::lround(l.x())), int(std::lround(l.y())));
}

// Which of the orientations to take; -1 when the LEDs span the grid only turned a quarter and
// no click tells which quarter. The camera is taken as upright unless the span or the click
// rules that out: with a click, the orientation that keeps the most LEDs inside the grid (the
// upright one while it keeps nearly all); without, a quarter turn when only it spans the grid.
int ChooseOrientation(const TLatticeFit& fit, const std::vector<QPointF>& camera, int gridWidth,
                      int gridHeight, const TCameraClick* click)
{
    int inliers = 0;
    for (bool in : fit.Inlier)
        inliers += in ? 1 : 0;
    auto spans = [&](const TOrientation& o) {
        const QRect s = TurnRect(o, fit.Span);
        return s.width() == gridWidth && s.height() == gridHeight;
    };
    if (!click) {
        if (spans(kOrientations[0]))
            return 0;
        for (int k = 2; k < 4; ++k)
            if (spans(kOrientations[k]))
                return -1;
        return 0;
    }
    const QPoint clicked = ClickedCell(fit, camera, *click);
    auto outside = [&](const TOrientation& o) {
        const QPoint offset = QPoint(click->Column, click->Row) - Turn(o, clicked);
        int n = 0;
        for (size_t i = 0; i < fit.Cell.size(); ++i) {
            if (!fit.Inlier[i])
                continue;
            const QPoint c = Turn(o, fit.Cell[i]) + offset;
            n += c.x() < 0 || c.y() < 0 || c.x() >= gridWidth || c.y() >= gridHeight ? 1 : 0;
        }
        return n;
    };
    const int upright = outside(kOrientations[0]);
    if (upright <= std::max(2, inliers / 50))
        return 0;
    int best = 0, bestOutside = upright;
    for (int k = 1; k < 8; ++k) {
        const int n = outside(kOrientations[k]);
        // Fewer outside; on a tie, one that spans the grid.
        if (n < bestOutside ||
            (n == bestOutside && spans(kOrientations[k]) && !spans(kOrientations[best]))) {
            best = k;
            bestOutside = n;
        }
    }
    return best;
}

// Reflections (on a floor, in front glass) show below their LEDs. When most of those at least
// a cell away show above them, the camera may be upside down: the span alone cannot tell a
// half turn, so the click must.
bool UpsideDown(const TLatticeFit& fit, const std::vector<TDecodedSpot>& spots,
                const std::vector<TDroppedSpot>& dropped)
{
    QHash<uint32_t, size_t> kept;
    for (size_t i = 0; i < spots.size(); ++i)
        kept.insert(spots[i].Message, i);
    int up = 0, down = 0;
    for (const TDroppedSpot& d : dropped) {
        const auto it = kept.constFind(d.Message);
        if (it == kept.constEnd())
            continue;
        const TDecodedSpot& s = spots[*it];
        const QPointF step =
            fit.ToLattice.Map(QPointF(d.X, d.Y)) - fit.ToLattice.Map(QPointF(s.X, s.Y));
        if (std::hypot(step.x(), step.y()) < 0.75)
            continue; // beside its LED: a ring of its own light, not a reflection
        up += step.y() < -0.5 ? 1 : 0;
        down += step.y() > 0.5 ? 1 : 0;
    }
    return up >= 3 && up > 2 * down;
}

} // namespace

int TCameraResult::Found() const
{
    int n = 0;
    for (const TCameraGroupResult& g : Groups)
        n += int(g.Points.size());
    return n;
}

int TCameraResult::Sure() const
{
    int n = 0;
    for (const TCameraGroupResult& g : Groups)
        for (const TCameraPlacement& p : g.Points)
            n += p.Sure() ? 1 : 0;
    return n;
}

TCameraResult BuildCameraResult(const TPatternPlan& plan, const TDecodeResult& decoded,
                                int gridWidth, int gridHeight, const TCameraClick* click)
{
    TCameraResult result;
    result.GridWidth = gridWidth;
    result.GridHeight = gridHeight;
    const std::vector<TDecodedSpot>& spots = decoded.Spots;
    std::vector<QPointF> camera;
    camera.reserve(spots.size());
    for (const TDecodedSpot& s : spots)
        camera.emplace_back(s.X, s.Y);
    // The lattice from the spots read cleanly; misread ones (between LEDs, at a faint seed)
    // are only snapped to it.
    std::vector<bool> trusted(spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        const TDecodedSpot& s = spots[i];
        trusted[i] = plan.ValidMessage(s.Message) && s.Erasures == 0 && s.Corrected == 0 &&
                     !s.FromSeed && !s.Duplicate && s.Margin >= 0.45 && s.Confidence >= 0.4;
    }
    result.Fit = FitLattice(camera, 1, &trusted);
    const TLatticeFit& fit = result.Fit;

    if (fit.Ok) {
        // The camera may be turned or mirrored against the grid: each of the eight ways the
        // lattice can lie is tried where the span or the click can tell them apart.
        const int chosen = ChooseOrientation(fit, camera, gridWidth, gridHeight, click);
        result.Orientation = chosen;
        if (chosen >= 0)
            Orient(&result.Fit, kOrientations[chosen]);
    }
    if (fit.Ok && click) {
        const QPoint cell = ClickedCell(fit, camera, *click);
        result.Offset = QPoint(click->Column, click->Row) - cell;
        result.OffsetKnown = true;
    } else if (fit.Ok && result.Orientation >= 0 && fit.Span.width() == gridWidth &&
               fit.Span.height() == gridHeight && !UpsideDown(fit, spots, decoded.Dropped)) {
        result.Offset = -fit.Span.topLeft();
        result.OffsetKnown = true;
    } else if (fit.Ok && result.Orientation < 0) {
        // The LEDs span the grid only turned a quarter: which quarter, the click tells.
    } else if (fit.Ok && (fit.Span.width() > gridWidth || fit.Span.height() > gridHeight)) {
        result.Error = QStringLiteral("相机看到的LED超出网格 (%1 x %2), 请检查网格大小.")
                           .arg(fit.Span.width())
                           .arg(fit.Span.height());
    } else if (!fit.Ok) {
        result.Error = QStringLiteral("相机画面中的LED排不成网格.");
    }

    // Per group, by point.
    std::map<int, TCameraGroupResult> groups;
    for (int g : plan.Options().Groups) {
        groups[g].Group = g;
    }
    struct TRef {
        int Group;
        size_t Index;
    };
    std::vector<TRef> refs(spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        const TDecodedSpot& s = spots[i];
        if (!plan.ValidMessage(s.Message))
            continue;
        const TPatternPoint pp = plan.PointOf(s.Message);
        TCameraPlacement p;
        p.Point = pp.Point;
        p.Camera = QPointF(s.X, s.Y);
        p.Confidence = s.Confidence;
        if (s.Erasures > 0 || s.Corrected > 0 || s.FromSeed || s.Margin < 0.45 ||
            s.Confidence < 0.4)
            p.Flags |= kPlacementUnsure;
        if (s.Duplicate)
            p.Flags |= kPlacementDuplicate;
        if (fit.Ok) {
            if (!fit.Inlier[i] || fit.Residual[i] > 0.25)
                p.Flags |= kPlacementOffGrid;
            if (result.OffsetKnown) {
                const QPoint cell = fit.Cell[i] + result.Offset;
                p.Column = cell.x();
                p.Row = cell.y();
                if (cell.x() < 0 || cell.y() < 0 || cell.x() >= gridWidth ||
                    cell.y() >= gridHeight || cell.x() + cell.y() * gridWidth >= 2048)
                    p.Flags |= kPlacementOutside;
            }
        } else {
            p.Flags |= kPlacementOffGrid;
        }
        TCameraGroupResult& gr = groups[pp.Group];
        refs[i] = {pp.Group, gr.Points.size()};
        gr.Points.push_back(p);
    }

    // Two LEDs in one cell: the one nearer the cell's centre keeps it.
    if (fit.Ok && result.OffsetKnown) {
        QHash<qint64, size_t> owner;
        for (size_t i = 0; i < spots.size(); ++i) {
            if (!plan.ValidMessage(spots[i].Message))
                continue;
            TCameraPlacement& p = groups[refs[i].Group].Points[refs[i].Index];
            if (!p.Placed())
                continue;
            const qint64 key = qint64(p.Row) * 65536 + p.Column;
            const auto it = owner.find(key);
            if (it == owner.end()) {
                owner.insert(key, i);
                continue;
            }
            const size_t other = *it;
            TCameraPlacement& q = groups[refs[other].Group].Points[refs[other].Index];
            // A clean reading keeps the cell against a misread one and stays sure; between
            // two alike, the nearer keeps it, unsure.
            const bool iWins =
                trusted[i] != trusted[other] ? trusted[i] : fit.Residual[i] < fit.Residual[other];
            TCameraPlacement& winner = iWins ? p : q;
            TCameraPlacement& loser = iWins ? q : p;
            loser.Flags |= kPlacementConflict;
            if (trusted[i] == trusted[other])
                winner.Flags |= kPlacementUnsure;
            if (iWins)
                *it = i;
        }
    }

    for (auto& entry : groups) {
        TCameraGroupResult& gr = entry.second;
        std::sort(
            gr.Points.begin(), gr.Points.end(),
            [](const TCameraPlacement& a, const TCameraPlacement& b) { return a.Point < b.Point; });
        // A point whose found chain neighbours both lie far away is suspect (a reflection
        // standing in for a hidden LED, a misread code).
        if (result.OffsetKnown)
            for (size_t k = 0; k < gr.Points.size(); ++k) {
                TCameraPlacement& p = gr.Points[k];
                if (p.Column < 0)
                    continue;
                int neighbours = 0, near = 0;
                for (int step : {-1, 1}) {
                    const long j = long(k) + step;
                    if (j < 0 || j >= long(gr.Points.size()))
                        continue;
                    const TCameraPlacement& q = gr.Points[size_t(j)];
                    if (q.Point != p.Point + step || q.Column < 0)
                        continue;
                    ++neighbours;
                    if (std::max(std::abs(q.Column - p.Column), std::abs(q.Row - p.Row)) <= 2)
                        ++near;
                }
                if (neighbours > 0 && near == 0)
                    p.Flags |= kPlacementIsolated;
            }
        gr.ChainEnd = gr.Points.empty() ? 0 : gr.Points.back().Point;
        size_t k = 0;
        for (int point = 1; point <= gr.ChainEnd; ++point) {
            while (k < gr.Points.size() && gr.Points[k].Point < point)
                ++k;
            if (k >= gr.Points.size() || gr.Points[k].Point != point)
                gr.Unfound.push_back(point);
        }
    }
    for (int g : plan.Options().Groups)
        result.Groups.push_back(groups[g]);
    return result;
}

bool ApplyCameraResult(TDesignDocument& document, const TCameraResult& result, bool includeUnsure,
                       int currentPoint, QString* message,
                       const std::vector<std::pair<int, int>>* emptied)
{
    const TDesignHeader& header = document.Header();
    auto refuse = [&](const QString& why) {
        if (message)
            *message = why;
        return false;
    };
    if (!result.OffsetKnown)
        return refuse(QStringLiteral("LED在网格中的位置未定, 请先点击一个LED所在的单元."));
    if (header.Width != result.GridWidth || header.Height != result.GridHeight)
        return refuse(QStringLiteral("网格大小已改变, 相机连线的结果未应用."));
    std::vector<std::pair<int, std::vector<std::pair<int, int>>>> edits;
    for (const TCameraGroupResult& gr : result.Groups) {
        if (gr.Group < 0 || gr.Group >= kGroupCount)
            return refuse(QStringLiteral("组号 %1 无效, 相机连线的结果未应用.").arg(gr.Group + 1));
        std::map<int, int> cellOf;  // point -> cell taken
        std::map<int, int> pointAt; // cell -> point
        for (const TCameraPlacement& p : gr.Points) {
            if (!p.Placed() || (!includeUnsure && !p.Sure()))
                continue;
            const int cell = document.CellIndex(p.Column, p.Row);
            if (cell < 0 || cell >= kMaxCells)
                return refuse(
                    QStringLiteral("点 %1 的单元 (%2, %3) 超出网格, 相机连线的结果未应用.")
                        .arg(p.Point)
                        .arg(p.Column)
                        .arg(p.Row));
            if (p.Point < 1 || p.Point > kMaxCells)
                return refuse(
                    QStringLiteral("点 %1 超出 1 至 2048, 相机连线的结果未应用.").arg(p.Point));
            if (cellOf.count(p.Point) || pointAt.count(cell))
                return refuse(
                    QStringLiteral("组 %1 中点 %2 或其单元出现两次, 相机连线的结果未应用.")
                        .arg(gr.Group + 1)
                        .arg(p.Point));
            cellOf[p.Point] = cell;
            pointAt[cell] = p.Point;
        }
        std::set<int> empty; // points not found whose old cells go
        if (emptied)
            for (const auto& gp : *emptied)
                if (gp.first == gr.Group && !cellOf.count(gp.second))
                    empty.insert(gp.second);
        if (cellOf.empty() && empty.empty())
            continue;
        // The cells the moved points leave are emptied, as a click does; then each point takes
        // its cell.
        std::map<int, int> values;
        const int cells = header.Width * header.Height;
        for (int c = 0; c < cells && c < kMaxCells; ++c) {
            const int v = document.CellValue(gr.Group, c);
            const auto it = cellOf.find(v);
            if (v != 0 && ((it != cellOf.end() && it->second != c) || empty.count(v)))
                values[c] = 0;
        }
        for (const auto& pc : cellOf)
            values[pc.second] = pc.first;
        std::vector<std::pair<int, int>> list;
        for (const auto& cv : values)
            if (document.CellValue(gr.Group, cv.first) != cv.second)
                list.emplace_back(cv.first, cv.second);
        if (!list.empty())
            edits.emplace_back(gr.Group, std::move(list));
    }
    if (message)
        message->clear();
    if (edits.empty())
        return true;
    QUndoStack* stack = document.UndoStack();
    stack->beginMacro(QStringLiteral("相机连线"));
    for (const auto& e : edits)
        document.EditCells(e.first, TCellField::Cells, e.second, currentPoint, currentPoint,
                           QStringLiteral("相机连线"));
    stack->endMacro();
    return true;
}

std::vector<QPoint> CameraPlacedCells(const TCameraResult& result, int group, bool includeUnsure)
{
    std::vector<QPoint> cells;
    if (!result.OffsetKnown)
        return cells;
    for (const TCameraGroupResult& gr : result.Groups) {
        if (gr.Group != group)
            continue;
        for (const TCameraPlacement& p : gr.Points)
            if (p.Placed() && (includeUnsure || p.Sure()))
                cells.emplace_back(p.Column, p.Row);
    }
    return cells;
}

QImage RectifyCameraPicture(const QImage& picture, const TCameraResult& result, int cellPixels)
{
    if (!result.Fit.Ok || !result.OffsetKnown || picture.isNull() || cellPixels < 1 ||
        result.GridWidth < 1 || result.GridHeight < 1)
        return QImage();
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(result.GridWidth * cellPixels, result.GridHeight * cellPixels, QImage::Format_RGB32);
    const int w = source.width();
    const int h = source.height();
    const THomography& m = result.Fit.ToCamera;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const double row = (y + 0.5) / cellPixels - 0.5 - result.Offset.y();
        for (int x = 0; x < out.width(); ++x) {
            const double column = (x + 0.5) / cellPixels - 0.5 - result.Offset.x();
            // Camera pixel centres at integer coordinates, as the spots are found.
            const QPointF c = m.Map(QPointF(column, row));
            const int x0 = int(std::floor(c.x()));
            const int y0 = int(std::floor(c.y()));
            if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || x0 < -1 || y0 < -1 || x0 >= w ||
                y0 >= h) {
                line[x] = qRgb(0, 0, 0);
                continue;
            }
            const double fx = c.x() - x0;
            const double fy = c.y() - y0;
            auto at = [&](int px, int py) {
                px = std::clamp(px, 0, w - 1);
                py = std::clamp(py, 0, h - 1);
                return reinterpret_cast<const QRgb*>(source.constScanLine(py))[px];
            };
            const QRgb a = at(x0, y0), b = at(x0 + 1, y0), c0 = at(x0, y0 + 1),
                       d = at(x0 + 1, y0 + 1);
            auto mix = [&](int (*channel)(QRgb)) {
                const double top = channel(a) * (1 - fx) + channel(b) * fx;
                const double bottom = channel(c0) * (1 - fx) + channel(d) * fx;
                return int(std::lround(top * (1 - fy) + bottom * fy));
            };
            line[x] = qRgb(mix(qRed), mix(qGreen), mix(qBlue));
        }
    }
    return out;
}
