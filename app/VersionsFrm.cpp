// The earlier versions dialog.
#include "app/VersionsFrm.h"

#include "design/Chains.h"
#include "files/DesignFile.h"
#include "files/DesignVersions.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

} // namespace

QString PointsPerGroupText(const QString& fileName)
{
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    if (!LoadDesignFile(fileName, header, *groups).isEmpty())
        return QStringLiteral("无法读取");
    const TDesignChains chains = DesignChains(header, *groups);
    QStringList parts;
    for (int g = 0; g < kGroupCount; ++g) {
        if (chains.Groups[g].Count > 0)
            parts << QStringLiteral("第%1组 %2点").arg(g + 1).arg(chains.Groups[g].Count);
    }
    return parts.isEmpty() ? QStringLiteral("没有点") : parts.join(QStringLiteral(", "));
}

TFormVersions::TFormVersions(QWidget* parent, const TDesignVersions& versions,
                             const QString& currentFile)
    : QDialog(parent), FVersions(versions)
{
    setObjectName(QStringLiteral("FormVersions"));
    setWindowTitle(QStringLiteral("早前版本"));
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("设计文件"), this));
    cbFile = new QComboBox(this);
    cbFile->setObjectName(QStringLiteral("cbFile"));
    cbFile->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const QString& file : versions.Files())
        cbFile->addItem(QDir::toNativeSeparators(file), file);
    const QFileInfo info(currentFile);
    const int current =
        cbFile->findData(info.exists() ? info.canonicalFilePath() : info.absoluteFilePath());
    if (!currentFile.isEmpty() && current >= 0)
        cbFile->setCurrentIndex(current);
    fileRow->addWidget(cbFile, 1);
    layout->addLayout(fileRow);

    lvVersions = new QTreeWidget(this);
    lvVersions->setObjectName(QStringLiteral("lvVersions"));
    lvVersions->setRootIsDecorated(false);
    lvVersions->setHeaderLabels(
        {QStringLiteral("保存时间"), QStringLiteral("被替换时间"), QStringLiteral("各组点数")});
    lvVersions->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The per-group counts as wide as they are, never cut (a scroll bar past the screen's width).
    lvVersions->header()->setStretchLastSection(false);
    lvVersions->setTextElideMode(Qt::ElideNone);
    lvVersions->setMinimumSize(560, 240);
    layout->addWidget(lvVersions);

    LabelHint = new QLabel(this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    LabelHint->setWordWrap(true);
    layout->addWidget(LabelHint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOpen = new QPushButton(QStringLiteral("打开"), this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnOpen->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOpen);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);

    connect(cbFile, &QComboBox::currentIndexChanged, this, &TFormVersions::ShowVersions);
    connect(lvVersions, &QTreeWidget::currentItemChanged, this,
            [this] { BtnOpen->setEnabled(!ChosenPath().isEmpty()); });
    connect(lvVersions, &QTreeWidget::itemActivated, this, &QDialog::accept);
    connect(BtnOpen, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowVersions();
}

void TFormVersions::ShowVersions()
{
    lvVersions->clear();
    const QString file = cbFile->currentData().toString();
    if (file.isEmpty()) {
        LabelHint->setText(QStringLiteral("还没有早前版本: 保存设计替换原有的设计文件时, "
                                          "原文件才会保留在这里."));
        BtnOpen->setEnabled(false);
        return;
    }
    for (const TDesignVersion& version : FVersions.Versions(file)) {
        auto* item = new QTreeWidgetItem(lvVersions);
        item->setText(0, version.Saved.toString(QLatin1String(kTimeFormat)));
        item->setText(1, version.Replaced.toString(QLatin1String(kTimeFormat)));
        item->setText(2, PointsPerGroupText(version.Path));
        item->setData(0, Qt::UserRole, version.Path);
    }
    lvVersions->setCurrentItem(lvVersions->topLevelItem(0));
    // Wide enough for the per-group counts, within most screens (a scroll bar beyond).
    lvVersions->header()->resizeSections(QHeaderView::ResizeToContents);
    const int columns = lvVersions->header()->length();
    lvVersions->setMinimumWidth(qBound(560, columns + 40, 1200));
    LabelHint->setText(
        QStringLiteral("每个设计文件保留最近 %1 个被替换的版本. 选中的版本作为未命名的"
                       "设计打开, 原设计文件不变.")
            .arg(kKeptVersions));
    BtnOpen->setEnabled(!ChosenPath().isEmpty());
}

QString TFormVersions::ChosenPath() const
{
    const QTreeWidgetItem* item = lvVersions->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}
