#include "tests/TestSupport.h"

#include <QDialog>
#include <QFile>
#include <cstring>

TPrompts::TAnswer TScriptedPrompts::AskYesNoCancel(QWidget*, const QString& text, const QString&)
{
    Asked << text;
    if (Answers.empty())
        return Cancel;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void TScriptedPrompts::ShowError(QWidget*, const QString& text)
{
    Errors << text;
}

void TScriptedPrompts::ShowMessage(QWidget*, const QString& text, const QString&)
{
    Messages << text;
}

bool TScriptedPrompts::Execute(QWidget*, TFileDialog& dialog)
{
    Dialogs << dialog.Title;
    if (FileNames.empty())
        return false;
    const QString name = FileNames.front();
    FileNames.pop_front();
    if (name.isEmpty())
        return false;
    dialog.FileName = dialog.Kind == TFileDialog::Save ? WithDefaultExtension(name, dialog.DefaultExt)
                                                       : name;
    return true;
}

int TScriptedPrompts::ExecDialog(QDialog& dialog)
{
    return OnDialog ? OnDialog(dialog) : int(QDialog::Rejected);
}

std::unique_ptr<TDesignGroups> NewGroups()
{
    auto groups = std::make_unique<TDesignGroups>();
    std::memset(groups->data(), 0, sizeof(TGroupBlock) * groups->size());
    return groups;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}
