// Qt implementation of the prompt seam.
#include "app/Prompts.h"

#include "app/UnnamedFilesNote.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

const char* const kProgramCaption = "异形屏连线设置";

bool LoadChineseQtTexts(QTranslator& translator)
{
    return translator.load(QStringLiteral("qtbase_zh_CN"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString QtFilterOf(const QString& filter)
{
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    QString patterns = filter.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return filter.left(bar) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

QString WithDefaultExtension(const QString& name, const QString& ext)
{
    if (ext.isEmpty() || name.isEmpty())
        return name;
    if (!QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + ext;
}

void TQtPrompts::SetUpYesNoCancel(QMessageBox& box, const QString& text, const QString& caption)
{
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
}

void TQtPrompts::SetUpError(QMessageBox& box, const QString& text)
{
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QString::fromUtf8(kProgramCaption));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
}

TPrompts::TAnswer TQtPrompts::AskYesNoCancel(QWidget* owner, const QString& text,
                                             const QString& caption)
{
    QMessageBox box(owner);
    SetUpYesNoCancel(box, text, caption);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Cancel;
    }
}

void TQtPrompts::ShowError(QWidget* owner, const QString& text)
{
    QMessageBox box(owner);
    SetUpError(box, text);
    box.exec();
}

void TQtPrompts::ShowMessage(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

bool TQtPrompts::Execute(QWidget* owner, TFileDialog& dialog)
{
    QFileDialog box(owner, dialog.Title);
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setNameFilter(QtFilterOf(dialog.Filter));
    if (dialog.Kind == TFileDialog::Save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setOption(QFileDialog::DontConfirmOverwrite);
        box.setDefaultSuffix(dialog.DefaultExt);
    } else {
        // A typed name whose file does not exist is accepted as typed.
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::AnyFile);
    }
    if (!dialog.FileName.isEmpty())
        box.selectFile(dialog.FileName);
    AddUnnamedFilesNote(box);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    QString name = box.selectedFiles().constFirst();
    if (dialog.Kind == TFileDialog::Save)
        name = WithDefaultExtension(name, dialog.DefaultExt);
    dialog.FileName = name;
    return true;
}

int TQtPrompts::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}
