// The wiring views in the main window: the overlay over the grid view, and the diagram's export
// and printing.
#include "app/ChineseTexts.h"
#include "app/DiagramFrm.h"
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "app/WiringTools.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "files/DesignFile.h"
#include "tests/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// pdftotext's text of a PDF, one entry per page.
QStringList PdfPages(const QString& path)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!text.waitForFinished(30000) || text.exitCode() != 0)
        return {QStringLiteral("pdftotext (poppler-utils) failed")};
    return QString::fromUtf8(text.readAllStandardOutput())
        .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

class WiringWindow : public ::testing::Test {
protected:
    QTemporaryDir Work;
    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
    TWiringTools* tools = nullptr;
    QString Design;

    // An 8 x 6 grid at magnification 8: group 1 holds points 1 to 3 along row 0, group 2 points
    // 1 and 2 down column 1 from row 1.
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        TDesignHeader header{};
        header.Width = 8;
        header.Height = 6;
        auto groups = NewGroups();
        for (int p = 1; p <= 3; ++p)
            (*groups)[0].Cells[p - 1] = uint16_t(p);
        (*groups)[1].Cells[9] = 1;
        (*groups)[1].Cells[17] = 2;
        Design = Work.filePath(QStringLiteral("screen.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(Design, header, *groups));

        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop();
        form->FStep = 8;
        prompts.FileNames = {Design};
        form->MenuLoadClick();
        ASSERT_EQ(form->Header().Width, 8);
        tools = form->findChild<TWiringTools*>();
        ASSERT_NE(tools, nullptr);
    }

    // The grid view as drawn without any overlay.
    QImage Grid() const
    {
        QImage image;
        DrawGridBackground(image, 8, 6, 8);
        DrawGridCells(image, form->CurrentBlock(), form->Header(), 8, form->spWrkIndex->Value());
        return image;
    }
    QRgb Shown(int x, int y) { return form->Demo->Shown().pixel(x, y) | 0xFF000000; }

    // Answers the diagram dialog with the choices given and accepts it; a print dialog prints
    // into pdf (pages from to, 0: all).
    void AnswerDialogs(int groupItem, bool rear, bool png, const QString& pdf = QString(),
                       int from = 0, int to = 0)
    {
        prompts.OnDialog = [=](QDialog& dialog) {
            if (auto* diagram = qobject_cast<TFormDiagram*>(&dialog)) {
                diagram->cbGroup->setCurrentIndex(groupItem);
                diagram->cbView->setCurrentIndex(rear ? 1 : 0);
                if (diagram->cbFormat)
                    diagram->cbFormat->setCurrentIndex(png ? 1 : 0);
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
    }
};

} // namespace

TEST_F(WiringWindow, OverlayIsOffUntilToggledAndFollowsEveryEdit)
{
    // Off: the view shows the grid exactly as drawn.
    EXPECT_FALSE(tools->MenuWiring->isChecked());
    EXPECT_FALSE(tools->MenuWiringAll->isChecked());
    EXPECT_EQ(form->Demo->Shown(), Grid());
    EXPECT_EQ(tools->MenuWiring->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

    // On: the segment 1 -> 2 crosses the grid line x = 8 on row 0's centre line; the grid's own
    // picture stays as drawn.
    tools->MenuWiring->trigger();
    EXPECT_TRUE(tools->MenuWiring->isChecked());
    EXPECT_EQ(Shown(8, 4), ViewChainColour(0));
    EXPECT_EQ(Shown(1, 4), kCurrentPointDisc); // the current point 1, white over the start mark
    EXPECT_EQ(Shown(17, 4), kChainEndMark);
    EXPECT_EQ(form->Demo->Picture, Grid());
    EXPECT_EQ(Shown(24, 4), kGridLine);

    // A click puts point 4 in cell 3: the chain goes on to it, and the end mark with it.
    form->spWrkIndex->SetValue(4);
    form->DemoMouseUp(Qt::LeftButton, 3 * 8 + 2, 2);
    EXPECT_EQ(Shown(24, 4), ViewChainColour(0));
    EXPECT_EQ(Shown(25, 4), kCurrentPointDisc) << "the current point 4 hidden by the end mark";
    EXPECT_NE(Shown(17, 4), kChainEndMark);
    // Undo takes it back.
    form->MenuUndoClick();
    EXPECT_EQ(Shown(24, 4), kGridLine);
    EXPECT_EQ(Shown(17, 4), kChainEndMark);

    // Every group: group 2's chain appears, and follows a change of group 2, which the grid of
    // group 1 does not show.
    tools->MenuWiringAll->trigger();
    EXPECT_EQ(Shown(12, 16), ViewChainColour(1));
    EXPECT_EQ(Shown(12, 24), kGridLine);
    ASSERT_TRUE(form->Document()->AssignPoint(1, 25, 3, 1));
    EXPECT_EQ(Shown(12, 24), ViewChainColour(1));

    // Off again: the grid's pixels exactly.
    tools->MenuWiring->trigger();
    EXPECT_FALSE(tools->MenuWiring->isChecked());
    EXPECT_EQ(form->Demo->Shown(), Grid());
}

TEST_F(WiringWindow, ExportWritesWhatWzdtoolWrites)
{
    // Group 2, rear view, PNG.
    AnswerDialogs(2, true, true);
    const QString png = Work.filePath(QStringLiteral("window.png"));
    prompts.FileNames = {png};
    tools->MenuDiagramExport->trigger();
    ASSERT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    QProcess tool;
    const QString toolPng = Work.filePath(QStringLiteral("tool.png"));
    tool.start(QStringLiteral(TESSALINE_BIN_DIR "/wzdtool"),
               {QStringLiteral("diagram"), Design, toolPng, QStringLiteral("--group"),
                QStringLiteral("2"), QStringLiteral("--rear")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(0, tool.exitCode()) << tool.readAllStandardError().toStdString();
    const QByteArray bytes = ReadWholeFile(png);
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    EXPECT_EQ(ReadWholeFile(toolPng), bytes);

    // Every group as PDF: a page each; the name gets its ending.
    AnswerDialogs(0, false, false);
    prompts.FileNames = {Work.filePath(QStringLiteral("all"))};
    tools->MenuDiagramExport->trigger();
    const QStringList pages = PdfPages(Work.filePath(QStringLiteral("all.pdf")));
    ASSERT_EQ(2, pages.size()) << pages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("组号 1")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("点数 2")));

    // An existing file is replaced only when the user says so.
    ASSERT_TRUE(WriteWholeFile(png, "old"));
    for (TPrompts::TAnswer answer : {TPrompts::No, TPrompts::Cancel, TPrompts::Yes}) {
        AnswerDialogs(1, false, true);
        prompts.FileNames = {png};
        prompts.Answers = {answer};
        tools->MenuDiagramExport->trigger();
        EXPECT_EQ(ReadWholeFile(png) == "old", answer != TPrompts::Yes) << answer;
    }

    // Cancelled in the dialog: no file dialog.
    prompts.OnDialog = nullptr;
    prompts.Dialogs.clear();
    tools->MenuDiagramExport->trigger();
    EXPECT_TRUE(prompts.Dialogs.isEmpty());
    EXPECT_TRUE(prompts.Errors.isEmpty());
}

TEST_F(WiringWindow, NothingToExportOrPrintIsSaidSo)
{
    form->MenuNewClick();
    AnswerDialogs(0, false, false);
    prompts.Dialogs.clear();
    tools->MenuDiagramExport->trigger();
    tools->MenuDiagramPrint->trigger();
    EXPECT_EQ(prompts.Messages, QStringList({QStringLiteral("没有可导出的连线: 各组都还没有点."),
                                             QStringLiteral("没有可打印的连线: 各组都还没有点.")}));
    EXPECT_TRUE(prompts.Dialogs.isEmpty());
}

TEST_F(WiringWindow, PrintsAPagePerGroupOrTheChosenPages)
{
    const QString pdf = Work.filePath(QStringLiteral("printed.pdf"));
    AnswerDialogs(0, false, false, pdf);
    tools->MenuDiagramPrint->trigger();
    ASSERT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join(QLatin1Char('\n')).toStdString();
    QStringList pages = PdfPages(pdf);
    ASSERT_EQ(2, pages.size());
    EXPECT_TRUE(pages[0].contains(QStringLiteral("组号 1")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("组号 2")));

    AnswerDialogs(0, false, false, pdf, 2, 2);
    tools->MenuDiagramPrint->trigger();
    pages = PdfPages(pdf);
    ASSERT_EQ(1, pages.size());
    EXPECT_TRUE(pages[0].contains(QStringLiteral("组号 2")));
    EXPECT_EQ(tools->MenuDiagramPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

// A diagram that cannot be written: the window says so in Chinese, wzdtool in English.
TEST_F(WiringWindow, AnExportThatFailsIsReportedInChineseAndWzdtoolKeepsItsEnglish)
{
    const QString folder = Work.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString shown = QDir::toNativeSeparators(folder);
    {
        TProgramTexts texts;
        AnswerDialogs(1, false, true);
        prompts.FileNames = {folder};
        prompts.Answers = {TPrompts::Yes};
        tools->MenuDiagramExport->trigger();
    }
    EXPECT_EQ(
        prompts.Errors,
        QStringList(
            {QStringLiteral("无法保存连线图 \"%1\": 同名的已存在, 但不是普通文件.").arg(shown)}));

    QProcess tool;
    tool.start(QStringLiteral(TESSALINE_BIN_DIR "/wzdtool"),
               {QStringLiteral("diagram"), Design, folder});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()),
              QStringLiteral("wzdtool: Cannot write the diagram \"%1\": it exists and is not a "
                             "regular file.\n")
                  .arg(shown));
}

// The diagram dialogs open with the choices last made (the file kind only from an export), and an
// untitled design's export starts in the folder of the last one.
TEST_F(WiringWindow, TheDiagramDialogsOpenWithTheChoicesLastMade)
{
    prompts.OnDialog = [](QDialog& dialog) {
        auto* diagram = qobject_cast<TFormDiagram*>(&dialog);
        if (!diagram)
            return int(QDialog::Rejected);
        diagram->cbGroup->setCurrentIndex(0);
        diagram->cbView->setCurrentIndex(1);
        diagram->cbPaper->setCurrentIndex(1);
        diagram->cbFormat->setCurrentIndex(1);
        return int(QDialog::Accepted);
    };
    QTemporaryDir folder;
    prompts.FileNames = {folder.filePath(QStringLiteral("d.png"))};
    tools->MenuDiagramExport->trigger();
    ASSERT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    struct TSeen {
        int Group = -1, View = -1, Paper = -1, Format = -1;
    };
    auto seen = std::make_shared<TSeen>();
    prompts.OnDialog = [seen](QDialog& dialog) {
        if (auto* diagram = qobject_cast<TFormDiagram*>(&dialog)) {
            *seen = {diagram->cbGroup->currentIndex(), diagram->cbView->currentIndex(),
                     diagram->cbPaper->currentIndex(),
                     diagram->cbFormat ? diagram->cbFormat->currentIndex() : -1};
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    form->Document()->SetFileName(QString());
    prompts.FileNames = {QString()}; // the file dialog cancelled
    tools->MenuDiagramExport->trigger();
    EXPECT_EQ(seen->Group, 0);
    EXPECT_EQ(seen->View, 1);
    EXPECT_EQ(seen->Paper, 1);
    EXPECT_EQ(seen->Format, 1);
    EXPECT_EQ(QFileInfo(tools->DlgSaveDiagram.FileName).absolutePath(),
              QFileInfo(folder.path()).absoluteFilePath());

    // Printing takes the groups, view and paper along and leaves the file kind.
    prompts.OnDialog = [](QDialog& dialog) {
        if (auto* diagram = qobject_cast<TFormDiagram*>(&dialog)) {
            diagram->cbView->setCurrentIndex(0);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    tools->MenuDiagramPrint->trigger();
    prompts.OnDialog = [seen](QDialog& dialog) {
        if (auto* diagram = qobject_cast<TFormDiagram*>(&dialog))
            *seen = {diagram->cbGroup->currentIndex(), diagram->cbView->currentIndex(),
                     diagram->cbPaper->currentIndex(),
                     diagram->cbFormat ? diagram->cbFormat->currentIndex() : -1};
        return int(QDialog::Rejected);
    };
    tools->MenuDiagramExport->trigger();
    EXPECT_EQ(seen->View, 0);
    EXPECT_EQ(seen->Paper, 1);
    EXPECT_EQ(seen->Format, 1);
    // The next tests start from the defaults.
    FMyRegistry().SaveDiagramChoices(TDiagramChoices());
}
