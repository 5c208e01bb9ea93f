// The wiring diagram dialog.
#include "app/DiagramFrm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormDiagram::TFormDiagram(QWidget* parent, bool print, int currentGroup) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormDiagram"));
    setWindowTitle(print ? QStringLiteral("打印连线图") : QStringLiteral("导出连线图"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto combo = [this](const char* name, const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    QStringList groups{QStringLiteral("全部组")};
    for (int g = 1; g <= kGroupCount; ++g)
        groups << QStringLiteral("%1").arg(g, 2);
    cbGroup = combo("cbGroup", groups);
    cbGroup->setCurrentIndex(currentGroup >= 0 && currentGroup < kGroupCount ? currentGroup + 1
                                                                             : 0);
    form->addRow(QStringLiteral("组号"), cbGroup);
    cbView = combo("cbView", {QStringLiteral("正视图（从屏幕正面看）"),
                              QStringLiteral("背视图（从屏幕背面看，左右镜像）")});
    form->addRow(QStringLiteral("视图"), cbView);
    cbPaper = combo("cbPaper", {QStringLiteral("A4"), QStringLiteral("A3")});
    form->addRow(QStringLiteral("纸张"), cbPaper);
    if (!print) {
        cbFormat = combo("cbFormat", {QStringLiteral("PDF"), QStringLiteral("PNG")});
        form->addRow(QStringLiteral("格式"), cbFormat);
        connect(cbFormat, &QComboBox::currentIndexChanged, this, &TFormDiagram::UpdateHint);
    }
    connect(cbGroup, &QComboBox::currentIndexChanged, this, &TFormDiagram::UpdateHint);
    LabelHint = new QLabel(this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    layout->addWidget(LabelHint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateHint();
}

TDiagramOptions TFormDiagram::Options() const
{
    TDiagramOptions options;
    options.Group = cbGroup->currentIndex() - 1;
    options.Rear = cbView->currentIndex() == 1;
    options.Paper = cbPaper->currentIndex() == 1 ? TPaperSize::A3 : TPaperSize::A4;
    return options;
}

bool TFormDiagram::Pdf() const
{
    return !cbFormat || cbFormat->currentIndex() == 0;
}

void TFormDiagram::UpdateHint()
{
    QString hint;
    if (cbGroup->currentIndex() == 0)
        hint = Pdf() ? QStringLiteral("每个有点的组一页。")
                     : QStringLiteral("全部组画在同一页上，各组颜色不同。");
    else
        hint = QStringLiteral("只有所选的一组，一页。");
    LabelHint->setText(hint);
}

TDiagramChoices TFormDiagram::Choices() const
{
    TDiagramChoices choices;
    choices.AllGroups = cbGroup->currentIndex() == 0;
    choices.Rear = cbView->currentIndex() == 1;
    choices.A3 = cbPaper->currentIndex() == 1;
    choices.Png = !Pdf();
    return choices;
}

void TFormDiagram::SetChoices(const TDiagramChoices& choices)
{
    if (choices.AllGroups)
        cbGroup->setCurrentIndex(0);
    cbView->setCurrentIndex(choices.Rear ? 1 : 0);
    cbPaper->setCurrentIndex(choices.A3 ? 1 : 0);
    if (cbFormat)
        cbFormat->setCurrentIndex(choices.Png ? 1 : 0);
    UpdateHint();
}
