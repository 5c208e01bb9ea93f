// The wiring diagram dialog: which groups, which view, which paper and, for an export, which
// kind of file.
#pragma once

#include "design/WiringDiagram.h"
#include "settings/MyRegistry.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TFormDiagram : public QDialog {
    Q_OBJECT
public:
    // print: the dialog before printing (no file kind); currentGroup is chosen at first.
    TFormDiagram(QWidget* parent, bool print, int currentGroup);

    QComboBox* cbGroup = nullptr;  // "全部组", then " 1" to "16"
    QComboBox* cbView = nullptr;   // front, rear
    QComboBox* cbPaper = nullptr;  // A4, A3
    QComboBox* cbFormat = nullptr; // PDF, PNG; null when printing
    QLabel* LabelHint = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The choices; FileName and Date are left to the caller.
    TDiagramOptions Options() const;
    bool Pdf() const;
    // The choices to remember, and the dialog set to remembered ones (the current group stays
    // chosen unless every group was).
    TDiagramChoices Choices() const;
    void SetChoices(const TDiagramChoices& choices);

private:
    void UpdateHint();
};
