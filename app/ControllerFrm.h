// 工具 › 控制器设置...: which controller the tool lights (the card, as the LED player's settings
// give it, or an open protocol with its address and the mapping of every group), the groups
// that have a controller of their own, the protocols' options and the network interface, Art-Net
// nodes found on request (on that interface only), and a test that lights point 1 of the current
// group on its controller. What is kept is checked first: bad input is named and nothing is saved.
#pragma once

#include "settings/ControllerSettings.h"

#include <QDialog>
#include <functional>
#include <memory>

class FMyRegistry;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class TLinkWorker;
class TPrompts;

class TControllerForm : public QDialog {
    Q_OBJECT
public:
    TControllerForm(const TControllerChoice& choice, TPrompts& prompts, QWidget* parent = nullptr);
    ~TControllerForm() override;

    // The choice as the dialog shows it; false, and why in error, when a value is no number.
    bool ReadChoice(TControllerChoice& choice, QString& error) const;
    // Checked: the choice to keep.
    const TControllerChoice& Result() const { return FResult; }

    // Lights point 1 of the current group on the choice; returns what the result line says.
    std::function<QString(const TControllerChoice&)> OnTest;

    QComboBox* ComboKind = nullptr;
    QLineEdit* EditHost = nullptr;
    QSpinBox* EditPort = nullptr;
    QSpinBox* EditBrightness = nullptr;
    QSpinBox* EditPriority = nullptr;
    QCheckBox* CheckPreview = nullptr;
    QCheckBox* CheckSync = nullptr;
    QSpinBox* EditSyncUniverse = nullptr;
    QCheckBox* CheckMulticast = nullptr;
    QCheckBox* CheckArtSync = nullptr;
    // The network interface sockets are bound to (item data: its name, empty for the system's
    // choice); discovery needs one.
    QComboBox* ComboInterface = nullptr;
    // Per group: the mapping, then its controller (the cell widget "GroupKindN": 共用 or a
    // protocol) and that controller's address (HOST or HOST:PORT).
    QTableWidget* GroupTable = nullptr;
    QComboBox* GroupKind(int g) const;
    QPushButton* BtnDiscover = nullptr;
    QListWidget* NodeList = nullptr;
    QPushButton* BtnDefaults = nullptr;
    QPushButton* BtnTest = nullptr;
    QLabel* TestResult = nullptr;

    void accept() override;

private:
    void Fill(const TControllerChoice& choice);
    void KindChanged();
    void Discover();
    void Test();

    TPrompts& FPrompts;
    TControllerChoice FResult;
};

// Lights point 1 of group on choice through a worker of its own, then, a second later, a point
// moving on along the string (every kStepMs), until the next test or the dialog's end; returns
// the result line.
class TControllerTest {
public:
    static constexpr int kStepMs = 250;
    TControllerTest();
    ~TControllerTest();
    QString Run(const TControllerChoice& choice, int group, int p08p16);

private:
    void Step();

    std::unique_ptr<TLinkWorker> FWorker;
    std::unique_ptr<QTimer> FTimer;
    int FGroup = 0;
    int FP08P16 = 0;
    int FPoint = 1;
};
