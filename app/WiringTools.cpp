// The wiring views.
#include "app/WiringTools.h"

#include "app/DiagramFrm.h"
#include "app/GridViewInterface.h"
#include "design/DesignDocument.h"
#include "design/WiringDiagram.h"
#include "files/DiagramFile.h"
#include "design/WiringSession.h"
#include "settings/MyRegistry.h"
#include "settings/ViewSwitches.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>

TWiringTools::TWiringTools(TWiringSession& session, TGridViewInterface& grid, TPrompts& prompts,
                           QWidget* window, QObject* parent)
    : QObject(parent), FSession(session), FGrid(grid), FPrompts(prompts), FWindow(window)
{
    setObjectName(QStringLiteral("WiringTools"));
    QMenu* menu = new QMenu(QStringLiteral("连线"), window);
    menu->setObjectName(QStringLiteral("MenuWiringViews"));
    MenuWiringViews = menu;
    auto add = [&](const char* name, const char* caption, void (TWiringTools::*slot)(),
                   const QKeySequence& key) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    MenuWiring = add("MenuWiring", "显示连线", &TWiringTools::MenuWiringClick,
                     QKeySequence(Qt::CTRL | Qt::Key_L));
    MenuWiring->setCheckable(true);
    MenuWiringAll = add("MenuWiringAll", "显示全部组连线", &TWiringTools::MenuWiringAllClick,
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    MenuWiringAll->setCheckable(true);
    MenuDiagramExport = add("MenuDiagramExport", "导出连线图...",
                            &TWiringTools::MenuDiagramExportClick, QKeySequence());
    MenuDiagramPrint =
        add("MenuDiagramPrint", "打印连线图...", &TWiringTools::MenuDiagramPrintClick,
            QKeySequence(Qt::CTRL | Qt::Key_P));

    DlgSaveDiagram.Kind = TFileDialog::Save;
    DlgSaveDiagram.Title = QStringLiteral("导出连线图");

    // Every change of the design reaches the overlay; a change of the grid view's
    // own picture (group, point, magnification, cells of the group shown) is
    // noticed by the view itself.
    TDesignDocument* document = &session.Document();
    connect(document, &TDesignDocument::CellsChanged, this, &TWiringTools::OverlayChanged);
    connect(document, &TDesignDocument::DesignReset, this, &TWiringTools::OverlayChanged);
    connect(document, &TDesignDocument::HeaderChanged, this, &TWiringTools::OverlayChanged);
}

bool TWiringTools::OverlayShown() const
{
    return MenuWiring->isChecked();
}

TWiringScope TWiringTools::Scope() const
{
    return MenuWiringAll->isChecked() ? TWiringScope::AllGroups : TWiringScope::Group;
}

void TWiringTools::MenuWiringClick()
{
    ApplyOverlay();
    SaveOverlay();
}

void TWiringTools::MenuWiringAllClick()
{
    // Asking for every group's chain shows the overlay.
    if (MenuWiringAll->isChecked())
        MenuWiring->setChecked(true);
    ApplyOverlay();
    SaveOverlay();
}

void TWiringTools::LoadSettings(FMyRegistry& registry)
{
    const TViewSwitches switches = LoadViewSwitches(registry);
    MenuWiring->setChecked(switches.Wiring);
    MenuWiringAll->setChecked(switches.WiringAll);
    ApplyOverlay();
}

void TWiringTools::SaveOverlay()
{
    FMyRegistry registry;
    const QString error =
        SaveWiringShown(registry, MenuWiring->isChecked(), MenuWiringAll->isChecked());
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

void TWiringTools::ApplyOverlay()
{
    if (!OverlayShown()) {
        FGrid.SetOverlay(nullptr);
        return;
    }
    FGrid.SetOverlay([this](QImage& image, int step) {
        DrawWiringOverlay(image, FSession.Header(), FSession.Document().Groups(), step, Scope(),
                          FSession.Group(), FSession.Point());
    });
}

void TWiringTools::OverlayChanged()
{
    if (OverlayShown())
        FGrid.OverlayChanged();
}

void TWiringTools::MenuDiagramExportClick()
{
    TFormDiagram dialog(FWindow, false, FSession.Group());
    FMyRegistry registry;
    TDiagramChoices choices = registry.LoadDiagramChoices();
    dialog.SetChoices(choices);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    const QString folder = choices.Folder;
    choices = dialog.Choices();
    choices.Folder = folder;
    SaveChoices(registry, choices);
    const TDesignDocument& document = FSession.Document();
    TDiagramOptions options = dialog.Options();
    options.FileName = document.FileName();
    options.Date = QDate::currentDate();
    if (DiagramGroups(document.Header(), document.Groups(), options).empty()) {
        FPrompts.ShowMessage(FWindow, QStringLiteral("没有可导出的连线: 各组都还没有点."),
                             QStringLiteral("导出连线图"));
        return;
    }
    const QString suffix = dialog.Pdf() ? QStringLiteral("pdf") : QStringLiteral("png");
    DlgSaveDiagram.Filter =
        dialog.Pdf() ? QStringLiteral("PDF 文件|*.pdf") : QStringLiteral("PNG 图片|*.png");
    DlgSaveDiagram.DefaultExt = suffix;
    // Beside the design, named after it; an untitled one's in the folder of the last export.
    const QFileInfo design(document.FileName());
    const QString untitled = QStringLiteral("连线图.") + suffix;
    DlgSaveDiagram.FileName =
        document.FileName().isEmpty()
            ? (folder.isEmpty() ? untitled : QDir(folder).filePath(untitled))
            : design.dir().filePath(design.completeBaseName() + QLatin1Char('.') + suffix);
    if (!FPrompts.Execute(FWindow, DlgSaveDiagram))
        return;
    QString name = DlgSaveDiagram.FileName;
    choices.Folder = QFileInfo(name).absolutePath();
    SaveChoices(registry, choices);
    if (QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        name += QLatin1Char('.') + suffix;
    if (QFileInfo::exists(name) &&
        FPrompts.AskYesNoCancel(FWindow, QStringLiteral("%1 已存在, 要替换它吗?").arg(name),
                                QStringLiteral("导出连线图")) != TPrompts::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = WriteDiagram(name, document.Header(), document.Groups(), options);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

void TWiringTools::SaveChoices(FMyRegistry& registry, const TDiagramChoices& choices)
{
    const QString error = registry.SaveDiagramChoices(choices);
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

void TWiringTools::MenuDiagramPrintClick()
{
    TFormDiagram dialog(FWindow, true, FSession.Group());
    FMyRegistry registry;
    TDiagramChoices choices = registry.LoadDiagramChoices();
    dialog.SetChoices(choices);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    // The file kind is the export's choice alone.
    const bool png = choices.Png;
    const QString folder = choices.Folder;
    choices = dialog.Choices();
    choices.Png = png;
    choices.Folder = folder;
    SaveChoices(registry, choices);
    const TDesignDocument& document = FSession.Document();
    TDiagramOptions options = dialog.Options();
    options.FileName = document.FileName();
    options.Date = QDate::currentDate();
    const int pages = int(DiagramGroups(document.Header(), document.Groups(), options).size());
    if (pages == 0) {
        FPrompts.ShowMessage(FWindow, QStringLiteral("没有可打印的连线: 各组都还没有点."),
                             QStringLiteral("打印连线图"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(DiagramPageLayout(document.Header(), options));
    printer.setDocName(QStringLiteral("连线图"));
    printer.setFromTo(1, pages);
    QPrintDialog print(&printer, FWindow);
    print.setObjectName(QStringLiteral("PrintDialog"));
    print.setWindowTitle(QStringLiteral("打印连线图"));
    print.setMinMax(1, pages);
    if (FPrompts.ExecDialog(print) != QDialog::Accepted)
        return;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool printed =
        PaintDiagramPages(printer, document.Header(), document.Groups(), options, from, to);
    QApplication::restoreOverrideCursor();
    if (!printed)
        FPrompts.ShowError(FWindow, QStringLiteral("连线图没有打印出来: 打印机无法开始打印."));
}
