// The shape tools' dialogs: a move by columns and rows, a move to another group, and the stamp of
// a wired module. The shape tools fill them, run them and read what they hold on OK.
#pragma once

#include "design/Shapes.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;

class TFormShapeMove : public QDialog {
    Q_OBJECT
public:
    // width, height: the grid's, the farthest a block can move.
    TFormShapeMove(QWidget* owner, int width, int height);

    QSpinBox* spColumns; // right positive
    QSpinBox* spRows;    // down positive
    QDialogButtonBox* Buttons;
};

class TFormToGroup : public QDialog {
    Q_OBJECT
public:
    // group: the group the points are in, 0 to 15; the next one is offered.
    TFormToGroup(QWidget* owner, int group);

    QComboBox* CbGroup; // items " 1" to "16"
    QDialogButtonBox* Buttons;

    int Group() const; // 0 to 15
};

class TFormStamp : public QDialog {
    Q_OBJECT
public:
    // module: the text about the wired block; bounds: its cells' bounds; group: the current
    // group; first: the number offered for a chosen start. The copies are offered side by side,
    // right of the block.
    TFormStamp(QWidget* owner, const QString& module, const QRect& bounds, int width, int height,
               int group, int first);

    QLabel* LabelModule;
    QSpinBox* spColumn; // where the top left corner of the first copy goes
    QSpinBox* spRow;
    QSpinBox* spCount;
    QSpinBox* spStepColumns; // from one copy to the next
    QSpinBox* spStepRows;
    QRadioButton* RbContinue; // the numbers continue the target group's chain
    QRadioButton* RbFirst;    // or start at spFirst
    QSpinBox* spFirst;
    QComboBox* CbGroup; // the target group, " 1" to "16"
    QDialogButtonBox* Buttons;

    void StampRequest(TStampRequest& request) const;
};
