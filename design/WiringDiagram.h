// The wiring diagram: a printable page per group with the grid, the chain, its marks and point
// numbers, the group's facts and a legend; as PNG, PDF, or on any paged device (a printer).
#pragma once

#include "design/Wiring.h"

#include <QDate>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QRectF;

enum class TPaperSize { A4, A3 };

struct TDiagramOptions {
    int Group = -1;    // 0 to 15; -1: every group whose chain has a point
    bool Rear = false; // seen from behind the screen: columns mirrored left to right
    TPaperSize Paper = TPaperSize::A4;
    QString FileName; // the design file's name as shown on the page; empty: not saved yet
    QDate Date;       // printed on the page
};

constexpr int kDiagramImageDpi = 150; // PNG
constexpr int kDiagramPdfDpi = 600;

// The groups the diagram shows, in order: the one asked for (even when empty), or every group
// whose chain has a point.
std::vector<int> DiagramGroups(const TDesignHeader& header, const TDesignGroups& groups,
                               const TDiagramOptions& options);

// The paper in the orientation that suits the grid (landscape when it is wider than high), with
// no margins of its own: the page keeps its own.
QPageLayout DiagramPageLayout(const TDesignHeader& header, const TDiagramOptions& options);

// Paints one page onto page (device units, dotsPerMm of them per millimetre): the chain of
// every group in pageGroups, each in its PaperChainColour. One group: its point numbers when
// they fit; more: no numbers, and the legend names each group.
void PaintDiagramPage(QPainter& painter, const QRectF& page, double dotsPerMm,
                      const TDesignHeader& header, const TDesignGroups& groups,
                      const std::vector<int>& pageGroups, const TDiagramOptions& options);

// The PNG's picture: the page at kDiagramImageDpi, white; all the diagram's groups on the one
// page. Null when there is no group to show.
QImage DiagramImage(const TDesignHeader& header, const TDesignGroups& groups,
                    const TDiagramOptions& options);

// One page per group on a paged device (a PDF writer or a printer) whose page layout is set;
// the device's paint rectangle is the page. fromPage to toPage (from 1, both included; 0: from
// the first, to the last) limit the pages. Returns false when there is no page to paint or the
// painting failed.
bool PaintDiagramPages(QPagedPaintDevice& device, const TDesignHeader& header,
                       const TDesignGroups& groups, const TDiagramOptions& options,
                       int fromPage = 0, int toPage = 0);
