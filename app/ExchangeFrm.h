// The export and import dialog: the format from the list, the groups, the name and the channel
// mapping, and what the receiving program must be set to.
#pragma once

#include "exchange/Exchange.h"
#include "settings/ExchangeSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSpinEdit;

class TFormExchange : public QDialog {
    Q_OBJECT
public:
    // import: the import dialog (the formats that read, the target); currentGroup (0 to 15) is
    // the group the choice of one group names.
    TFormExchange(QWidget* parent, bool import, int currentGroup);

    QComboBox* cbFormat = nullptr; // the formats of the list that write (or read)
    QComboBox* cbGroup = nullptr;  // "全部组", "当前组 (n)"
    QComboBox* cbTarget = nullptr; // import: "新建设计", "当前设计中的组"; null for an export
    QLineEdit* edName = nullptr;
    QCheckBox* chkFilePerGroup = nullptr;
    QCheckBox* chkModelPerGroup = nullptr;
    TSpinEdit* spStartChannel = nullptr;
    TSpinEdit* spChannelsPerNode = nullptr;
    TSpinEdit* spStartUniverse = nullptr;
    TSpinEdit* spChannelsPerUniverse = nullptr;
    QLabel* LabelNote = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    const TExchangeFormat* Format() const;
    // The options chosen (Group: -1 or the current group).
    TExchangeOptions Options() const;
    // The choices to remember (the folders are left as given), and the dialog set to them.
    TExchangeChoices Choices(TExchangeChoices choices) const;
    void SetChoices(const TExchangeChoices& choices);

private:
    void FormatChanged();

    bool FImport;
    int FCurrentGroup;
    std::vector<const TExchangeFormat*> FFormats;
    std::vector<QWidget*> FNameRow, FChannelRows, FUniverseRows;
};
