#include "app/SpinEdit.h"

#include <QLineEdit>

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

} // namespace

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
