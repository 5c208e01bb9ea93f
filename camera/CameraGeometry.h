// From camera pixels to grid cells: the lattice of LED positions found from the steps between
// neighbouring spots, a homography from lattice to camera fitted robustly (RANSAC), and every
// spot snapped to its lattice cell.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <vector>

// A plane projective map (3 x 3, row by row).
struct THomography {
    double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    QPointF Map(const QPointF& p) const;
    bool Inverse(THomography* inverse) const;
    // Least squares over at least four pairs (exact for four); false when degenerate.
    static bool Fit(const std::vector<QPointF>& from, const std::vector<QPointF>& to,
                    THomography* h);
};

struct TLatticeFit {
    bool Ok = false;
    QString Error;
    THomography ToCamera;         // lattice (column, row) to camera pixel
    THomography ToLattice;        // its inverse
    std::vector<QPoint> Cell;     // per spot: its lattice cell (before any offset)
    std::vector<double> Residual; // per spot: distance from its cell's centre, in lattice steps
    std::vector<bool> Inlier;     // residual small enough to trust the cell
    QRect Span;                   // the lattice cells of the inliers
    double Spacing = 0;           // typical camera distance between neighbours
};

// Spots in camera pixels; columns run along the lattice direction nearer the camera's x axis,
// rows along the other, both growing the way the camera's axes grow. With trusted (one flag per
// spot), the lattice is found from the trusted spots alone (misread spots between LEDs would
// halve its steps) and every spot is snapped to it. The span counts only inliers with an inlier
// beside them (and with trusted, trusted ones).
TLatticeFit FitLattice(const std::vector<QPointF>& spots, unsigned seed = 1,
                       const std::vector<bool>* trusted = nullptr);

// Gives the fit new lattice axes: the lattice steps a and b (integer, |det| 1) become the unit
// steps, then the axes are named as FitLattice names them (columns nearer the camera's x axis,
// both growing with the camera's axes). Cells, span and maps follow; false when a and b do not
// span the lattice.
bool ReshapeLattice(TLatticeFit* fit, const QPoint& a, const QPoint& b);
