// The shape tools' dialogs.
#include "app/ShapeFrm.h"

#include "app/RenumberFrm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QComboBox* NewGroupBox(QWidget* parent, int group)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("CbGroup"));
    for (int g = 1; g <= kGroupCount; ++g)
        box->addItem(QString::asprintf("%2d", g));
    box->setCurrentIndex(qBound(0, group, kGroupCount - 1));
    return box;
}

// The dialog's buttons and its layout around form.
QDialogButtonBox* Finish(QDialog* dialog, QFormLayout* form)
{
    dialog->setWindowFlags(DialogFlags());
    QDialogButtonBox* buttons = NewButtons(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return buttons;
}

} // namespace

TFormShapeMove::TFormShapeMove(QWidget* owner, int width, int height) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormShapeMove"));
    setWindowTitle(QStringLiteral("平移"));
    spColumns = NewSpin(this, "spColumns", -qMax(1, width), qMax(1, width), 0);
    spRows = NewSpin(this, "spRows", -qMax(1, height), qMax(1, height), 0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("列数, 向右为正(&C)"), spColumns);
    form->addRow(QStringLiteral("行数, 向下为正(&R)"), spRows);
    Buttons = Finish(this, form);
}

TFormToGroup::TFormToGroup(QWidget* owner, int group) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormToGroup"));
    setWindowTitle(QStringLiteral("移到其他组"));
    CbGroup = NewGroupBox(this, (group + 1) % kGroupCount);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("目标组号(&G)"), CbGroup);
    Buttons = Finish(this, form);
}

int TFormToGroup::Group() const
{
    return CbGroup->currentIndex();
}

TFormStamp::TFormStamp(QWidget* owner, const QString& module, const QRect& bounds, int width,
                       int height, int group, int first)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FormStamp"));
    setWindowTitle(QStringLiteral("盖印模块"));
    const int w = qMax(1, width), h = qMax(1, height);
    LabelModule = new QLabel(module, this);
    LabelModule->setObjectName(QStringLiteral("LabelModule"));
    spColumn = NewSpin(this, "spColumn", 0, w - 1, qBound(0, bounds.right() + 1, w - 1));
    spRow = NewSpin(this, "spRow", 0, h - 1, qBound(0, bounds.top(), h - 1));
    spCount = NewSpin(this, "spCount", 1, kMaxCells, 1);
    spStepColumns = NewSpin(this, "spStepColumns", -w, w, bounds.width());
    spStepRows = NewSpin(this, "spStepRows", -h, h, 0);
    RbContinue = new QRadioButton(QStringLiteral("接着目标组的最大编号(&T)"), this);
    RbContinue->setObjectName(QStringLiteral("RbContinue"));
    RbFirst = new QRadioButton(QStringLiteral("从此编号开始(&N)"), this);
    RbFirst->setObjectName(QStringLiteral("RbFirst"));
    RbContinue->setChecked(true);
    spFirst = NewSpin(this, "spFirst", 1, kMaxCells, qBound(1, first, kMaxCells));
    spFirst->setEnabled(false);
    connect(RbFirst, &QRadioButton::toggled, spFirst, &QSpinBox::setEnabled);
    CbGroup = NewGroupBox(this, group);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("模块"), LabelModule);
    form->addRow(QStringLiteral("放到列(&C)"), spColumn);
    form->addRow(QStringLiteral("放到行(&R)"), spRow);
    form->addRow(QStringLiteral("份数(&U)"), spCount);
    form->addRow(QStringLiteral("每份右移列数(&X)"), spStepColumns);
    form->addRow(QStringLiteral("每份下移行数(&Y)"), spStepRows);
    form->addRow(QString(), RbContinue);
    form->addRow(RbFirst, spFirst);
    form->addRow(QStringLiteral("目标组号(&G)"), CbGroup);
    Buttons = Finish(this, form);
}

void TFormStamp::StampRequest(TStampRequest& request) const
{
    request.Group = CbGroup->currentIndex();
    request.Continue = RbContinue->isChecked();
    request.First = spFirst->value();
    request.Column = spColumn->value();
    request.Row = spRow->value();
    request.Count = spCount->value();
    request.StepColumns = spStepColumns->value();
    request.StepRows = spStepRows->value();
}
