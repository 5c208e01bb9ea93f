// Qt implementation of the prompt seam.
#include "app/Prompts.h"

#include "app/UnnamedFilesNote.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

const char* const kProgramCaption = "异形屏连线设置";

namespace {

// The file list of the file dialogs with its sizes and dates in the program's locale, like its
// other texts: Qt's file model writes them in the system's.
class TFileListModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.column() >= 1 && index.column() <= 3) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == 3)
                return FileListTime(files->lastModified(source));
            if (index.column() == 2 && !files->isDir(source) &&
                files->fileInfo(source).suffix().compare(QLatin1String("wzd"),
                                                         Qt::CaseInsensitive) == 0)
                return QStringLiteral("设计文件"); // the system knows no type of its own
            if (index.column() == 1 && !files->isDir(source))
                return FileListSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QString FileListSize(qint64 bytes)
{
    // Below 1024 the exact byte count is shown; from there one decimal is kept, so 1536 gives 1.5
    // KB.
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(QLocale().toString(bytes));
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double size = bytes / 1024.0;
    int unit = 0;
    // The limit of 3 keeps unit inside the table: sizes of 1024 TB and more stay in TB with a
    // larger number.
    for (; size >= 1024 && unit < 3; ++unit)
        size /= 1024;
    return QLocale().toString(size, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString FileListTime(const QDateTime& time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}

// Only loads the texts and returns false when that fails. They take effect once the caller
// installs the translator in the application, and it must outlive that use.
bool LoadChineseQtTexts(QTranslator& translator)
{
    return translator.load(QStringLiteral("qtbase_zh_CN"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString QtFilterOf(const QString& filter)
{
    // Only the first bar separates. "Text|*.a;*.b" becomes "Text (*.a *.b)", and a filter without
    // a bar passes through unchanged.
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    const QString description = filter.left(bar);
    QString patterns = filter.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the text's last parentheses and shows the whole text: a
    // description that ends in its own patterns is shown as it is, not with them twice.
    const QString own = QLatin1Char('(') + patterns + QLatin1Char(')');
    if (description.endsWith(own))
        return description;
    return description + QLatin1Char(' ') + own;
}

QString WithDefaultExtension(const QString& name, const QString& ext)
{
    if (ext.isEmpty() || name.isEmpty())
        return name;
    // Any suffix counts, not just ext: with ext "txt", "plan" becomes "plan.txt" but "plan.v2"
    // stays. Dots in folder names do not matter, since QFileInfo looks at the last path part.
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
    // Whatever is neither Yes nor No counts as Cancel, so a closed box never passes for a
    // decision.
    default:
        return Cancel;
    }
}

QAbstractButton* TQtPrompts::SetUpGoOn(QMessageBox& box, const QString& text, const QString& goOn)
{
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QString::fromUtf8(kProgramCaption));
    box.setText(text);
    QPushButton* go = box.addButton(goOn, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    return go;
}

bool TQtPrompts::AskGoOn(QWidget* owner, const QString& text, const QString& goOn)
{
    QMessageBox box(owner);
    QAbstractButton* go = SetUpGoOn(box, text, goOn);
    box.exec();
    return box.clickedButton() == go;
}

bool TPrompts::AskGoOn(QWidget* owner, const QString& text, const QString& /*goOn*/)
{
    return AskYesNoCancel(owner, text, QString::fromUtf8(kProgramCaption)) == Yes;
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
    // The proxy model works only in Qt's own dialog; a native one would list sizes and dates its
    // own way.
    box.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the model's parent and deletes it when box goes out of scope.
    box.setProxyModel(new TFileListModel(&box));
    box.setNameFilter(QtFilterOf(dialog.Filter));
    if (dialog.Kind == TFileDialog::Save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        // An existing file can be chosen here without a question, so a true result does not mean
        // that the user agreed to overwrite it.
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
    // On cancel dialog.FileName keeps its former value, which can preselect the file next time.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    QString name = box.selectedFiles().constFirst();
    // A name that already got its suffix from the dialog passes through unchanged, so the
    // extension is not added twice.
    if (dialog.Kind == TFileDialog::Save)
        name = WithDefaultExtension(name, dialog.DefaultExt);
    dialog.FileName = name;
    return true;
}

int TQtPrompts::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}

QString TPrompts::ChooseFolder(QWidget*, const QString&, const QString&)
{
    return QString();
}

QString TQtPrompts::ChooseFolder(QWidget* owner, const QString& title, const QString& start)
{
    QFileDialog box(owner, title, start);
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setProxyModel(new TFileListModel(&box));
    box.setFileMode(QFileDialog::Directory);
    box.setOption(QFileDialog::ShowDirsOnly);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return QString();
    return box.selectedFiles().constFirst();
}
