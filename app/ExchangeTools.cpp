// The export and import commands of the window.
#include "app/ExchangeTools.h"

#include "app/ExchangeFrm.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"
#include "exchange/ExchangeImport.h"
#include "files/DesignFile.h"
#include "settings/ExchangeSettings.h"
#include "settings/ControllerSettings.h"
#include "settings/MyRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

TExchangeTools::TExchangeTools(TWiringSession& session, TPrompts& prompts, QWidget* window,
                               QObject* parent)
    : QObject(parent), FSession(session), FPrompts(prompts), FWindow(window)
{
    MenuExport = new QAction(QStringLiteral("导出为..."), window);
    MenuExport->setObjectName(QStringLiteral("MenuExport"));
    connect(MenuExport, &QAction::triggered, this, &TExchangeTools::MenuExportClick);
    MenuImport = new QAction(QStringLiteral("导入..."), window);
    MenuImport->setObjectName(QStringLiteral("MenuImport"));
    connect(MenuImport, &QAction::triggered, this, &TExchangeTools::MenuImportClick);
    DlgExport.Kind = TFileDialog::Save;
    DlgExport.Title = QStringLiteral("导出为");
    DlgImport.Kind = TFileDialog::Open;
    DlgImport.Title = QStringLiteral("导入");
}

void TExchangeTools::Remember(const TExchangeChoices& choices)
{
    FMyRegistry registry;
    const QString error = SaveExchangeChoices(registry, choices);
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

namespace {

// The name an export of format is offered under: what the receiving program looks for, else the
// design's name.
QString OfferedName(const TExchangeFormat& format, const QString& design)
{
    if (format.Name() == QLatin1String("ledmap"))
        return QStringLiteral("ledmap.json");
    if (format.Name() == QLatin1String("fpp-model"))
        return QStringLiteral("model-overlays.json");
    const QString base =
        design.isEmpty() ? QStringLiteral("连线") : QFileInfo(design).completeBaseName();
    return base + QLatin1Char('.') + format.Suffix();
}

} // namespace

void TExchangeTools::MenuExportClick()
{
    TFormExchange dialog(FWindow, false, FSession.Group());
    FMyRegistry registry;
    TExchangeChoices choices = LoadExchangeChoices(registry);
    dialog.SetChoices(choices);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    choices = dialog.Choices(choices);
    Remember(choices);
    const TExchangeFormat* format = dialog.Format();
    if (!format)
        return;
    const TDesignDocument& document = FSession.Document();
    // The output tables as a save would store them now.
    TDesignHeader header = document.Header();
    auto groups = std::make_unique<TDesignGroups>(document.Groups());
    ComputeOutputTables(header, *groups);
    TExchangeOptions options = dialog.Options();
    // Where an open protocol is set up, a patch places the LEDs as the tool lights them.
    const TControllerChoice controller = LoadControllerChoice(registry);
    for (size_t g = 0; g < options.Patch.size() && g < controller.Groups.size(); ++g)
        if (controller.KindOf(int(g)) != TControllerKind::Card)
            options.Patch[g] = {controller.Groups[g].Universe, controller.Groups[g].Channel,
                                controller.Groups[g].PerUniverse};
    if (ExportChains(header, *groups, options).empty()) {
        FPrompts.ShowMessage(FWindow,
                             options.Group >= 0
                                 ? QStringLiteral("没有可导出的连线: 当前组还没有点.")
                                 : QStringLiteral("没有可导出的连线: 各组都还没有点."),
                             QStringLiteral("导出为"));
        return;
    }
    DlgExport.Filter = QStringLiteral("%1|*.%2").arg(format->Title(), format->Suffix());
    DlgExport.DefaultExt = format->Suffix();
    const QString offered = OfferedName(*format, document.FileName());
    const QString folder =
        !choices.ExportFolder.isEmpty()
            ? choices.ExportFolder
            : (document.FileName().isEmpty() ? QString()
                                             : QFileInfo(document.FileName()).absolutePath());
    DlgExport.FileName = folder.isEmpty() ? offered : QDir(folder).filePath(offered);
    if (!FPrompts.Execute(FWindow, DlgExport))
        return;
    const QString name = WithDefaultExtension(DlgExport.FileName, format->Suffix());
    choices.ExportFolder = QFileInfo(name).absolutePath();
    Remember(choices);
    for (const TExportFile& file : ExportFiles(*format, header, *groups, options, name)) {
        if (QFileInfo::exists(file.FileName) &&
            FPrompts.AskYesNoCancel(FWindow,
                                    QStringLiteral("%1 已存在, 要替换它吗?").arg(file.FileName),
                                    QStringLiteral("导出为")) != TPrompts::Yes)
            return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = ExportToFile(*format, header, *groups, options, name);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

void TExchangeTools::MenuImportClick()
{
    TFormExchange dialog(FWindow, true, FSession.Group());
    FMyRegistry registry;
    TExchangeChoices choices = LoadExchangeChoices(registry);
    dialog.SetChoices(choices);
    if (FPrompts.ExecDialog(dialog) != QDialog::Accepted)
        return;
    choices = dialog.Choices(choices);
    Remember(choices);
    const TExchangeFormat* format = dialog.Format();
    if (!format)
        return;
    DlgImport.Filter = QStringLiteral("%1|*.%2").arg(format->Title(), format->Suffix());
    DlgImport.DefaultExt = QString();
    if (!choices.ImportFolder.isEmpty() && DlgImport.FileName.isEmpty())
        DlgImport.FileName = QDir(choices.ImportFolder).filePath(QString());
    if (!FPrompts.Execute(FWindow, DlgImport))
        return;
    const QString name = DlgImport.FileName;
    choices.ImportFolder = QFileInfo(name).absolutePath();
    Remember(choices);

    TDesignDocument& document = FSession.Document();
    TExchangeWiring wiring;
    TExchangeFindings findings;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ImportFromFile(*format, name, wiring, findings);
    TImportPlan plan;
    const int group = dialog.Options().Group;
    if (findings.Ok())
        PlanImport(wiring, choices.IntoDesign ? &document.Header() : nullptr, group, plan,
                   findings);
    QApplication::restoreOverrideCursor();
    if (!findings.Ok()) {
        FPrompts.ShowError(
            FWindow,
            QStringLiteral("无法导入 \"%1\", 设计未改动:\n%2").arg(name, findings.ProblemText()));
        return;
    }
    if (choices.IntoDesign) {
        ImportIntoDocument(document, plan, FSession.Point());
    } else {
        if (ConfirmSave && !ConfirmSave())
            return;
        TDesignHeader header = document.Header();
        auto groups = std::make_unique<TDesignGroups>();
        NewDesignOf(plan, header, *groups);
        document.SetDesign(header, *groups);
        document.SetFileName(QString());
        document.SetModified(true);
        if (DesignReplaced)
            DesignReplaced();
    }
    if (!findings.Notes.isEmpty()) {
        FPrompts.ShowMessage(FWindow,
                             QStringLiteral("已导入 %1 个点. 文件中以下内容未导入:\n%2")
                                 .arg(plan.Points)
                                 .arg(findings.Notes.join(QLatin1Char('\n'))),
                             QStringLiteral("导入"));
    }
}
