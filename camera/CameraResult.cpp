#include "camera/CameraResult.h"

#include "design/DesignDocument.h"

#include <QHash>
#include <QLineF>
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

// Reflections below their LEDs: the camera is upright.
bool Upright(const TLatticeFit& fit, const std::vector<TDecodedSpot>& spots,
             const std::vector<TDroppedSpot>& dropped)
{
    TLatticeFit turned = fit;
    Orient(&turned, kOrientations[1]);
    return UpsideDown(turned, spots, dropped);
}

qint64 CellKey(const QPoint& c)
{
    return qint64(c.y()) * 65536 + c.x();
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
    TCameraContext context;
    if (click)
        context.Clicks.push_back(*click);
    return BuildCameraResult(plan, decoded, gridWidth, gridHeight, context);
}

namespace {

// The spots' chains: per group, point to spot (the first spot of each code).
std::map<int, std::map<int, size_t>> Chains(const TPatternPlan& plan,
                                            const std::vector<TDecodedSpot>& spots)
{
    std::map<int, std::map<int, size_t>> chains;
    for (size_t i = 0; i < spots.size(); ++i) {
        if (!plan.ValidMessage(spots[i].Message))
            continue;
        const TPatternPoint pp = plan.PointOf(spots[i].Message);
        chains[pp.Group].emplace(pp.Point, i);
    }
    return chains;
}

// Spots whose chain neighbour shows about one LED step away: an LED of the chain, whatever its
// bits' margins (bloom and close spots weaken them), rarely a misread between LEDs.
std::vector<bool> ChainConfirmed(const std::map<int, std::map<int, size_t>>& chains,
                                 const std::vector<QPointF>& camera)
{
    std::vector<double> steps;
    for (const auto& chain : chains)
        for (const auto& [point, i] : chain.second) {
            const auto next = chain.second.find(point + 1);
            if (next != chain.second.end())
                steps.push_back(QLineF(camera[i], camera[next->second]).length());
        }
    std::vector<bool> confirmed(camera.size(), false);
    if (steps.size() < 4)
        return confirmed;
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    const double step = steps[steps.size() / 2];
    for (const auto& chain : chains)
        for (const auto& [point, i] : chain.second)
            for (int d : {-1, 1}) {
                const auto j = chain.second.find(point + d);
                if (j == chain.second.end())
                    continue;
                const double l = QLineF(camera[i], camera[j->second]).length();
                if (l > 0.6 * step && l < 1.5 * step)
                    confirmed[i] = true;
            }
    return confirmed;
}

// The lattice steps between chain neighbours that both sit on the lattice.
std::map<std::pair<int, int>, int> ChainSteps(const std::map<int, std::map<int, size_t>>& chains,
                                              const TLatticeFit& fit, const std::vector<bool>& use)
{
    std::map<std::pair<int, int>, int> count;
    for (const auto& chain : chains)
        for (const auto& [point, i] : chain.second) {
            const auto next = chain.second.find(point + 1);
            if (next == chain.second.end())
                continue;
            const size_t j = next->second;
            if (!fit.Inlier[i] || !fit.Inlier[j] || !use[i] || !use[j])
                continue;
            QPoint d = fit.Cell[j] - fit.Cell[i];
            // One sign for a step and its reverse.
            if (d.x() < 0 || (d.x() == 0 && d.y() < 0))
                d = -d;
            if (d != QPoint(0, 0))
                ++count[{d.x(), d.y()}];
        }
    return count;
}

// The chains step between neighbouring cells along the grid's axes. When the fit's axes make
// most of their steps diagonal, its lattice is sheared (a diagonal taken for an axis): the two
// commonest steps become the axes. Returns the share of the steps that are unit steps after.
double SettleAxesOnChains(TLatticeFit* fit, const std::map<int, std::map<int, size_t>>& chains,
                          const std::vector<bool>& use, int* steps)
{
    auto count = ChainSteps(chains, *fit, use);
    auto unitShare = [&](const std::map<std::pair<int, int>, int>& c, int* total) {
        int all = 0, unit = 0;
        for (const auto& [d, n] : c) {
            all += n;
            unit += std::abs(d.first) + std::abs(d.second) == 1 ? n : 0;
        }
        *total = all;
        return all ? double(unit) / all : 1.0;
    };
    int total = 0;
    const double share = unitShare(count, &total);
    *steps = total;
    if (total < 6 || share >= 0.8)
        return share;
    std::vector<std::pair<int, QPoint>> common;
    for (const auto& [d, n] : count)
        if (std::abs(d.first) <= 3 && std::abs(d.second) <= 3)
            common.emplace_back(n, QPoint(d.first, d.second));
    std::sort(common.begin(), common.end(),
              [](const auto& x, const auto& y) { return x.first > y.first; });
    for (size_t k = 1; k < common.size(); ++k) {
        const QPoint a = common[0].second, b = common[k].second;
        if (a.x() * b.y() - a.y() * b.x() == 0)
            continue;
        TLatticeFit reshaped = *fit;
        if (!ReshapeLattice(&reshaped, a, b))
            break;
        int after = 0;
        const double reshapedShare = unitShare(ChainSteps(chains, reshaped, use), &after);
        if (reshapedShare > share) {
            *fit = reshaped;
            return reshapedShare;
        }
        break;
    }
    return share;
}

} // namespace

TCameraContext CameraContextOf(const TDesignDocument& document)
{
    TCameraContext context;
    const TDesignHeader& header = document.Header();
    const int cells = std::min(header.Width * header.Height, kMaxCells);
    context.Cells.resize(kGroupCount);
    for (int g = 0; g < kGroupCount; ++g) {
        context.Cells[size_t(g)].resize(size_t(std::max(0, cells)));
        for (int c = 0; c < cells; ++c)
            context.Cells[size_t(g)][size_t(c)] = document.CellValue(g, c);
    }
    return context;
}

// How far a click at is from an LED at led, in pitches along the lattice's axes: a click within
// half a pitch on both lies in the LED's own cell, the spot it sees, however steep the view
// that shears the lattice in the picture.
static double LatticeReach(const QPointF& led, const QPointF& at)
{
    return std::max(std::abs(led.x() - at.x()), std::abs(led.y() - at.y()));
}

bool CameraLedAt(const TCameraResult& result, const QPointF& camera, TCameraClickTaken* taken)
{
    if (!result.Fit.Ok)
        return false;
    const QPointF at = result.Fit.ToLattice.Map(camera);
    double best = 0.5;
    bool found = false;
    for (const TCameraGroupResult& g : result.Groups)
        for (const TCameraPlacement& p : g.Points) {
            const double d = LatticeReach(result.Fit.ToLattice.Map(p.Camera), at);
            if (d < best) {
                best = d;
                // The nearest LED must lie on the lattice, as the click demands.
                found = !(p.Flags & kPlacementOffGrid);
                taken->Group = g.Group;
                taken->Point = p.Point;
                taken->Camera = p.Camera;
            }
        }
    return found;
}

TCameraResult BuildCameraResult(const TPatternPlan& plan, const TDecodeResult& decoded,
                                int gridWidth, int gridHeight, const TCameraContext& context)
{
    TCameraResult result;
    result.GridWidth = gridWidth;
    result.GridHeight = gridHeight;
    const std::vector<TDecodedSpot>& spots = decoded.Spots;
    std::vector<QPointF> camera;
    camera.reserve(spots.size());
    for (const TDecodedSpot& s : spots)
        camera.emplace_back(s.X, s.Y);
    const auto chains = Chains(plan, spots);
    // The lattice from the spots read cleanly or standing one step from their chain neighbour;
    // misread ones (between LEDs, at a faint seed) are only snapped to it.
    const std::vector<bool> confirmed = ChainConfirmed(chains, camera);
    std::vector<bool> trusted(spots.size()), shape(spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        const TDecodedSpot& s = spots[i];
        trusted[i] = plan.ValidMessage(s.Message) && s.Erasures == 0 && s.Corrected == 0 &&
                     !s.FromSeed && !s.Duplicate && s.Margin >= 0.45 && s.Confidence >= 0.4;
        shape[i] = trusted[i] || (confirmed[i] && !s.FromSeed);
    }
    result.Fit = FitLattice(camera, 1, &shape);
    TLatticeFit& fit = result.Fit;
    if (fit.Ok) {
        // The chains step along the grid's axes; the fit must agree, and fit its spots closely.
        int steps = 0;
        const double share = SettleAxesOnChains(&fit, chains, shape, &steps);
        std::vector<double> residuals;
        for (size_t i = 0; i < spots.size(); ++i)
            if (shape[i] && fit.Inlier[i])
                residuals.push_back(fit.Residual[i]);
        std::sort(residuals.begin(), residuals.end());
        const double typical = residuals.empty() ? 1 : residuals[residuals.size() / 2];
        if (steps >= 6 && share < 0.6)
            result.FitDoubt = QStringLiteral("链上相邻的LED在网格中不相邻, 网格可能是斜的.");
        else if (typical > 0.15)
            result.FitDoubt = QStringLiteral("LED偏离网格过多, 网格可能不准.");
    }

    // The spots that decide a candidate: read cleanly, on the lattice.
    std::vector<size_t> decisive;
    if (fit.Ok)
        for (size_t i = 0; i < spots.size(); ++i)
            if (shape[i] && fit.Inlier[i])
                decisive.push_back(i);
    const int tolerance = std::max(2, int(decisive.size()) / 50);
    std::vector<int> runGroups = plan.Options().Groups;
    auto inRun = [&](int g) {
        return std::find(runGroups.begin(), runGroups.end(), g) != runGroups.end();
    };
    // Which other group holds each cell; where each wired point of the run's groups is.
    QHash<qint64, int> heldBy;
    std::map<std::pair<int, int>, QPoint> wired;
    if (gridWidth > 0)
        for (size_t g = 0; g < context.Cells.size(); ++g)
            for (size_t c = 0; c < context.Cells[g].size(); ++c) {
                const int v = context.Cells[g][c];
                if (v == 0)
                    continue;
                const QPoint cell(int(c) % gridWidth, int(c) / gridWidth);
                if (inRun(int(g)))
                    wired[{int(g), v}] = cell;
                else
                    heldBy.insert(CellKey(cell), int(g));
            }
    auto score = [&](TCameraCandidate* k) {
        const TOrientation& o = kOrientations[k->Orientation];
        for (size_t i : decisive) {
            const QPoint c = Turn(o, fit.Cell[i]) + k->Offset;
            if (c.x() < 0 || c.y() < 0 || c.x() >= gridWidth || c.y() >= gridHeight) {
                ++k->Outside;
                continue;
            }
            if (heldBy.contains(CellKey(c)))
                ++k->Held;
            const TPatternPoint pp = plan.PointOf(spots[i].Message);
            const auto w = wired.find({pp.Group, pp.Point});
            if (w != wired.end())
                (w->second == c ? k->WiredAgree : k->WiredDisagree) += 1;
        }
    };

    // The clicks: each on a found LED, within half a pitch.
    std::vector<std::pair<size_t, QPoint>> clicked; // spot, cell
    if (fit.Ok)
        for (const TCameraClick& click : context.Clicks) {
            const QPointF at = fit.ToLattice.Map(click.Camera);
            double best = 0.5;
            long nearest = -1;
            for (size_t i = 0; i < spots.size(); ++i) {
                if (!plan.ValidMessage(spots[i].Message))
                    continue;
                const double d = LatticeReach(fit.ToLattice.Map(camera[i]), at);
                if (d < best) {
                    best = d;
                    nearest = long(i);
                }
            }
            if (nearest < 0) {
                result.ClickError = QStringLiteral(
                    "点击处半个LED间距之内没有找到的LED, 点击未采用. 请点在一个标出的LED上.");
                break;
            }
            // The offset comes from where the LED sits, not from its code: it must sit on its
            // lattice cell, the cell under the click. A misread between LEDs near an LED not
            // found would shift the whole screen.
            const size_t n = size_t(nearest);
            const QPoint under(int(std::lround(at.x())), int(std::lround(at.y())));
            if (!fit.Inlier[n] || fit.Residual[n] > 0.25 || under != fit.Cell[n]) {
                const TPatternPoint pp = plan.PointOf(spots[n].Message);
                result.ClickError =
                    QStringLiteral("点击处的LED (组 %1 点 %2) 偏离网格, 点击未采用. "
                                   "请点在另一个标出的LED上.")
                        .arg(pp.Group + 1)
                        .arg(pp.Point);
                break;
            }
            if (click.Column < 0 || click.Row < 0 || click.Column >= gridWidth ||
                click.Row >= gridHeight) {
                result.ClickError = QStringLiteral("单元 (%1, %2) 不在网格中, 点击未采用.")
                                        .arg(click.Column)
                                        .arg(click.Row);
                break;
            }
            clicked.emplace_back(size_t(nearest), QPoint(click.Column, click.Row));
            TCameraClickTaken taken;
            const TPatternPoint pp = plan.PointOf(spots[size_t(nearest)].Message);
            taken.Group = pp.Group;
            taken.Point = pp.Point;
            taken.Camera = camera[size_t(nearest)];
            taken.Column = click.Column;
            taken.Row = click.Row;
            result.Taken.push_back(taken);
        }
    if (!result.ClickError.isEmpty()) {
        clicked.clear();
        result.Taken.clear();
    }

    // The ways the lattice may lie: the turns, or where the source mirrors, the mirrored ones.
    std::vector<TCameraCandidate> admitted;
    TCameraCandidate bestRefused;
    bool anyRefused = false;
    int upright = 0; // from reflections: 1 upright, -1 upside down
    if (fit.Ok && !decoded.Dropped.empty()) {
        if (UpsideDown(fit, spots, decoded.Dropped))
            upright = -1;
        else if (Upright(fit, spots, decoded.Dropped))
            upright = 1;
    }
    const bool fromClicks = !clicked.empty();
    bool fromWired = false;
    bool clicksAgree = false; // under some way the lattice may lie
    if (fit.Ok && result.ClickError.isEmpty()) {
        for (int k = context.Mirrored ? 4 : 0; k < (context.Mirrored ? 8 : 4); ++k) {
            const TOrientation& o = kOrientations[k];
            std::vector<QPoint> offsets;
            if (fromClicks) {
                const QPoint first = clicked[0].second - Turn(o, fit.Cell[clicked[0].first]);
                bool agree = true;
                for (const auto& c : clicked)
                    agree = agree && c.second - Turn(o, fit.Cell[c.first]) == first;
                if (agree)
                    offsets.push_back(first);
                clicksAgree = clicksAgree || agree;
            } else if (!wired.empty()) {
                // The wired points vote for an offset.
                std::map<std::pair<int, int>, int> votes;
                for (size_t i : decisive) {
                    const TPatternPoint pp = plan.PointOf(spots[i].Message);
                    const auto w = wired.find({pp.Group, pp.Point});
                    if (w == wired.end())
                        continue;
                    const QPoint d = w->second - Turn(o, fit.Cell[i]);
                    ++votes[{d.x(), d.y()}];
                }
                for (const auto& [d, n] : votes)
                    if (n >= 3)
                        offsets.push_back(QPoint(d.first, d.second));
            }
            const size_t voted = offsets.size();
            if (offsets.empty() && !fromClicks) {
                const QRect s = TurnRect(o, fit.Span);
                if (s.width() == gridWidth && s.height() == gridHeight)
                    offsets.push_back(-s.topLeft());
            }
            for (size_t n = 0; n < offsets.size(); ++n) {
                TCameraCandidate c;
                c.Orientation = k;
                c.Offset = offsets[n];
                score(&c);
                // An offset the wired points give must be the one most of them agree with.
                if (!fromClicks && n < voted && c.WiredAgree <= 2 * c.WiredDisagree)
                    continue;
                const bool reflectionsOk =
                    !(upright > 0 && (k == 1 || k == 5)) && !(upright < 0 && (k == 0 || k == 4));
                // Wired points that disagree are flagged, not refused: the old wiring may be
                // the wrong one.
                if (c.Outside <= tolerance && c.Held <= tolerance && reflectionsOk) {
                    fromWired = fromWired || c.WiredAgree >= 3;
                    admitted.push_back(c);
                } else if (!anyRefused ||
                           c.Outside + c.Held + c.WiredDisagree <
                               bestRefused.Outside + bestRefused.Held + bestRefused.WiredDisagree) {
                    bestRefused = c;
                    anyRefused = true;
                }
            }
        }
        // Wired points that agree with one way settle it against ways only the span admits.
        if (!fromClicks && fromWired) {
            int most = 0;
            for (const TCameraCandidate& c : admitted)
                most = std::max(most, c.WiredAgree);
            admitted.erase(
                std::remove_if(admitted.begin(), admitted.end(),
                               [&](const TCameraCandidate& c) { return c.WiredAgree < most; }),
                admitted.end());
        }
    }
    if (fit.Ok && fromClicks && clicked.size() >= 2 && !clicksAgree) {
        const TCameraClickTaken& a = result.Taken.front();
        const TCameraClickTaken& b = result.Taken.back();
        result.ClickError =
            QStringLiteral("两次点击不一致: 组 %1 点 %2 在单元 (%3, %4) 与组 %5 点 %6 "
                           "在单元 (%7, %8) 在画面中的相对位置不符, 点击未采用. "
                           "请检查这两个点击.")
                .arg(a.Group + 1)
                .arg(a.Point)
                .arg(a.Column)
                .arg(a.Row)
                .arg(b.Group + 1)
                .arg(b.Point)
                .arg(b.Column)
                .arg(b.Row);
        result.Taken.clear();
        admitted.clear();
    }
    // One click alone cannot be checked: a cell typed one off, or a click taken for the LED
    // beside, shifts every LED. It stands only where the span on both axes, the wired points or
    // a click on another LED confirm it.
    if (fit.Ok && fromClicks && admitted.size() == 1) {
        const TCameraCandidate& c = admitted[0];
        const QRect s = TurnRect(kOrientations[c.Orientation], fit.Span);
        const bool spanned =
            s.width() == gridWidth && s.height() == gridHeight && c.Offset == -s.topLeft();
        const bool wiredAgree = c.WiredAgree >= 3 && c.WiredAgree > 2 * c.WiredDisagree;
        std::set<qint64> cells;
        for (const auto& k : clicked)
            cells.insert(CellKey(fit.Cell[k.first]));
        if (!spanned && !wiredAgree && cells.size() < 2) {
            result.ClickUnconfirmed = true;
            // The second click is asked farthest from the first.
            const QPoint from = fit.Cell[clicked[0].first];
            std::vector<std::pair<int, size_t>> far;
            for (size_t i : decisive)
                if (fit.Residual[i] <= 0.25 && trusted[i]) {
                    const QPoint d = fit.Cell[i] - from;
                    far.emplace_back(d.x() * d.x() + d.y() * d.y(), i);
                }
            std::sort(far.begin(), far.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first; });
            for (size_t k = 0; k < far.size() && k < 5 && far[k].first > 0; ++k) {
                const size_t i = far[k].second;
                const TPatternPoint pp = plan.PointOf(spots[i].Message);
                const QPoint cell = Turn(kOrientations[c.Orientation], fit.Cell[i]) + c.Offset;
                result.Suggested.push_back({pp.Group, pp.Point, camera[i], cell.x(), cell.y()});
            }
        }
    }
    result.Candidates = admitted;
    if (fit.Ok && admitted.size() == 1) {
        if (result.ClickUnconfirmed)
            result.ClicksNeeded = int(context.Clicks.size()) + 1;
        result.Orientation = admitted[0].Orientation;
        Orient(&fit, kOrientations[result.Orientation]);
        result.Offset = admitted[0].Offset;
        result.OffsetKnown = true;
    } else if (fit.Ok) {
        result.Orientation = -1;
        const int given = int(context.Clicks.size());
        if (!result.ClickError.isEmpty()) {
            result.ClicksNeeded = std::max(1, given);
        } else if (fromClicks && admitted.empty() && anyRefused) {
            result.ClickError =
                bestRefused.Outside > tolerance
                    ? QStringLiteral(
                          "按此点击, %1 个LED会超出网格, 点击未采用. 请检查点击的LED和单元.")
                          .arg(bestRefused.Outside)
                : bestRefused.Held > tolerance
                    ? QStringLiteral("按此点击, %1 个LED会落在其他组的单元上, 点击未采用.")
                          .arg(bestRefused.Held)
                    : QStringLiteral("按此点击, 画面的方向与反光不符, 点击未采用.");
            result.ClicksNeeded = given;
            result.Taken.clear();
        } else if (fromClicks && admitted.size() > 1) {
            result.ClicksNeeded = given + 1;
        } else {
            result.ClicksNeeded = std::max(1, given);
        }
        if (!fromClicks && admitted.empty() &&
            (fit.Span.width() > std::max(gridWidth, gridHeight) ||
             fit.Span.height() > std::max(gridWidth, gridHeight)))
            result.Error = QStringLiteral("相机看到的LED超出网格 (%1 x %2), 请检查网格大小.")
                               .arg(fit.Span.width())
                               .arg(fit.Span.height());
    } else {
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
                if (heldBy.contains(CellKey(cell)))
                    p.Flags |= kPlacementHeld;
                const auto w = wired.find({pp.Group, pp.Point});
                if (w != wired.end() && w->second != cell)
                    p.Flags |= kPlacementWired;
                if (!result.FitDoubt.isEmpty())
                    p.Flags |= kPlacementFit;
                if (result.ClickUnconfirmed)
                    p.Flags |= kPlacementClick;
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
            const qint64 key = CellKey(QPoint(p.Column, p.Row));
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
