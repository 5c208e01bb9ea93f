// The setup dialog.
#include "app/SetupFrm.h"

#include "app/Prompts.h"
#include "app/SpinEdit.h"
#include "design/DesignModel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text, const QRect& rect)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(rect);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, const QPoint& at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(at);
    label->adjustSize();
    return label;
}

TSpinEdit* NewSpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int value,
                       const QRect& rect)
{
    auto* spin = new TSpinEdit(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->SetValue(value);
    spin->setGeometry(rect);
    return spin;
}

} // namespace

TFormSetup::TFormSetup(QWidget* owner, TPrompts& prompts)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      FPrompts(prompts)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("设 置"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(219, 131);

    BtnOK = NewButton(this, "BtnOK", QStringLiteral("确  定"), QRect(32, 100, 61, 21));
    BtnCancel = NewButton(this, "BtnCancel", QStringLiteral("退  出"), QRect(128, 100, 61, 21));
    Label1 = NewLabel(this, "Label1", QStringLiteral("宽  度"), QPoint(12, 16));
    Label2 = NewLabel(this, "Label2", QStringLiteral("高  度"), QPoint(12, 40));
    spWidth = NewSpinEdit(this, "spWidth", kMinGridSide, kMaxGridSide, kDefaultWidth,
                          QRect(52, 12, 49, 21));
    spHeight = NewSpinEdit(this, "spHeight", kMinGridSide, kMaxGridSide, kDefaultHeight,
                           QRect(52, 36, 49, 21));
    Label3 = NewLabel(this, "Label3", QStringLiteral("间  距"), QPoint(120, 16));
    spSpace = NewSpinEdit(this, "spSpace", 0, 128, 0, QRect(160, 12, 45, 21));
    Label4 = NewLabel(this, "Label4", QStringLiteral("硬  件"), QPoint(120, 40));
    P08P16 = new QComboBox(this);
    P08P16->setObjectName(QStringLiteral("P08P16"));
    P08P16->setEditable(false);
    P08P16->addItems({QStringLiteral("P08"), QStringLiteral("P16")});
    P08P16->setCurrentIndex(0);
    P08P16->setGeometry(160, 36, 45, 20);
    // The style's own margins leave no room for "P16" in 45 pixels.
    P08P16->setStyleSheet(QStringLiteral("QComboBox { padding: 0px 0px 0px 3px; }"));
    Label5 = NewLabel(this, "Label5", QStringLiteral("显示放大"), QPoint(60, 72));
    spStep = NewSpinEdit(this, "spStep", kMinStep, kMaxStep, kMinStep, QRect(112, 68, 37, 21));

    setTabOrder(BtnOK, BtnCancel);
    setTabOrder(BtnCancel, spWidth);
    setTabOrder(spWidth, spHeight);
    setTabOrder(spHeight, spSpace);
    setTabOrder(spSpace, P08P16);
    setTabOrder(P08P16, spStep);
    BtnOK->setFocus();

    // A click takes the focus to the button first (Qt::StrongFocus), so a spin edit that is
    // left corrects an out-of-range number before the handler reads it.
    connect(BtnOK, &QPushButton::clicked, this, &TFormSetup::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormSetup::BtnCancelClick);
}

void TFormSetup::BtnOKClick()
{
    if (qint64(spWidth->Value()) * spHeight->Value() > kMaxCells) {
        FPrompts.ShowMessage(this, QStringLiteral("      点数超出范围!      "),
                             QStringLiteral("错误"));
        return;
    }
    accept();
}

void TFormSetup::BtnCancelClick()
{
    reject();
}

// Esc does not close the dialog: only the buttons and the close box do.
void TFormSetup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
