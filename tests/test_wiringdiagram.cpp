// The wiring diagram: which groups it shows, where its marks land, mirroring, paper and errors.
#include "design/WiringDiagram.h"
#include "files/DiagramFile.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Centre of the box around the pixels of exactly one colour above the legend (the lowest 20 mm
// of the page); (-1, -1) when there are none.
QPointF CentreOf(const QImage& image, QRgb colour)
{
    // The legend repeats the colours searched for here, so counting its pixels would stretch the
    // box. For a page 1240 pixels high at 150 dpi, 20 mm is 118.1 pixels, so rows 0 to 1120 are
    // searched.
    const int bottom = image.height() - 20 * kDiagramImageDpi / 25.4;
    QRect box;
    for (int y = 0; y < bottom; ++y) {
        // Reading a row as QRgb values needs an image with 32 bits per pixel.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The alpha byte is forced to opaque before comparing, so colour must be passed with
            // alpha 0xFF or nothing matches.
            if ((line[x] | 0xFF000000) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    // QRectF keeps the half pixel that QRect::center() would round away: a box over columns 10 to
    // 13 has its centre at 12.0, one over 10 to 12 at 11.5.
    return box.isNull() ? QPointF(-1, -1) : QRectF(box).center();
}

// An 8 x 6 grid, its chain from cell (1, 1) to cell (6, 4).
const char* const kChain = "8x6\n"
                           ". . . . . . . .\n"
                           ". 1 2 3 4 5 6 .\n"
                           ". . . . . . 7 .\n"
                           ". . . . . . 8 .\n"
                           ". . . . . . 9 .\n"
                           ". . . . . . . .\n";

// Group counts from 0, so this picks the text's group 1. File name and date are fixed, so two
// images made from these options differ only by what a test changes.
TDiagramOptions Options(bool rear = false, TPaperSize paper = TPaperSize::A4)
{
    TDiagramOptions options;
    options.Group = 0;
    options.Rear = rear;
    options.Paper = paper;
    options.FileName = QStringLiteral("screen.wzd");
    options.Date = QDate(2026, 5, 4);
    return options;
}

} // namespace

TEST(WiringDiagram, MarksSitOnTheFirstAndLastCellsAndTheRearViewMirrors)
{
    // Point 1 is in column 1, row 1 and point 9 in column 6, row 4. The two marks alone therefore
    // give both the cell size and the position of the grid.
    const TTextDesign d = DesignFromText(kChain);
    const QImage front = DiagramImage(d.Header, *d.Groups, Options());
    // A4 landscape at 150 dpi, since the grid is wider than high.
    ASSERT_EQ(front.size(), QSize(1754, 1240));
    const QPointF start = CentreOf(front, kChainStartMark);
    const QPointF end = CentreOf(front, kChainEndMark);
    // Five columns and three rows apart, on square cells.
    const double cell = (end.x() - start.x()) / 5;
    // Also fails when both marks are missing: both centres are then (-1, -1) and the cell size
    // comes out as 0.
    EXPECT_GT(cell, 0);
    EXPECT_NEAR(end.y() - start.y(), 3 * cell, 1);
    // The grid is scaled to the page: its six rows take most of the page's height.
    EXPECT_GT(6 * cell, 0.6 * front.height());
    EXPECT_LT(8 * cell, front.width());

    // Seen from behind: the same rows, the columns mirrored about the page's middle.
    const QImage rear = DiagramImage(d.Header, *d.Groups, Options(true));
    const QPointF rearStart = CentreOf(rear, kChainStartMark);
    const QPointF rearEnd = CentreOf(rear, kChainEndMark);
    // Column c moves to column 7 - c, so the start mark lands where column 6 was. The tolerance of
    // one pixel covers rounding and the half pixels of the centres.
    EXPECT_NEAR(rearStart.x(), front.width() - 1 - start.x(), 1);
    EXPECT_NEAR(rearEnd.x(), front.width() - 1 - end.x(), 1);
    EXPECT_NEAR(rearStart.y(), start.y(), 1);
    EXPECT_NEAR(rearEnd.y(), end.y(), 1);
    EXPECT_NE(rear, front);

    // On A3 the grid grows with the page (by more than the paper, as the texts keep their size).
    const QImage a3 = DiagramImage(d.Header, *d.Groups, Options(false, TPaperSize::A3));
    EXPECT_NEAR(a3.width(), 2480, 1);
    EXPECT_NEAR(a3.height(), 1754, 1);
    const double a3Cell = (CentreOf(a3, kChainEndMark).x() - CentreOf(a3, kChainStartMark).x()) / 5;
    // The paper itself grows by about 1.414 (1754 / 1240), so the limit is just below that.
    EXPECT_GT(a3Cell / cell, 1.4);

    // A grid higher than wide is printed upright.
    const TTextDesign tall = DesignFromText("4x8\n1 2 . .\n");
    EXPECT_EQ(DiagramImage(tall.Header, *tall.Groups, Options()).size(), QSize(1240, 1754));
}

TEST(WiringDiagram, AllGroupsOnOnePictureInTheirColours)
{
    const TTextDesign d = DesignFromText("8x6\n"
                                         "group 1\n1 2 3 . . . . .\n"
                                         "group 3\n. . . . . . . .\n. . . . . 1 2 3\n");
    TDiagramOptions options = Options();
    // -1 asks for all groups instead of one index.
    options.Group = -1;
    const QImage all = DiagramImage(d.Header, *d.Groups, options);
    // Both chains in their own colours; two start marks.
    for (int g : {0, 2}) {
        // CentreOf returns -1 for a colour it can't find, so a coordinate of 0 or more proves that
        // the chain was drawn.
        const QPointF at = CentreOf(all, PaperChainColour(g));
        EXPECT_GE(at.x(), 0) << g;
    }
    // Group 2 has no points, so its colour must not appear anywhere above the legend.
    EXPECT_EQ(CentreOf(all, PaperChainColour(1)), QPointF(-1, -1));
    options.Group = 2;
    EXPECT_NE(DiagramImage(d.Header, *d.Groups, options), all);
}

TEST(WiringDiagram, GroupsShown)
{
    const TTextDesign d = DesignFromText("4x4\n"
                                         "group 2\n1 . . .\n"
                                         "group 5\n. 1 . .\n"
                                         "group 9\ncell 30 = 1\n"); // outside the grid: nothing
    struct TCase {
        int Group;
        std::vector<int> Expected;
    };
    // The text counts groups from 1, the indexes from 0. With -1, groups without a point inside
    // the grid are dropped, so groups 2 and 5 give {1, 4} and group 9 is left out. A group asked
    // for by index is returned even when empty, as 0 and 15 show; 16 is out of range and gives
    // nothing.
    const TCase cases[] = {{-1, {1, 4}}, {0, {0}}, {4, {4}}, {15, {15}}, {16, {}}};
    for (const TCase& c : cases) {
        TDiagramOptions options;
        options.Group = c.Group;
        EXPECT_EQ(DiagramGroups(d.Header, *d.Groups, options), c.Expected) << c.Group;
    }
    TDesignHeader broken = d.Header;
    // A header without a usable width must give no groups and a null image, even though the groups
    // still hold points.
    broken.Width = 0;
    EXPECT_TRUE(DiagramGroups(broken, *d.Groups, TDiagramOptions()).empty());
    EXPECT_TRUE(DiagramImage(broken, *d.Groups, TDiagramOptions()).isNull());
}

TEST(WiringDiagram, WriteErrorsNameTheFileAndKeepTheOldOne)
{
    QTemporaryDir dir;
    const TTextDesign d = DesignFromText(kChain);
    const TTextDesign empty = DesignFromText("4x4\n");
    const QString old = dir.filePath(QStringLiteral("old.png"));
    // The name has a valid ending, so writing the empty design here can fail only because of the
    // design, and the old content must survive that.
    ASSERT_TRUE(WriteWholeFile(old, "keep"));
    // A regular file used as a folder below, which makes plain/out.pdf impossible to create.
    ASSERT_TRUE(WriteWholeFile(dir.filePath(QStringLiteral("plain")), "x"));
    struct TCase {
        QString Name;
        const TTextDesign* Design;
        const char* Cause;
    };
    // The empty cause matches any message, since that error's wording isn't fixed here; the file's
    // name is still required in it.
    const TCase cases[] = {
        {dir.filePath(QStringLiteral("out.svg")), &d, "must end in .pdf or .png"},
        {old, &empty, "no group holds a point"},
        {dir.filePath(QStringLiteral("plain/out.pdf")), &d, ""},
        {dir.filePath(QStringLiteral("folder.png")), &d, "not a regular file"},
    };
    // A folder whose name ends in .png passes the check of the ending and fails only as a target.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    TDiagramOptions all;
    for (const TCase& c : cases) {
        const QString error = WriteDiagram(c.Name, c.Design->Header, *c.Design->Groups, all);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.Name))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Cause))) << error.toStdString();
    }
    EXPECT_EQ(ReadWholeFile(old), QByteArray("keep"));

    // Both kinds by the name's ending, any case.
    const QString png = dir.filePath(QStringLiteral("chain.PNG"));
    const QString pdf = dir.filePath(QStringLiteral("chain.pdf"));
    // An empty string means success.
    EXPECT_EQ(QString(), WriteDiagram(png, d.Header, *d.Groups, all));
    EXPECT_EQ(QString(), WriteDiagram(pdf, d.Header, *d.Groups, all));
    EXPECT_TRUE(ReadWholeFile(png).startsWith("\x89PNG"));
    EXPECT_TRUE(ReadWholeFile(pdf).startsWith("%PDF"));
}

TEST(WiringDiagram, PagedDeviceGetsTheChosenPages)
{
    // Groups 1, 2 and 4 become pages 1, 2 and 3: empty group 3 takes no page, and a lone point 3
    // is enough for group 4 to get one.
    const TTextDesign d = DesignFromText("4x4\n"
                                         "group 1\n1 2 . .\n"
                                         "group 2\n. . 1 2\n"
                                         "group 4\n. . . .\n3 . . .\n");
    QTemporaryDir dir;
    struct TCase {
        // Page numbers count from 1 and 0 leaves that end open: {2, 0} runs from page 2 to the
        // last. An end past the last page is cut, so {3, 9} paints page 3 only, while a start past
        // it paints nothing and returns false.
        int From, To;
        bool Painted;
        int Pages;
        const char* Groups; // the group named on each page
    };
    const TCase cases[] = {{0, 0, true, 3, "124"},
                           {2, 2, true, 1, "2"},
                           {2, 0, true, 2, "24"},
                           {3, 9, true, 1, "4"},
                           {4, 5, false, 0, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.From).arg(c.To).toStdString());
        const QString name = dir.filePath(QStringLiteral("pages.pdf"));
        {
            // The writer lives in its own block because its destructor completes the file, which
            // pdftotext reads afterwards.
            QPdfWriter pdf(name);
            pdf.setPageLayout(DiagramPageLayout(d.Header, TDiagramOptions()));
            EXPECT_EQ(c.Painted,
                      PaintDiagramPages(pdf, d.Header, *d.Groups, TDiagramOptions(), c.From, c.To));
        }
        if (!c.Painted)
            continue;
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), name, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
        // pdftotext ends each page with a form feed, so the empty part after the last one is
        // skipped to keep the count equal to the pages.
        const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                      .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // Must stop the test on a mismatch, as the loop below indexes pages up to c.Pages.
        ASSERT_EQ(c.Pages, pages.size());
        for (int i = 0; i < c.Pages; ++i)
            EXPECT_TRUE(pages[i].contains(QStringLiteral("组号 ") + QLatin1Char(c.Groups[i])))
                << pages[i].toStdString();
    }
}
