#include "app/SpinEdit.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>

namespace {

bool ParseNumber(const QString& text, int* value)
{
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : int(number);
    return true;
}

// The platform's spin box with narrower arrow buttons; the text field takes the room they leave.
class TNarrowArrowsStyle : public QProxyStyle {
public:
    explicit TNarrowArrowsStyle(int width) : FWidth(width) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control != CC_SpinBox)
            return r;
        const QRect up = QProxyStyle::subControlRect(control, option, SC_SpinBoxUp, widget);
        const int gain = up.width() - FWidth;
        if (gain <= 0)
            return r;
        if (sub == SC_SpinBoxUp || sub == SC_SpinBoxDown)
            r.setLeft(r.left() + gain);
        else if (sub == SC_SpinBoxEditField)
            r.setRight(r.right() + gain);
        return r;
    }

private:
    int FWidth;
};

// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditMargin = 2;

} // namespace

int TSpinEdit::TextRoom() const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    const QMargins margins = lineEdit()->textMargins();
    return field.width() - 2 * kLineEditMargin - margins.left() - margins.right();
}

int TSpinEdit::TextNeed(const QString& text) const
{
    // One pixel more for the text cursor after the last digit.
    return fontMetrics().horizontalAdvance(text) + 1;
}

void TSpinEdit::SetArrowWidth(int width)
{
    auto* narrow = new TNarrowArrowsStyle(width);
    narrow->setParent(this);
    setStyle(narrow);
}

int TSpinEdit::FitText(const QString& text)
{
    for (int arrows : {11, 9}) {
        if (TextRoom() < TextNeed(text))
            SetArrowWidth(arrows);
    }
    const int shortfall = TextNeed(text) - TextRoom();
    if (shortfall <= 0)
        return 0;
    resize(width() + shortfall, height());
    return shortfall;
}

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setKeyboardTracking(true);
    connect(this, &QSpinBox::textChanged, this, &TSpinEdit::Change);
}

int TSpinEdit::Value() const
{
    int value = 0;
    return ParseNumber(lineEdit()->text(), &value) ? value : minimum();
}

void TSpinEdit::SetValue(int value)
{
    setValue(value);
}

QValidator::State TSpinEdit::validate(QString& text, int&) const
{
    // Digits only (a leading minus where the range allows it); the range is applied when the
    // field loses the focus.
    if (text.isEmpty())
        return QValidator::Intermediate;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit())
            continue;
        if (i == 0 && c == QLatin1Char('-') && minimum() < 0)
            continue;
        return QValidator::Invalid;
    }
    int value = 0;
    if (!ParseNumber(text, &value))
        return QValidator::Intermediate;
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& text) const
{
    int value = minimum();
    if (ParseNumber(text, &value))
        value = qBound(minimum(), value, maximum());
    else
        value = minimum();
    text = QString::number(value);
}
