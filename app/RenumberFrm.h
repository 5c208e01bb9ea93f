// The renumbering dialogs: a range to reverse or shift, and the order of a rectangle's fill.
// The main window fills them, runs them and reads what they hold on OK.
#pragma once

#include "design/Renumber.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QWidget;

// The parts the renumbering and shape dialogs share: a named spin box, the OK and Cancel buttons
// (which accept and reject dialog), and the dialogs' window flags.
QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum, int value);
QDialogButtonBox* NewButtons(QDialog* dialog);
Qt::WindowFlags DialogFlags();

class TFormRange : public QDialog {
    Q_OBJECT
public:
    enum TKind { Reverse, Shift };
    TFormRange(QWidget* owner, TKind kind, int first, int last);

    QSpinBox* spFirst;
    QSpinBox* spLast;
    QSpinBox* spShift; // shown for a shift only
    QDialogButtonBox* Buttons;

    TKind Kind() const { return FKind; }

private:
    TKind FKind;
};

class TFormFill : public QDialog {
    Q_OBJECT
public:
    // rectangle: the selection's text, e.g. "(2,3) - (11,8), 60 个单元". shape: the fill of
    // selected cells of any shape, titled so.
    TFormFill(QWidget* owner, const QString& rectangle, int first, bool shape = false);

    QLabel* LabelRect;
    QRadioButton* RbRows;
    QRadioButton* RbColumns;
    QCheckBox* CbSnake;
    QComboBox* CbCorner; // 左上, 右上, 左下, 右下
    QCheckBox* CbReplace;
    QSpinBox* spFirst;
    QDialogButtonBox* Buttons;

    // The request for the rectangle's corners as the dialog sets it.
    void FillRequest(TFillRequest& request) const;
};
