// The view tools, the diagram export, the chain panel and the big number on their own: a
// document, a session and the grid view in a scrolling area; no main window.
#include "app/ChainPanel.h"
#include "app/DiagramFrm.h"
#include "app/GroupLegend.h"
#include "app/PointNumberWindow.h"
#include "app/ViewTools.h"
#include "app/WiringTools.h"
#include "design/GroupColours.h"
#include "design/ViewZoom.h"
#include "files/DesignFile.h"
#include "tests/ToolBench.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A 40 x 20 grid at magnification 8 in a 300 x 200 scrolling area.
struct TViewBench : TToolBench {
    TViewTools Tools{Session, *Grid, Prompts, &Window};
    TViewBench() : TToolBench(40, 20, 8, QSize(300, 200))
    {
        // Shown, so that the scrolling area takes its size and its scroll bars their ranges.
        Window.resize(320, 220);
        Window.show();
        Grid->Draw(true);
    }

    void Put(int group, int c, int r, int point)
    {
        ASSERT_TRUE(Document.AssignPoint(group, c + r * 40, point, 1));
    }
    QPoint Centre(int c, int r) const
    {
        const int s = Session.Step();
        return {c * s + s / 2, r * s + s / 2};
    }
    QRgb Pixel(const QPoint& at) const { return View->Picture.pixel(at) | 0xFF000000u; }
};

} // namespace

// The zoom keys walk the ladder both ways and stop at its ends; at every step a press in a cell
// names that cell; fit shows the whole grid in the scrolling area without scroll bars.
TEST(ViewToolsAlone, ZoomStepsAndFitKeepClicksOnTheirCells)
{
    TViewBench bench;
    std::vector<int> ladder{bench.Session.Step()};
    for (int i = 0; i < 20; ++i) {
        bench.Tools.MenuZoomIn->trigger();
        ladder.push_back(bench.Session.Step());
    }
    EXPECT_EQ(ladder.back(), kMaxViewStep);
    for (size_t i = 1; i < ladder.size(); ++i)
        EXPECT_TRUE(ladder[i] > ladder[i - 1] || ladder[i] == kMaxViewStep) << i;
    for (int i = 0; i < 40; ++i)
        bench.Tools.MenuZoomOut->trigger();
    EXPECT_EQ(bench.Session.Step(), kMinStep);

    const QPoint cells[] = {{0, 0}, {39, 19}, {17, 9}};
    for (int step : {kMinStep, 5, 16, kMaxViewStep}) {
        SCOPED_TRACE(step);
        bench.Tools.ZoomTo(step);
        ASSERT_EQ(bench.Session.Step(), step);
        ASSERT_EQ(bench.View->size(), QSize(40 * step, 20 * step));
        for (const QPoint& cell : cells) {
            for (int offset : {0, step - 1}) {
                QPoint pressed(-1, -1);
                const auto connection = QObject::connect(
                    bench.Grid, &TGridViewInterface::CellPressed,
                    [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& c) { pressed = c; });
                const QPoint at = cell * step + QPoint(offset, step - 1 - offset);
                QTest::mouseClick(bench.View, Qt::LeftButton, {}, at);
                QObject::disconnect(connection);
                EXPECT_EQ(pressed, cell) << at.x() << "," << at.y();
                EXPECT_EQ(bench.Grid->CellUnder(bench.View->mapToGlobal(at)), cell);
            }
        }
    }

    bench.Tools.MenuZoomFit->trigger();
    const int fit = bench.Session.Step();
    const QSize room = bench.Box->contentsRect().size();
    EXPECT_LE(40 * fit, room.width() - 2);
    EXPECT_LE(20 * fit, room.height() - 2);
    EXPECT_TRUE(40 * (fit + 1) > room.width() - 2 || 20 * (fit + 1) > room.height() - 2)
        << "a larger step would fit too: " << fit;
    EXPECT_EQ(bench.Box->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(bench.Box->verticalScrollBar()->maximum(), 0);
    // A larger area fits a larger step.
    bench.Box->resize(600, 400);
    bench.Tools.MenuZoomFit->trigger();
    EXPECT_GT(bench.Session.Step(), fit);
}

// Zooming about the viewport's centre keeps the grid's point there, once the view scrolls.
TEST(ViewToolsAlone, AZoomKeepsThePointUnderTheAnchor)
{
    TViewBench bench;
    bench.Tools.ZoomTo(16);
    bench.Box->horizontalScrollBar()->setValue(120);
    bench.Box->verticalScrollBar()->setValue(60);
    ASSERT_EQ(bench.Box->horizontalScrollBar()->value(), 120);
    ASSERT_EQ(bench.Box->verticalScrollBar()->value(), 60);
    const QPoint anchor(100, 80); // away from the viewport's centre
    auto cellAt = [&] { return bench.Grid->CellUnder(bench.Box->viewport()->mapToGlobal(anchor)); };
    const QPoint before = cellAt();
    ASSERT_NE(before, QPoint(-1, -1));
    for (int step : {32, 24, 12}) {
        bench.Tools.ZoomTo(step, &anchor);
        EXPECT_EQ(cellAt(), before) << step;
    }
}

// The whole-screen option draws another group's point faintly where the current group has none,
// the current group's on top, shows the legend of the groups, and off gives the plain view back.
TEST(ViewToolsAlone, TheWholeScreenDrawsOtherGroupsFaintly)
{
    TViewBench bench;
    bench.Put(0, 1, 1, 1);
    bench.Put(1, 2, 1, 1);
    bench.Put(2, 3, 1, 5);
    bench.Put(2, 2, 1, 6);
    bench.Session.SetGroup(1);
    bench.Grid->Draw(true);
    const QImage plain = bench.View->Picture.copy();

    bench.Tools.MenuWholeScreen->trigger();
    EXPECT_TRUE(bench.Tools.WholeScreen());
    EXPECT_EQ(bench.Pixel(bench.Centre(1, 1)), FaintGroupColour(0) | 0xFF000000u);
    EXPECT_EQ(bench.Pixel(bench.Centre(3, 1)), FaintGroupColour(2) | 0xFF000000u);
    EXPECT_EQ(bench.Pixel(bench.Centre(2, 1)), QRgb(kCurrentPointDisc));
    EXPECT_EQ(bench.Pixel(bench.Centre(9, 9)), plain.pixel(bench.Centre(9, 9)) | 0xFF000000u);
    EXPECT_EQ(bench.Tools.Legend->Groups(), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(bench.Tools.Legend->isHidden());
    EXPECT_EQ(bench.Grid->GroupDrawnAt({3, 1}), 2);

    bench.Tools.MenuWholeScreen->trigger();
    EXPECT_TRUE(bench.Tools.Legend->isHidden());
    EXPECT_EQ(bench.View->Picture, plain);
}

// A press with Alt on a cell of the current group makes its point current; an empty cell
// changes nothing.
TEST(ViewToolsAlone, AltClickMakesTheCellsPointCurrent)
{
    TViewBench bench;
    for (int p = 1; p <= 6; ++p)
        bench.Put(0, p - 1, 0, p);
    bench.Session.SetPoint(2);
    QTest::mouseClick(bench.View, Qt::LeftButton, Qt::AltModifier, bench.Centre(4, 0));
    EXPECT_EQ(bench.Session.Point(), 5);
    EXPECT_EQ(bench.Pixel(bench.Centre(4, 0)), QRgb(kCurrentPointDisc));
    EXPECT_EQ(bench.Document.CellValue(0, 4), 5) << "no edit";
    EXPECT_FALSE(bench.Tools.PointAtCell({7, 7}));
    EXPECT_EQ(bench.Session.Point(), 5);
    EXPECT_TRUE(bench.Tools.PointAtCell({0, 0}));
    EXPECT_EQ(bench.Session.Point(), 1);
}

// The diagram export of the bench's design writes the bytes wzdtool writes for its file.
TEST(WiringToolsAlone, TheDiagramExportWritesWhatWzdtoolWrites)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    TToolBench bench(8, 6, 8);
    for (int p = 1; p <= 3; ++p)
        ASSERT_TRUE(bench.Document.AssignPoint(0, p - 1, p, 1));
    ASSERT_TRUE(bench.Document.AssignPoint(1, 9, 1, 1));
    ASSERT_TRUE(bench.Document.AssignPoint(1, 17, 2, 1));
    const QString design = work.filePath(QStringLiteral("screen.wzd"));
    TDesignHeader header = bench.Document.Header();
    auto groups = std::make_unique<TDesignGroups>(bench.Document.Groups());
    ASSERT_EQ(QString(), SaveDesignFile(design, header, *groups));
    bench.Document.SetFileName(design); // the diagram's title names the design
    TWiringTools tools(bench.Session, *bench.Grid, bench.Prompts, &bench.Window);

    bench.Prompts.OnDialog = [](QDialog& dialog) {
        auto* diagram = qobject_cast<TFormDiagram*>(&dialog);
        if (!diagram)
            return int(QDialog::Rejected);
        diagram->cbGroup->setCurrentIndex(2);
        diagram->cbView->setCurrentIndex(1);
        diagram->cbFormat->setCurrentIndex(1);
        return int(QDialog::Accepted);
    };
    const QString png = work.filePath(QStringLiteral("bench.png"));
    bench.Prompts.FileNames = {png};
    tools.MenuDiagramExport->trigger();
    ASSERT_TRUE(bench.Prompts.Errors.isEmpty())
        << bench.Prompts.Errors.join(QLatin1Char('\n')).toStdString();

    const QString toolPng = work.filePath(QStringLiteral("tool.png"));
    QProcess tool;
    tool.start(QStringLiteral(TESSALINE_BIN_DIR "/wzdtool"),
               {QStringLiteral("diagram"), design, toolPng, QStringLiteral("--group"),
                QStringLiteral("2"), QStringLiteral("--rear")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(0, tool.exitCode()) << tool.readAllStandardError().toStdString();
    const QByteArray bytes = ReadWholeFile(png);
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    EXPECT_EQ(ReadWholeFile(toolPng), bytes);
    FMyRegistry().SaveDiagramChoices(TDiagramChoices());
}

// Printing goes a page per group, or the pages chosen; with no points there is nothing to print.
TEST(WiringToolsAlone, PrintsAPagePerGroupOrTheChosenPages)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    TToolBench bench(8, 6, 8);
    TWiringTools tools(bench.Session, *bench.Grid, bench.Prompts, &bench.Window);
    const QString pdf = work.filePath(QStringLiteral("printed.pdf"));
    auto answer = [&](int from, int to) {
        bench.Prompts.OnDialog = [=](QDialog& dialog) {
            if (auto* diagram = qobject_cast<TFormDiagram*>(&dialog)) {
                diagram->cbGroup->setCurrentIndex(0); // every group
                return int(QDialog::Accepted);
            }
            if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) {
                QPrinter* printer = print->printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(pdf);
                if (from > 0) {
                    printer->setPrintRange(QPrinter::PageRange);
                    printer->setFromTo(from, to);
                }
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
    };
    answer(0, 0);
    tools.MenuDiagramPrint->trigger();
    EXPECT_EQ(bench.Prompts.Messages,
              QStringList({QStringLiteral("没有可打印的连线: 各组都还没有点.")}));
    EXPECT_FALSE(QFile::exists(pdf));

    ASSERT_TRUE(bench.Document.AssignPoint(0, 0, 1, 1));
    ASSERT_TRUE(bench.Document.AssignPoint(0, 1, 2, 1));
    ASSERT_TRUE(bench.Document.AssignPoint(3, 9, 1, 1));
    const struct {
        int From, To;
        QStringList Groups; // the group named on each page
    } cases[] = {{0, 0, {QStringLiteral("组号 1"), QStringLiteral("组号 4")}},
                 {2, 2, {QStringLiteral("组号 4")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.From);
        QFile::remove(pdf);
        answer(c.From, c.To);
        tools.MenuDiagramPrint->trigger();
        ASSERT_TRUE(bench.Prompts.Errors.isEmpty());
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        ASSERT_EQ(text.exitCode(), 0);
        const QStringList pages = QString::fromUtf8(text.readAllStandardOutput())
                                      .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(pages.size(), c.Groups.size());
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i].contains(c.Groups[i])) << pages[i].toStdString();
    }
    FMyRegistry().SaveDiagramChoices(TDiagramChoices());
}

// The chain watch fills the summary and the panel from the document; a click on a group or a
// finding names its group and point.
TEST(ChainPanelAlone, TheWatchFollowsTheDocumentAndAClickNamesGroupAndPoint)
{
    TToolBench bench(8, 4, 8);
    TChainSummary summary(&bench.Window);
    TChainPanel panel(&bench.Window);
    panel.resize(300, 200);
    panel.hide();
    TChainWatch watch(bench.Document, summary, panel);
    watch.Update();
    EXPECT_EQ(summary.text(), QStringLiteral("正常"));

    // Group 3: 1 2 . 4, a gap after 2.
    for (int p : {1, 2, 4})
        ASSERT_TRUE(bench.Document.AssignPoint(2, p - 1, p, 1));
    watch.Update();
    const TDesignChains chains = DesignChains(bench.Document.Header(), bench.Document.Groups());
    EXPECT_EQ(summary.text(), ChainSummaryText(chains));
    EXPECT_NE(summary.text(), QStringLiteral("正常"));

    EXPECT_TRUE(watch.TogglePanel());
    EXPECT_FALSE(panel.isHidden());
    QTreeWidget* list = panel.List();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* group = list->topLevelItem(0);
    EXPECT_EQ(group->text(0), ChainGroupText(2, chains.Groups[2]));
    ASSERT_GE(group->childCount(), 1);

    QSignalSpy chosen(&panel, &TChainPanel::PointChosen);
    panel.show();
    list->expandAll();
    QTreeWidgetItem* finding = group->child(0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(finding).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(group).center());
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0][0].toInt(), 2);
    EXPECT_EQ(chosen[0][1].toInt(), chains.Findings.front().Point);
    EXPECT_EQ(chosen[1], (QList<QVariant>{2, 1})) << "a group: its first point";

    EXPECT_FALSE(watch.TogglePanel());
    EXPECT_TRUE(panel.isHidden());
}

// The big number shows the group and point it is given, and its closing is reported.
TEST(PointNumberAlone, ShowsGroupAndPointAndReportsItsClosing)
{
    TPointNumberWindow window;
    const struct {
        int Group, Point;
        const char *GroupText, *PointText;
    } cases[] = {{0, 1, "第 1 组", "1"}, {15, 2048, "第 16 组", "2048"}, {5, 0, "第 6 组", "0"}};
    for (const auto& c : cases) {
        window.SetPoint(c.Group, c.Point);
        EXPECT_EQ(window.GroupText(), QString::fromUtf8(c.GroupText));
        EXPECT_EQ(window.PointText(), QString::fromUtf8(c.PointText));
    }
    QSignalSpy closed(&window, &TPointNumberWindow::Closed);
    window.show();
    window.close();
    EXPECT_EQ(closed.count(), 1);
}
