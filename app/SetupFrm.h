// The setup dialog: grid width and height, spacing between groups, hardware type and the
// display magnification. The main window fills it, runs it and applies what it holds on OK.
#pragma once

#include <QDialog>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class TPrompts;
class TSpinEdit;

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    TFormSetup(QWidget* owner, TPrompts& prompts);

    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QLabel* Label1;
    QLabel* Label2;
    TSpinEdit* spWidth;
    TSpinEdit* spHeight;
    QLabel* Label3;
    TSpinEdit* spSpace;
    QLabel* Label4;
    QComboBox* P08P16;
    QLabel* Label5;
    TSpinEdit* spStep;

public slots:
    void BtnOKClick();
    void BtnCancelClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TPrompts& FPrompts;
};
