// The note on files a file dialog cannot list.
#include "app/UnnamedFilesNote.h"

#include "files/NativeName.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>

namespace {

constexpr int kNamesShown = 5;

void UpdateNote(QLabel& label, const QString& folder)
{
    const QStringList names = UnnamedEntries(folder);
    label.setHidden(names.isEmpty());
    if (names.isEmpty())
        return;
    QString list = names.mid(0, kNamesShown).join(QStringLiteral(", "));
    if (names.size() > kNamesShown)
        list += QStringLiteral(" 等");
    label.setText(QStringLiteral("此文件夹中有 %1 个文件的名称不是UTF-8编码, 这里无法列出和打开: "
                                 "%2. 请先把它们改名 (例如用 convmv -f gbk -t utf-8).")
                      .arg(names.size())
                      .arg(list));
}

} // namespace

QLabel* AddUnnamedFilesNote(QFileDialog& dialog)
{
    auto* label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("LabelUnnamedFiles"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addWidget(label);
    // The folder shown changes with every way of going there (typed, chosen, back, up).
    const auto update = [label](const QString& folder) { UpdateNote(*label, folder); };
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, label, update);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, label, update);
    UpdateNote(*label, dialog.directory().absolutePath());
    return label;
}
