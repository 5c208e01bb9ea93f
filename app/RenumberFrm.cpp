// The renumbering dialogs.
#include "app/RenumberFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QDialogButtonBox* NewButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确  定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取  消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

Qt::WindowFlags DialogFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

TFormRange::TFormRange(QWidget* owner, TKind kind, int first, int last)
    : QDialog(owner, DialogFlags()), FKind(kind)
{
    setObjectName(kind == Reverse ? QStringLiteral("FormReverse") : QStringLiteral("FormShift"));
    setWindowTitle(kind == Reverse ? QStringLiteral("反转范围") : QStringLiteral("移动范围"));
    auto* form = new QFormLayout;
    spFirst = NewSpin(this, "spFirst", 1, kMaxCells, first);
    spLast = NewSpin(this, "spLast", 1, kMaxCells, last);
    spShift = NewSpin(this, "spShift", -(kMaxCells - 1), kMaxCells - 1, 1);
    form->addRow(QStringLiteral("起始点(&A)"), spFirst);
    form->addRow(QStringLiteral("结束点(&B)"), spLast);
    if (kind == Shift)
        form->addRow(QStringLiteral("移动量(&K)"), spShift);
    else
        spShift->hide();
    Buttons = NewButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TFormFill::TFormFill(QWidget* owner, const QString& rectangle, int first, bool shape)
    : QDialog(owner, DialogFlags())
{
    setObjectName(QStringLiteral("FormFill"));
    setWindowTitle(shape ? QStringLiteral("填充选区") : QStringLiteral("填充矩形"));
    LabelRect = new QLabel(rectangle, this);
    LabelRect->setObjectName(QStringLiteral("LabelRect"));
    RbRows = new QRadioButton(QStringLiteral("按行(&R)"), this);
    RbRows->setObjectName(QStringLiteral("RbRows"));
    RbColumns = new QRadioButton(QStringLiteral("按列(&L)"), this);
    RbColumns->setObjectName(QStringLiteral("RbColumns"));
    RbRows->setChecked(true);
    CbSnake = new QCheckBox(QStringLiteral("蛇形, 来回(&S)"), this);
    CbSnake->setObjectName(QStringLiteral("CbSnake"));
    CbCorner = new QComboBox(this);
    CbCorner->setObjectName(QStringLiteral("CbCorner"));
    CbCorner->addItems({QStringLiteral("左上"), QStringLiteral("右上"), QStringLiteral("左下"),
                        QStringLiteral("右下")});
    CbReplace = new QCheckBox(QStringLiteral("替换已有编号(&P)"), this);
    CbReplace->setObjectName(QStringLiteral("CbReplace"));
    spFirst = NewSpin(this, "spFirst", 1, kMaxCells, first);

    auto* order = new QHBoxLayout;
    order->addWidget(RbRows);
    order->addWidget(RbColumns);
    auto* form = new QFormLayout;
    form->addRow(shape ? QStringLiteral("选区") : QStringLiteral("矩形"), LabelRect);
    form->addRow(QStringLiteral("顺序"), order);
    form->addRow(QString(), CbSnake);
    form->addRow(QStringLiteral("起始角(&C)"), CbCorner);
    form->addRow(QStringLiteral("起始编号(&N)"), spFirst);
    form->addRow(QString(), CbReplace);
    Buttons = NewButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormFill::FillRequest(TFillRequest& request) const
{
    request.Order = RbColumns->isChecked() ? TFillOrder::Columns : TFillOrder::Rows;
    request.Snake = CbSnake->isChecked();
    static const TFillCorner corners[] = {TFillCorner::TopLeft, TFillCorner::TopRight,
                                          TFillCorner::BottomLeft, TFillCorner::BottomRight};
    request.Corner = corners[qBound(0, CbCorner->currentIndex(), 3)];
    request.Replace = CbReplace->isChecked();
    request.First = spFirst->value();
}
