// The wiring diagram.
#include "design/WiringDiagram.h"

#include "design/GroupColours.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Sizes in millimetres.
constexpr double kMargin = 10;
constexpr double kTitleHeight = 9;
constexpr double kInfoHeight = 6;
// Used twice: between the facts line and the grid, and between the grid and the legend below it.
constexpr double kGridGap = 4;
constexpr double kLegendRow = 7;
constexpr double kTitleFont = 5.5;
constexpr double kTextFont = 3.4;
constexpr double kSmallestNumber = 1.3; // point numbers smaller than this are left out

const QColor kCellFill(0xEB, 0xEB, 0xEB);
const QColor kLine(0xB4, 0xB4, 0xB4);
const QColor kLineEighth(0x70, 0x70, 0x70);
const QColor kText(0x20, 0x20, 0x20);
const QColor kMarkOutline(0x30, 0x30, 0x30);

// The size is in device units, not points, so text scales with the page like the lines do. It is
// rounded and kept at 1 or more because QFont does not accept a pixel size of zero. The families
// are tried in order.
QFont DiagramFont(double pixels, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimHei"),
                      QStringLiteral("SimSun")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

// Text starts on whole device units: glyphs are then drawn the same whatever was drawn before
// (the glyph cache keeps glyphs by their fractional position), so that every program that draws
// the diagram writes the same pixels.
QPointF Snapped(double x, double y)
{
    return QPointF(std::round(x), std::round(y));
}

// State of one page while it is painted; the references must outlive it. Grid and Cell start out
// empty and are set only once the legend's height is known, so Legend must not use them, while
// Centre and the grid, chain, mark and number painters need them set.
struct TPage {
    QPainter& Painter;
    double Mm; // device units per millimetre
    const TDesignHeader& Header;
    const TDiagramOptions& Options;
    QRectF Grid; // the grid's rectangle
    double Cell = 0;

    // Middle of a cell in device units, mirrored in a rear view. On a grid 64 wide, cell 65 is
    // column 1 of row 1: its centre lies 1.5 cells from the left and 1.5 from the top, or 62.5
    // from the left in a rear view.
    QPointF Centre(int cell) const
    {
        return QPointF(Grid.left() + (WiringColumn(Header, cell, Options.Rear) + 0.5) * Cell,
                       Grid.top() + (WiringRow(Header, cell) + 0.5) * Cell);
    }
};

enum class TSwatch { Line, DashedLine, StartMark, EndMark };

struct TLegendEntry {
    TSwatch Swatch;
    QColor Colour;
    QString Text;
};

// Uses the same test as PaintChain, so the legend explains dashed lines exactly when the chain has
// one. Points 1, 2, 5 have a gap; 7, 8, 9 have none, as a chain need not begin at 1. Fewer than
// two points give false.
bool HasGaps(const TWiringChain& chain)
{
    for (size_t i = 1; i < chain.Points.size(); ++i) {
        if (chain.Points[i] != chain.Points[i - 1] + 1)
            return true;
    }
    return false;
}

// The width follows the cell within fixed limits: a 3 mm cell gives 0.42 mm, a 1 mm cell is raised
// from 0.14 to 0.2 mm and a 10 mm cell is held at 0.9 mm.
double ChainPenWidth(const TPage& page)
{
    return std::clamp(page.Cell * 0.14, 0.2 * page.Mm, 0.9 * page.Mm);
}

// Less than a cell, so neighbouring marks do not touch. PaintNumbers limits a number's width to
// the same share of the cell, so keep the two in step or the white end numbers may run over their
// discs.
double MarkDiameter(const TPage& page)
{
    return page.Cell * 0.72;
}

// Paints from the bottom up: cell fills, thin lines, darker lines, then the outline. Everything
// else in the grid is painted over this.
void PaintGrid(TPage& page, const std::vector<TWiringChain>& chains)
{
    QPainter& p = page.Painter;
    const int w = page.Header.Width, h = page.Header.Height;
    // Cells holding a point, as runs along each row.
    std::vector<char> used(size_t(w) * h, 0);
    // Columns are mirrored here once, so the fill loop below works in columns as seen. A cell used
    // by several groups is simply marked again.
    for (const TWiringChain& chain : chains) {
        for (int cell : chain.Cells)
            used[size_t(WiringRow(page.Header, cell)) * w +
                 WiringColumn(page.Header, cell, page.Options.Rear)] = 1;
    }
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w;) {
            if (!used[size_t(r) * w + c]) {
                ++c;
                continue;
            }
            // A run is filled as one rectangle, which leaves no antialiased seams between its
            // cells. With columns 3 to 5 used, c is 3, end stops at 6, three cells are filled and
            // the scan goes on at 6.
            int end = c;
            while (end < w && used[size_t(r) * w + end])
                ++end;
            p.fillRect(QRectF(page.Grid.left() + c * page.Cell, page.Grid.top() + r * page.Cell,
                              (end - c) * page.Cell, page.Cell),
                       kCellFill);
            c = end;
        }
    }
    // Lines between the cells, every eighth one darker (counted from column 0 and row 0, as on
    // the grid view), and the outline.
    const double thin = 0.1 * page.Mm;
    // The light lines come in the first pass and the darker ones in the second, so that the darker
    // ones stay whole where they cross.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass ? kLineEighth : kLine, pass ? 1.6 * thin : thin));
        for (int i = 1; i < w; ++i) {
            if ((i % 8 == 0) != bool(pass))
                continue;
            const double x = page.Grid.left() + (page.Options.Rear ? w - i : i) * page.Cell;
            p.drawLine(QPointF(x, page.Grid.top()), QPointF(x, page.Grid.bottom()));
        }
        for (int i = 1; i < h; ++i) {
            if ((i % 8 == 0) != bool(pass))
                continue;
            const double y = page.Grid.top() + i * page.Cell;
            p.drawLine(QPointF(page.Grid.left(), y), QPointF(page.Grid.right(), y));
        }
    }
    p.setPen(QPen(kLineEighth, 2 * thin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(page.Grid);
}

// Joins the cells in point order. Points and Cells run in parallel, so index i means the same
// point in both. A single point has no segment to draw.
void PaintChain(TPage& page, const TWiringChain& chain)
{
    if (chain.Points.size() < 2)
        return;
    QPainter& p = page.Painter;
    const QColor colour = QColor::fromRgb(PaperChainColour(chain.Group));
    QPen solid(colour, ChainPenWidth(page), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    // Round caps would lengthen each dash at both ends and narrow the gaps between them.
    dashed.setCapStyle(Qt::FlatCap);
    p.setBrush(Qt::NoBrush);
    // One line per segment: long self-crossing polylines are slow to stroke. A jump over
    // missing numbers dashed.
    std::vector<QLineF> lines, jumps;
    lines.reserve(chain.Cells.size());
    QPointF from = page.Centre(chain.Cells[0]);
    // For points 1, 2, 5 the segment from 1 to 2 goes to the solid lines and the one from 2 to 5
    // to the jumps.
    for (size_t i = 1; i < chain.Cells.size(); ++i) {
        const QPointF to = page.Centre(chain.Cells[i]);
        (chain.Points[i] != chain.Points[i - 1] + 1 ? jumps : lines).emplace_back(from, to);
        from = to;
    }
    // Either list may be empty; a count of zero draws nothing.
    p.setPen(solid);
    p.drawLines(lines.data(), int(lines.size()));
    p.setPen(dashed);
    p.drawLines(jumps.data(), int(jumps.size()));
}

void PaintMark(TPage& page, int cell, const QColor& colour)
{
    const double d = MarkDiameter(page);
    // The outline is 5 % of the diameter but at least 0.12 mm, so it stays visible on small cells.
    page.Painter.setPen(QPen(kMarkOutline, std::max(0.12 * page.Mm, d * 0.05)));
    page.Painter.setBrush(colour);
    page.Painter.drawEllipse(page.Centre(cell), d / 2, d / 2);
}

// A chain of one point gets the start mark alone; an end mark would cover it.
void PaintMarks(TPage& page, const TWiringChain& chain)
{
    if (chain.Empty())
        return;
    PaintMark(page, chain.Cells.front(), QColor::fromRgb(kChainStartMark));
    if (chain.Cells.size() > 1)
        PaintMark(page, chain.Cells.back(), QColor::fromRgb(kChainEndMark));
}

// Writes each point's number in its cell, all in one size, or none at all when that size would be
// too small to read. It must come after PaintMarks, since the first and last numbers stand on the
// discs.
void PaintNumbers(TPage& page, const TWiringChain& chain)
{
    if (chain.Empty())
        return;
    QPainter& p = page.Painter;
    // The largest size at which the widest number takes at most 72 % of a cell's width and
    // 40 % of its height.
    QFont font = DiagramFont(100);
    // Points ascend, so the last one is the largest and has the most digits.
    const QString widest = QString::number(chain.Points.back());
    const QFontMetricsF reference(font, p.device());
    // Measured at 100 pixels and scaled from there. If the widest number is 240 wide with capitals
    // 72 high, a cell of 100 units allows 72 / 240 = 0.3 by width and 40 / 72 = 0.56 by height;
    // the smaller gives 30 pixels.
    const double scale = std::min(page.Cell * 0.72 / reference.horizontalAdvance(widest),
                                  page.Cell * 0.4 / reference.capHeight());
    // Rounded down, so the whole pixel size never goes past the limits just worked out.
    const double pixels = std::floor(100 * scale);
    if (pixels < kSmallestNumber * page.Mm)
        return;
    font = DiagramFont(pixels);
    p.setFont(font);
    const QFontMetricsF metrics(font, p.device());
    const double pad = 0.06 * page.Cell;
    const double height = metrics.capHeight() + 2 * pad;
    // The return for an empty chain above keeps this from wrapping around below zero.
    const size_t last = chain.Cells.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const QString text = QString::number(chain.Points[i]);
        const QPointF centre = page.Centre(chain.Cells[i]);
        const double width = metrics.horizontalAdvance(text);
        // The two ends stand in white on their coloured discs. The other numbers get a white box
        // first, which keeps the chain's lines from running through the digits but would hide a
        // mark.
        const bool onMark = i == 0 || i == last;
        if (!onMark)
            p.fillRect(QRectF(centre.x() - width / 2 - pad, centre.y() - height / 2,
                              width + 2 * pad, height),
                       Qt::white);
        p.setPen(onMark ? Qt::white : kText);
        // drawText takes the baseline, and y grows downwards, so half the capital height below the
        // centre puts the digits in the middle of the cell.
        p.drawText(Snapped(centre.x() - width / 2, centre.y() + metrics.capHeight() / 2), text);
    }
}

// Legend entries laid out left to right in rows; returns the rows' height. Paints when paint.
double Legend(TPage& page, const std::vector<TLegendEntry>& entries, const QRectF& area, bool paint)
{
    // Measuring and painting share this code, so both wrap the entries alike as long as the area
    // has the same width and the fonts are the same.
    QPainter& p = page.Painter;
    const double mm = page.Mm;
    const QFont font = DiagramFont(kTextFont * mm);
    const QFontMetricsF metrics(font, p.device());
    const double swatch = 8 * mm, gap = 6 * mm, row = kLegendRow * mm;
    double x = area.left(), y = area.top();
    if (paint)
        p.setFont(font);
    for (const TLegendEntry& entry : entries) {
        const double width = swatch + 2 * mm + metrics.horizontalAdvance(entry.Text);
        // The first test lets an entry wider than the area stay at the start of its row; without
        // it such an entry would leave an empty row above itself.
        if (x > area.left() && x + width > area.right()) {
            x = area.left();
            y += row;
        }
        if (paint) {
            const double middle = y + row / 2;
            switch (entry.Swatch) {
            case TSwatch::Line:
            case TSwatch::DashedLine:
                p.setPen(QPen(entry.Colour, 0.6 * mm,
                              entry.Swatch == TSwatch::Line ? Qt::SolidLine : Qt::DashLine,
                              Qt::FlatCap));
                p.drawLine(QPointF(x, middle), QPointF(x + swatch, middle));
                break;
            case TSwatch::StartMark:
            case TSwatch::EndMark:
                p.setPen(QPen(kMarkOutline, 0.15 * mm));
                p.setBrush(entry.Colour);
                p.drawEllipse(QPointF(x + swatch / 2, middle), 1.8 * mm, 1.8 * mm);
                break;
            }
            p.setPen(kText);
            p.drawText(Snapped(x + swatch + 2 * mm, middle + metrics.capHeight() / 2), entry.Text);
        }
        x += width + gap;
    }
    // y is the top of the last row, so one more row is added: three rows end with y 14 mm below
    // the area's top and give 21 mm.
    return entries.empty() ? 0 : y + row - area.top();
}

QString DateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace

// The groups to draw, ascending; empty means there is nothing to draw, which the callers refuse. A
// group asked for by index is returned even when it holds no point and then gives a bare grid,
// whereas a negative index picks the groups that have a point on the grid.
std::vector<int> DiagramGroups(const TDesignHeader& header, const TDesignGroups& groups,
                               const TDiagramOptions& options)
{
    std::vector<int> result;
    if (!GridSizeValid(header.Width, header.Height))
        return result;
    if (options.Group >= 0) {
        if (options.Group < kGroupCount)
            result.push_back(options.Group);
        return result;
    }
    for (int g = 0; g < kGroupCount; ++g) {
        if (!WiringChain(header, groups, g).Empty())
            result.push_back(g);
    }
    return result;
}

// The page turns with the grid; a square grid stays upright. The layout has no margins because
// PaintDiagramPage keeps its own, and the two would add up.
QPageLayout DiagramPageLayout(const TDesignHeader& header, const TDiagramOptions& options)
{
    const QPageSize size(options.Paper == TPaperSize::A3 ? QPageSize::A3 : QPageSize::A4);
    const auto orientation =
        header.Width > header.Height ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Paints one page for the given groups; pageRect is in the painter's device units, and dotsPerMm
// must match them. The legend is measured before the grid is placed, because the grid takes the
// room that is left. With one group the page shows its point numbers, with several it tells the
// groups apart by colour.
void PaintDiagramPage(QPainter& painter, const QRectF& pageRect, double dotsPerMm,
                      const TDesignHeader& header, const TDesignGroups& groups,
                      const std::vector<int>& pageGroups, const TDiagramOptions& options)
{
    if (pageGroups.empty() || !GridSizeValid(header.Width, header.Height))
        return;
    const double mm = dotsPerMm;
    TPage page{painter, mm, header, options, {}, 0};
    std::vector<TWiringChain> chains;
    int points = 0;
    for (int g : pageGroups) {
        chains.push_back(WiringChain(header, groups, g));
        // Counts the points that are drawn: WiringChain drops cells outside the grid and the
        // second cell of a repeated number.
        points += int(chains.back().Points.size());
    }
    // Decided by the number of groups on the page, so a lone group without points still counts as
    // single.
    const bool single = chains.size() == 1;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF area = pageRect.adjusted(kMargin * mm, kMargin * mm, -kMargin * mm, -kMargin * mm);

    // Title and facts.
    const QString title = single ? QStringLiteral("组号 %1").arg(chains[0].Group + 1)
                                 : QStringLiteral("全部组（%1 组）").arg(chains.size());
    const QString view = options.Rear ? QStringLiteral("背视图：从屏幕背面看，左右镜像")
                                      : QStringLiteral("正视图：从屏幕正面看");
    const QString name = options.FileName.isEmpty() ? QStringLiteral("未保存")
                                                    : QFileInfo(options.FileName).fileName();
    // File name and date go in through one arg call, so a file name that itself contains %5 is
    // kept as it is and not replaced by the date.
    const QString facts = QStringLiteral("点数 %1    网格 %2x%3    文件 %4    日期 %5")
                              .arg(points)
                              .arg(header.Width)
                              .arg(header.Height)
                              .arg(name, DateText(options.Date));
    painter.setPen(kText);
    const QFont titleFont = DiagramFont(kTitleFont * mm, true);
    painter.setFont(titleFont);
    // A baseline, not a top edge: the letters rise from here towards the top of the area.
    const double titleBase = area.top() + kTitleFont * mm;
    painter.drawText(Snapped(area.left(), titleBase), title);
    const double titleWidth = QFontMetricsF(titleFont, painter.device()).horizontalAdvance(title);
    painter.setFont(DiagramFont(kTextFont * mm));
    painter.drawText(Snapped(area.left() + titleWidth + 6 * mm, titleBase), view);
    painter.drawText(Snapped(area.left(), area.top() + (kTitleHeight + kTextFont) * mm), facts);

    // Legend.
    std::vector<TLegendEntry> legend;
    if (single) {
        const TWiringChain& chain = chains[0];
        const QColor colour = QColor::fromRgb(PaperChainColour(chain.Group));
        // An empty chain has no first or last point to name, and front and back must not be called
        // on it.
        if (!chain.Empty()) {
            legend.push_back({TSwatch::StartMark, QColor::fromRgb(kChainStartMark),
                              QStringLiteral("起点：第 %1 点").arg(chain.Points.front())});
            legend.push_back({TSwatch::EndMark, QColor::fromRgb(kChainEndMark),
                              QStringLiteral("终点：第 %1 点").arg(chain.Points.back())});
        }
        legend.push_back({TSwatch::Line, colour, QStringLiteral("连线：按点序")});
        if (HasGaps(chain))
            legend.push_back({TSwatch::DashedLine, colour, QStringLiteral("虚线：点序中断")});
    } else {
        legend.push_back(
            {TSwatch::StartMark, QColor::fromRgb(kChainStartMark), QStringLiteral("起点")});
        legend.push_back(
            {TSwatch::EndMark, QColor::fromRgb(kChainEndMark), QStringLiteral("终点")});
        for (const TWiringChain& chain : chains)
            legend.push_back({TSwatch::Line, QColor::fromRgb(PaperChainColour(chain.Group)),
                              QStringLiteral("组号 %1（%2）：%3 点")
                                  .arg(chain.Group + 1)
                                  .arg(GroupColourName(chain.Group))
                                  .arg(chain.Points.size())});
    }
    // The first call only measures; its result then places the legend against the bottom edge.
    // Both areas have the same width, so the second call breaks the rows in the same places.
    const double legendHeight = Legend(page, legend, area, false);
    const QRectF legendArea(area.left(), area.bottom() - legendHeight, area.width(), legendHeight);
    Legend(page, legend, legendArea, true);

    // The grid, scaled to the room left.
    const double top = area.top() + (kTitleHeight + kInfoHeight + kGridGap) * mm;
    const QRectF room(area.left(), top, area.width(), legendArea.top() - kGridGap * mm - top);
    // The smaller ratio keeps the cells square and the grid inside the room. A 64 x 32 grid on A4
    // with one legend row has 277 x 160 mm: 4.33 mm by width against 5 mm by height, so 4.33 mm is
    // used.
    page.Cell = std::min(room.width() / header.Width, room.height() / header.Height);
    // Centred across the page but set against the top of the room, so spare height is left above
    // the legend.
    page.Grid = QRectF(room.left() + (room.width() - page.Cell * header.Width) / 2, room.top(),
                       page.Cell * header.Width, page.Cell * header.Height);
    // Each layer is finished for all groups before the next begins, so no group's line crosses
    // another group's marks, and the numbers come out on top.
    PaintGrid(page, chains);
    for (const TWiringChain& chain : chains)
        PaintChain(page, chain);
    for (const TWiringChain& chain : chains)
        PaintMarks(page, chain);
    if (single)
        PaintNumbers(page, chains[0]);
    painter.restore();
}

// All the chosen groups share the one picture, unlike PaintDiagramPages, which gives each its own
// page. The image is null when there is nothing to draw.
QImage DiagramImage(const TDesignHeader& header, const TDesignGroups& groups,
                    const TDiagramOptions& options)
{
    const std::vector<int> pageGroups = DiagramGroups(header, groups, options);
    if (pageGroups.empty())
        return QImage();
    const QRect rect = DiagramPageLayout(header, options).fullRectPixels(kDiagramImageDpi);
    QImage image(rect.size(), QImage::Format_RGB32);
    // Stored in the image so that it prints at the paper's true size. An inch is 0.0254 m; 300
    // dots per inch, for example, would give 11811 per metre.
    const int dotsPerMeter = int(std::lround(kDiagramImageDpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds undefined pixels, and the page painter does not fill its background.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintDiagramPage(painter, QRectF(QPointF(0, 0), QSizeF(rect.size())), kDiagramImageDpi / 25.4,
                     header, groups, pageGroups, options);
    return image;
}

// Paints one page per group. Pages count from 1 and both ends are included; a fromPage below 1
// means the first page and a toPage of 0 or less means the last. False means that nothing was in
// range or that painting failed.
bool PaintDiagramPages(QPagedPaintDevice& device, const TDesignHeader& header,
                       const TDesignGroups& groups, const TDiagramOptions& options, int fromPage,
                       int toPage)
{
    std::vector<int> pageGroups = DiagramGroups(header, groups, options);
    const int count = int(pageGroups.size());
    // With five groups, pages 2 to 3 give first = 1 and last = 3, so indices 1 and 2 are painted.
    const int first = std::max(fromPage, 1) - 1;
    const int last = toPage > 0 ? std::min(toPage, count) : count; // exclusive
    // Checked before the painter is opened, so an empty range starts no document on the device.
    if (first >= last)
        return false;
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    const QRectF page(0, 0, device.width(), device.height());
    QPainter painter(&device);
    if (!painter.isActive())
        return false;
    for (int i = first; i < last; ++i) {
        // The device begins with a page of its own; a call before the first group would leave that
        // one blank.
        if (i > first)
            device.newPage();
        PaintDiagramPage(painter, page, dotsPerMm, header, groups, {pageGroups[i]}, options);
    }
    // Ending the painter here, and not in its destructor, lets its result be returned.
    return painter.end();
}
