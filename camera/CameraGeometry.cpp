#include "camera/CameraGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <random>

#include <QSet>

namespace {

using TMatrix = std::array<double, 9>;

TMatrix Multiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix c{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            c[size_t(r * 3 + k)] = a[size_t(r * 3)] * b[size_t(k)] +
                                   a[size_t(r * 3 + 1)] * b[size_t(3 + k)] +
                                   a[size_t(r * 3 + 2)] * b[size_t(6 + k)];
    return c;
}

// Moves the centroid to 0 and the mean distance to sqrt(2).
TMatrix Normaliser(const std::vector<QPointF>& points)
{
    double cx = 0, cy = 0;
    for (const QPointF& p : points) {
        cx += p.x();
        cy += p.y();
    }
    cx /= double(points.size());
    cy /= double(points.size());
    double d = 0;
    for (const QPointF& p : points)
        d += std::hypot(p.x() - cx, p.y() - cy);
    d /= double(points.size());
    const double s = d > 1e-12 ? std::sqrt(2.0) / d : 1.0;
    return {s, 0, -s * cx, 0, s, -s * cy, 0, 0, 1};
}

QPointF Apply(const TMatrix& m, const QPointF& p)
{
    const double w = m[6] * p.x() + m[7] * p.y() + m[8];
    return {(m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w};
}

bool Invert(const TMatrix& m, TMatrix* out)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (std::abs(det) < 1e-15)
        return false;
    *out = {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
            C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
    return true;
}

bool Solve8(std::array<std::array<double, 9>, 8>& m, std::array<double, 8>* x)
{
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::abs(m[size_t(r)][size_t(col)]) > std::abs(m[size_t(pivot)][size_t(col)]))
                pivot = r;
        if (std::abs(m[size_t(pivot)][size_t(col)]) < 1e-12)
            return false;
        std::swap(m[size_t(pivot)], m[size_t(col)]);
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double f = m[size_t(r)][size_t(col)] / m[size_t(col)][size_t(col)];
            for (int k = col; k < 9; ++k)
                m[size_t(r)][size_t(k)] -= f * m[size_t(col)][size_t(k)];
        }
    }
    for (int r = 0; r < 8; ++r)
        (*x)[size_t(r)] = m[size_t(r)][8] / m[size_t(r)][size_t(r)];
    return true;
}

struct TNeighbours {
    std::vector<std::vector<int>> Near; // per spot, spots within the query radius
};

TNeighbours FindNeighbours(const std::vector<QPointF>& spots, double radius)
{
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const QPointF& p : spots) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    const double cell = std::max(radius, 1e-6);
    const int gw = std::min(4096, int((x1 - x0) / cell) + 1);
    const int gh = std::min(4096, int((y1 - y0) / cell) + 1);
    auto bucket = [&](const QPointF& p, int* gx, int* gy) {
        *gx = std::clamp(int((p.x() - x0) / cell), 0, gw - 1);
        *gy = std::clamp(int((p.y() - y0) / cell), 0, gh - 1);
    };
    std::vector<std::vector<int>> grid(size_t(gw) * size_t(gh));
    for (size_t i = 0; i < spots.size(); ++i) {
        int gx, gy;
        bucket(spots[i], &gx, &gy);
        grid[size_t(gy) * size_t(gw) + size_t(gx)].push_back(int(i));
    }
    TNeighbours n;
    n.Near.resize(spots.size());
    const double r2 = radius * radius;
    for (size_t i = 0; i < spots.size(); ++i) {
        int cx, cy;
        bucket(spots[i], &cx, &cy);
        for (int gy = std::max(0, cy - 1); gy <= std::min(gh - 1, cy + 1); ++gy)
            for (int gx = std::max(0, cx - 1); gx <= std::min(gw - 1, cx + 1); ++gx)
                for (int j : grid[size_t(gy) * size_t(gw) + size_t(gx)]) {
                    if (size_t(j) == i)
                        continue;
                    const QPointF d = spots[size_t(j)] - spots[i];
                    if (d.x() * d.x() + d.y() * d.y() <= r2)
                        n.Near[i].push_back(j);
                }
    }
    return n;
}

double Length(const QPointF& p)
{
    return std::hypot(p.x(), p.y());
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Angle between two undirected directions, 0 to 90 degrees.
double AxisAngle(double a, double b)
{
    double d = std::fmod(std::abs(a - b), M_PI);
    return std::min(d, M_PI - d) * 180.0 / M_PI;
}

} // namespace

QPointF THomography::Map(const QPointF& p) const
{
    TMatrix m;
    std::copy(std::begin(M), std::end(M), m.begin());
    return Apply(m, p);
}

bool THomography::Inverse(THomography* inverse) const
{
    TMatrix m, out;
    std::copy(std::begin(M), std::end(M), m.begin());
    if (!Invert(m, &out))
        return false;
    std::copy(out.begin(), out.end(), inverse->M);
    return true;
}

bool THomography::Fit(const std::vector<QPointF>& from, const std::vector<QPointF>& to,
                      THomography* h)
{
    if (from.size() < 4 || from.size() != to.size())
        return false;
    const TMatrix tf = Normaliser(from), tt = Normaliser(to);
    std::array<std::array<double, 9>, 8> normal{};
    for (size_t i = 0; i < from.size(); ++i) {
        const QPointF a = Apply(tf, from[i]), b = Apply(tt, to[i]);
        const double X = a.x(), Y = a.y(), x = b.x(), y = b.y();
        const double rows[2][9] = {{X, Y, 1, 0, 0, 0, -X * x, -Y * x, x},
                                   {0, 0, 0, X, Y, 1, -X * y, -Y * y, y}};
        for (const auto& r : rows)
            for (int p = 0; p < 8; ++p)
                for (int q = 0; q < 9; ++q)
                    normal[size_t(p)][size_t(q)] += r[p] * r[q];
    }
    std::array<double, 8> x{};
    if (!Solve8(normal, &x))
        return false;
    const TMatrix hn = {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 1};
    TMatrix ttInverse;
    if (!Invert(tt, &ttInverse))
        return false;
    const TMatrix m = Multiply(ttInverse, Multiply(hn, tf));
    if (std::abs(m[8]) < 1e-15)
        return false;
    for (int i = 0; i < 9; ++i)
        h->M[i] = m[size_t(i)] / m[8];
    return true;
}

namespace {

// The lattice cells of the inliers that have an inlier beside them: a lone spot (a reflection
// standing where no LED is seen) does not widen the span.
QRect InlierSpan(const std::vector<QPoint>& cells, const std::vector<bool>& inlier, bool* any)
{
    QSet<qint64> taken;
    auto key = [](const QPoint& c) { return qint64(c.y()) * 4294967296LL + qint64(c.x()); };
    for (size_t i = 0; i < cells.size(); ++i)
        if (inlier[i])
            taken.insert(key(cells[i]));
    QRect span;
    *any = false;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!inlier[i])
            continue;
        const QPoint c = cells[i];
        bool beside = false;
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            beside = beside || taken.contains(key(c + d));
        if (!beside)
            continue;
        const QRect one(c, QSize(1, 1));
        span = *any ? span.united(one) : one;
        *any = true;
    }
    return span;
}

} // namespace

TLatticeFit FitLattice(const std::vector<QPointF>& spots, unsigned seed,
                       const std::vector<bool>* trusted)
{
    TLatticeFit fit;
    const size_t n = spots.size();
    if (trusted && trusted->size() == n) {
        std::vector<QPointF> sure;
        for (size_t i = 0; i < n; ++i)
            if ((*trusted)[i])
                sure.push_back(spots[i]);
        if (sure.size() >= 4 && sure.size() < n) {
            // The lattice from the trusted spots alone; every spot snapped to it.
            const TLatticeFit inner = FitLattice(sure, seed);
            fit.Cell.assign(n, QPoint());
            fit.Residual.assign(n, 1e9);
            fit.Inlier.assign(n, false);
            fit.Error = inner.Error;
            if (!inner.Ok)
                return fit;
            fit.ToCamera = inner.ToCamera;
            fit.ToLattice = inner.ToLattice;
            fit.Spacing = inner.Spacing;
            std::vector<bool> trustedInlier(n, false);
            for (size_t i = 0, k = 0; i < n; ++i) {
                const QPointF l = fit.ToLattice.Map(spots[i]);
                const QPoint cell(int(std::lround(l.x())), int(std::lround(l.y())));
                fit.Cell[i] = cell;
                fit.Residual[i] = Length(l - QPointF(cell));
                fit.Inlier[i] = fit.Residual[i] < 0.25;
                if ((*trusted)[i])
                    trustedInlier[i] = inner.Inlier[k++] && fit.Inlier[i];
            }
            bool any = false;
            fit.Span = InlierSpan(fit.Cell, trustedInlier, &any);
            fit.Ok = any;
            if (any)
                fit.Error.clear();
            else
                fit.Error = QStringLiteral("no lattice fits the LEDs");
            return fit;
        }
    }
    fit.Cell.assign(n, QPoint());
    fit.Residual.assign(n, 1e9);
    fit.Inlier.assign(n, false);
    if (n < 4) {
        fit.Error = QStringLiteral("too few LEDs for a lattice");
        return fit;
    }
    // Typical spacing from each spot's nearest neighbour.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const QPointF& p : spots) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    double radius = 3.0 * std::sqrt(std::max(1.0, (x1 - x0) * (y1 - y0)) / double(n));
    TNeighbours near = FindNeighbours(spots, radius);
    std::vector<double> nearest(n, 0);
    for (size_t i = 0; i < n; ++i) {
        double best = 1e18;
        for (int j : near.Near[i])
            best = std::min(best, Length(spots[size_t(j)] - spots[i]));
        nearest[i] = best < 1e17 ? best : 0;
    }
    std::vector<double> known;
    for (double d : nearest)
        if (d > 0)
            known.push_back(d);
    const double spacing = Median(known);
    fit.Spacing = spacing;
    if (spacing <= 0) {
        fit.Error = QStringLiteral("no neighbouring LEDs");
        return fit;
    }
    near = FindNeighbours(spots, 2.6 * spacing);
    for (size_t i = 0; i < n; ++i)
        if (nearest[i] <= 0)
            nearest[i] = spacing;

    // The two lattice directions: the peaks of the neighbour steps' angles.
    std::vector<double> histogram(180, 0);
    for (size_t i = 0; i < n; ++i)
        for (int j : near.Near[i]) {
            const QPointF d = spots[size_t(j)] - spots[i];
            if (Length(d) > 1.35 * nearest[i])
                continue;
            double a = std::atan2(d.y(), d.x());
            if (a < 0)
                a += M_PI;
            histogram[size_t(std::min(179, int(a * 180.0 / M_PI)))] += 1;
        }
    auto smoothed = [&](int b) {
        double s = 0;
        for (int k = -3; k <= 3; ++k)
            s += histogram[size_t((b + k + 180) % 180)];
        return s;
    };
    int first = 0;
    for (int b = 1; b < 180; ++b)
        if (smoothed(b) > smoothed(first))
            first = b;
    int second = -1;
    for (int b = 0; b < 180; ++b) {
        const int d = std::min(std::abs(b - first), 180 - std::abs(b - first));
        if (d >= 35 && (second < 0 || smoothed(b) > smoothed(second)))
            second = b;
    }
    if (second < 0 || smoothed(second) <= 0) {
        fit.Error = QStringLiteral("the LEDs form no lattice");
        return fit;
    }
    double angleU = (first + 0.5) * M_PI / 180.0, angleV = (second + 0.5) * M_PI / 180.0;
    if (std::abs(std::cos(angleV)) > std::abs(std::cos(angleU)))
        std::swap(angleU, angleV);
    QPointF u0(std::cos(angleU), std::sin(angleU)), v0(std::cos(angleV), std::sin(angleV));
    if (u0.x() < 0)
        u0 = -u0;
    if (v0.y() < 0)
        v0 = -v0;

    // Each spot's own steps along both directions, where it has such neighbours.
    std::vector<QPointF> localU(n), localV(n);
    std::vector<bool> hasU(n, false), hasV(n, false);
    for (size_t i = 0; i < n; ++i) {
        QPointF su, sv;
        int cu = 0, cv = 0;
        for (int j : near.Near[i]) {
            QPointF d = spots[size_t(j)] - spots[i];
            const double len = Length(d);
            if (len > 1.45 * nearest[i])
                continue;
            const double a = std::atan2(d.y(), d.x());
            if (AxisAngle(a, angleU) < 20) {
                if (d.x() * u0.x() + d.y() * u0.y() < 0)
                    d = -d;
                su += d;
                ++cu;
            } else if (AxisAngle(a, angleV) < 20) {
                if (d.x() * v0.x() + d.y() * v0.y() < 0)
                    d = -d;
                sv += d;
                ++cv;
            }
        }
        if (cu) {
            localU[i] = su / cu;
            hasU[i] = true;
        }
        if (cv) {
            localV[i] = sv / cv;
            hasV[i] = true;
        }
    }

    // Lattice coordinates by walking from spot to neighbour with the local steps.
    double cx = 0, cy = 0;
    for (const QPointF& p : spots) {
        cx += p.x();
        cy += p.y();
    }
    cx /= double(n);
    cy /= double(n);
    std::vector<bool> assigned(n, false);
    std::vector<QPointF> basisU(n), basisV(n);
    std::vector<std::pair<QPointF, QPointF>> pairs; // (lattice, camera)
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::hypot(spots[size_t(a)].x() - cx, spots[size_t(a)].y() - cy) <
               std::hypot(spots[size_t(b)].x() - cx, spots[size_t(b)].y() - cy);
    });
    std::vector<QPoint> walked(n);
    for (int start : order) {
        if (assigned[size_t(start)] || !hasU[size_t(start)] || !hasV[size_t(start)])
            continue;
        if (!pairs.empty())
            break; // one walk: the part connected to the spot nearest the middle
        assigned[size_t(start)] = true;
        basisU[size_t(start)] = localU[size_t(start)];
        basisV[size_t(start)] = localV[size_t(start)];
        walked[size_t(start)] = QPoint(0, 0);
        std::deque<int> queue{start};
        while (!queue.empty()) {
            const int p = queue.front();
            queue.pop_front();
            pairs.emplace_back(QPointF(walked[size_t(p)]), spots[size_t(p)]);
            const QPointF U = basisU[size_t(p)], V = basisV[size_t(p)];
            const double det = U.x() * V.y() - U.y() * V.x();
            if (std::abs(det) < 1e-9)
                continue;
            for (int q : near.Near[size_t(p)]) {
                if (assigned[size_t(q)])
                    continue;
                const QPointF d = spots[size_t(q)] - spots[size_t(p)];
                const double a = (d.x() * V.y() - d.y() * V.x()) / det;
                const double b = (U.x() * d.y() - U.y() * d.x()) / det;
                const double ra = std::round(a), rb = std::round(b);
                if (std::abs(a - ra) > 0.22 || std::abs(b - rb) > 0.22 || (ra == 0 && rb == 0) ||
                    std::abs(ra) > 2 || std::abs(rb) > 2)
                    continue;
                assigned[size_t(q)] = true;
                walked[size_t(q)] = walked[size_t(p)] + QPoint(int(ra), int(rb));
                basisU[size_t(q)] = hasU[size_t(q)] ? (localU[size_t(q)] + U) / 2 : U;
                basisV[size_t(q)] = hasV[size_t(q)] ? (localV[size_t(q)] + V) / 2 : V;
                queue.push_back(q);
            }
        }
    }
    if (pairs.size() < 4) {
        fit.Error = QStringLiteral("the LEDs form no lattice");
        return fit;
    }

    // RANSAC on the walked coordinates, then grow by snapping every spot and fitting again.
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, pairs.size() - 1);
    THomography best;
    size_t bestCount = 0;
    auto countInliers = [&](const THomography& h) {
        size_t count = 0;
        for (const auto& pr : pairs) {
            const QPointF e = h.Map(pr.first) - pr.second;
            if (Length(e) < 0.2 * spacing)
                ++count;
        }
        return count;
    };
    const int iterations = pairs.size() == 4 ? 1 : 300;
    for (int it = 0; it < iterations; ++it) {
        std::vector<QPointF> from, to;
        std::array<size_t, 4> chosen{};
        for (size_t k = 0; k < 4; ++k) {
            size_t c;
            int tries = 0;
            do {
                c = pairs.size() == 4 ? k : pick(random);
            } while (std::find(chosen.begin(), chosen.begin() + long(k), c) !=
                         chosen.begin() + long(k) &&
                     ++tries < 20);
            chosen[k] = c;
            from.push_back(pairs[c].first);
            to.push_back(pairs[c].second);
        }
        THomography h;
        if (!THomography::Fit(from, to, &h))
            continue;
        const size_t count = countInliers(h);
        if (count > bestCount) {
            bestCount = count;
            best = h;
        }
    }
    if (bestCount < 4) {
        fit.Error = QStringLiteral("no lattice fits the LEDs");
        return fit;
    }
    {
        std::vector<QPointF> from, to;
        for (const auto& pr : pairs)
            if (Length(best.Map(pr.first) - pr.second) < 0.2 * spacing) {
                from.push_back(pr.first);
                to.push_back(pr.second);
            }
        THomography refined;
        if (THomography::Fit(from, to, &refined))
            best = refined;
    }
    THomography inverse;
    for (int round = 0; round < 4; ++round) {
        if (!best.Inverse(&inverse)) {
            fit.Error = QStringLiteral("no lattice fits the LEDs");
            return fit;
        }
        std::vector<QPointF> from, to;
        for (size_t i = 0; i < n; ++i) {
            const QPointF l = inverse.Map(spots[i]);
            const QPoint cell(int(std::lround(l.x())), int(std::lround(l.y())));
            fit.Cell[i] = cell;
            fit.Residual[i] = Length(l - QPointF(cell));
            fit.Inlier[i] = fit.Residual[i] < 0.25;
            if (fit.Inlier[i]) {
                from.push_back(QPointF(cell));
                to.push_back(spots[i]);
            }
        }
        THomography refined;
        if (round < 3 && THomography::Fit(from, to, &refined))
            best = refined;
    }
    fit.ToCamera = best;
    fit.ToLattice = inverse;
    bool any = false;
    fit.Span = InlierSpan(fit.Cell, fit.Inlier, &any);
    fit.Ok = any;
    if (!any)
        fit.Error = QStringLiteral("no lattice fits the LEDs");
    return fit;
}

bool ReshapeLattice(TLatticeFit* fit, const QPoint& a, const QPoint& b)
{
    const int det = a.x() * b.y() - a.y() * b.x();
    if (det != 1 && det != -1)
        return false;
    // new = T old with T = [a b]^-1 (integer since |det| is 1).
    int t[4] = {b.y() * det, -b.x() * det, -a.y() * det, a.x() * det};
    auto apply = [&](const QPoint& p) {
        return QPoint(t[0] * p.x() + t[1] * p.y(), t[2] * p.x() + t[3] * p.y());
    };
    // Name the axes as the fit does: the one nearer the camera's x axis first, both growing
    // with the camera's axes.
    QPointF middle;
    if (fit->Span.isValid())
        middle = QPointF(fit->Span.center());
    const QPointF c = fit->ToCamera.Map(middle);
    QPointF sa = fit->ToCamera.Map(middle + QPointF(a)) - c;
    QPointF sb = fit->ToCamera.Map(middle + QPointF(b)) - c;
    if (std::abs(sb.x()) * Length(sa) > std::abs(sa.x()) * Length(sb)) {
        std::swap(t[0], t[2]);
        std::swap(t[1], t[3]);
        std::swap(sa, sb);
    }
    if (sa.x() < 0) {
        t[0] = -t[0];
        t[1] = -t[1];
    }
    if (sb.y() < 0) {
        t[2] = -t[2];
        t[3] = -t[3];
    }
    for (QPoint& c : fit->Cell)
        c = apply(c);
    bool any = false;
    const QRect span = InlierSpan(fit->Cell, fit->Inlier, &any);
    if (any)
        fit->Span = span;
    // ToLattice: T after it; ToCamera: before it, T^-1 = the matrix of columns a', b'.
    const double det2 = double(t[0] * t[3] - t[1] * t[2]);
    const double tm[9] = {double(t[0]), double(t[1]), 0, double(t[2]), double(t[3]), 0, 0, 0, 1};
    const double ti[9] = {t[3] / det2, -t[1] / det2, 0, -t[2] / det2, t[0] / det2, 0, 0, 0, 1};
    auto multiply = [](const double* x, const double* y, double* out) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                out[r * 3 + k] =
                    x[r * 3] * y[k] + x[r * 3 + 1] * y[3 + k] + x[r * 3 + 2] * y[6 + k];
    };
    double out[9];
    multiply(tm, fit->ToLattice.M, out);
    std::copy(out, out + 9, fit->ToLattice.M);
    multiply(fit->ToCamera.M, ti, out);
    std::copy(out, out + 9, fit->ToCamera.M);
    return true;
}
