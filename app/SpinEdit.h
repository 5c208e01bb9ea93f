// A spin box with the rules the program relies on: a value the program sets is clamped to the
// range; the text may hold any number while it is edited, and a number outside the range becomes
// the nearer bound when the field loses the focus; Value() reads the number in the text, or the
// minimum when the text is no number; Change fires synchronously on every change of the text.
#pragma once

#include <QLineEdit>
#include <QSpinBox>

class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int Value() const;
    void SetValue(int value);
    QLineEdit* Editor() const { return lineEdit(); }
    // Pixels the text field has for digits, and the pixels that text needs in the box's font.
    int TextRoom() const;
    int TextNeed(const QString& text) const;
    // Narrows the up and down arrows to width pixels, giving the room to the text field.
    void SetArrowWidth(int width);
    // Makes text fit: first narrower arrows, then a wider box. Returns the pixels added.
    int FitText(const QString& text);

signals:
    void Change();

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
};
