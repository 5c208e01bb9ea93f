#include "app/DesignFileCommands.h"

#include "design/DesignDocument.h"
#include "files/DesignFile.h"
#include "files/DesignVersions.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

const char* const kSavePrompt = "    设计有修改, 要保存吗?    ";
const char* const kSavePromptCaption = "连线设置";
const char* const kDesignFilter = "异形屏设计文件(*.wzd)|*.wzd";

} // namespace

void SetUpDesignDialogs(TFileDialog& save, TFileDialog& open)
{
    save.Kind = TFileDialog::Save;
    save.Title = QStringLiteral("保存设计文件");
    save.Filter = QString::fromUtf8(kDesignFilter);
    save.DefaultExt = QStringLiteral("wzd");
    open.Kind = TFileDialog::Open;
    open.Title = QStringLiteral("打开设计文件");
    open.Filter = QString::fromUtf8(kDesignFilter);
}

TDesignFileCommands::TDesignFileCommands(TDesignDocument& document, TPrompts& prompts,
                                         QWidget* owner, TFileDialog& saveDialog)
    : FDocument(document), FPrompts(prompts), FOwner(owner), FSaveDialog(saveDialog)
{
}

bool TDesignFileCommands::ConfirmSave(bool* failed)
{
    if (failed)
        *failed = false;
    if (!FDocument.Unsaved())
        return true;
    switch (FPrompts.AskYesNoCancel(FOwner, QString::fromUtf8(kSavePrompt),
                                    QString::fromUtf8(kSavePromptCaption))) {
    case TPrompts::Yes: {
        const TSaveResult result = SaveCommand();
        if (failed)
            *failed = result == Failed;
        return result == Saved;
    }
    case TPrompts::No:
        return true;
    default:
        return false;
    }
}

TDesignFileCommands::TReadResult TDesignFileCommands::ReadDesign(const QString& fileName,
                                                                 QString& error, bool untitled)
{
    error.clear();
    if (!untitled && (fileName.isEmpty() || !QFileInfo::exists(fileName))) {
        FDocument.SetFileName(fileName);
        return Absent;
    }
    TDesignHeader header = FDocument.Header();
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    bool taken = false;
    error = LoadDesignFile(fileName, header, *groups, nullptr, &taken);
    if (taken && !SpaceValid(header.Width, header.Space)) {
        taken = false;
        error = QStringLiteral("无法装入设计文件 \"%1\": 组间距 %2 会使输出列超出 0 到 65535 "
                               "(宽度 %3 时组间距应在 %4 到 %5 之间).")
                    .arg(QDir::toNativeSeparators(fileName))
                    .arg(header.Space)
                    .arg(header.Width)
                    .arg(MinSpace(header.Width))
                    .arg(MaxSpace(header.Width));
    }
    if (!error.isEmpty() && !taken)
        return Refused;
    // A new design: a new history.
    FDocument.SetDesign(header, *groups);
    if (error.isEmpty() && !untitled) {
        FDocument.SetFileName(fileName);
        FDocument.SetModified(false);
        return Read;
    }
    if (error.isEmpty()) {
        FDocument.SetFileName(QString());
        FDocument.SetModified(true);
        return Read;
    }
    FDocument.SetFileName(QString());
    FDocument.SetModified(true);
    return Partial;
}

bool TDesignFileCommands::LoadDesign(const QString& fileName, bool untitled)
{
    QString error;
    const TReadResult read = ReadDesign(fileName, error, untitled);
    if (read == Refused) {
        FPrompts.ShowError(FOwner, error);
        return false;
    }
    if (NameChanged)
        NameChanged();
    if (read == Absent)
        return true;
    if (DesignTaken)
        DesignTaken();
    if (read == Partial) {
        FPrompts.ShowError(FOwner, error);
        return false;
    }
    return true;
}

bool TDesignFileCommands::LoadRemembered()
{
    const QString remembered = FDocument.FileName();
    FDocument.SetFileName(QString());
    if (NameChanged)
        NameChanged();
    const bool exists = !remembered.isEmpty() && QFileInfo::exists(remembered);
    return LoadDesign(remembered) && exists;
}

bool TDesignFileCommands::SaveDesign()
{
    return SaveOrAsk() == Saved;
}

TDesignFileCommands::TSaveResult TDesignFileCommands::SaveOrAsk()
{
    // The file to be replaced is kept among the earlier versions first; where it cannot be, the
    // technician decides before anything is replaced.
    TDesignVersions* versions = FDocument.Versions();
    if (versions && QFileInfo(FDocument.FileName()).isFile()) {
        const QString keepError = versions->Keep(FDocument.FileName());
        if (!keepError.isEmpty() &&
            !FPrompts.AskGoOn(FOwner,
                              QStringLiteral("设计文件 \"%1\" 将被替换, 但%2.\n\n仍然保存吗? "
                                             "原文件不会留在 早前版本 里.")
                                  .arg(QDir::toNativeSeparators(FDocument.FileName()), keepError),
                              QStringLiteral("仍然保存")))
            return Cancelled;
    }
    const QString error = SaveDesignDocument(FDocument);
    if (!error.isEmpty()) {
        FPrompts.ShowError(FOwner, error);
        return Failed;
    }
    return Saved;
}

TDesignFileCommands::TSaveResult TDesignFileCommands::SaveCommand()
{
    if (FDocument.FileName().isEmpty())
        return SaveAsCommand();
    return SaveOrAsk();
}

TDesignFileCommands::TSaveResult TDesignFileCommands::SaveAsCommand()
{
    if (!FPrompts.Execute(FOwner, FSaveDialog))
        return Cancelled;
    FDocument.SetFileName(FSaveDialog.FileName);
    const TSaveResult result = SaveCommand();
    if (result == Saved && NameChanged)
        NameChanged();
    return result;
}
