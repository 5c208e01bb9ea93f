// The window's tools for checking a wiring on the screen: stepping and jumping through the
// current group's chain, the chase, lighting the LED of the cell under the pointer, whole chains
// lit at once, and the large point number. A menu of their own, a panel (hidden at first) and
// the large number's window; the card calls go through TScreenCheck, on the link worker given.
// Works on the session and the grid view's interface; the window places the menu and the panel.
#pragma once

#include "link/ScreenCheck.h"

#include <QObject>

class QAction;
class QCheckBox;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QProgressBar;
class QWidget;
class QPushButton;
class QSpinBox;
class TGridViewInterface;
class TLinkWorker;
class TPointNumberWindow;
class TWiringSession;

class TCheckTools : public QObject {
    Q_OBJECT
public:
    // window: the main window, beside which the panel and the large number are placed, and whose
    // keys the actions answer; it adds MenuCheck to its menu bar and Panel to its dock area.
    TCheckTools(TWiringSession& session, TGridViewInterface& grid, QWidget* window,
                QObject* parent = nullptr);
    ~TCheckTools() override;

    void SetWorker(TLinkWorker* worker);
    // Ends the chase and a whole chain under way (a group change, a new design, the close).
    void StopAll();

    TScreenCheck Check;

    QMenu* MenuCheck = nullptr;
    QAction* ActPrevPoint = nullptr;
    QAction* ActNextPoint = nullptr;
    QAction* ActJump = nullptr;
    QAction* ActChase = nullptr; // starts, pauses and resumes
    QAction* ActChaseStop = nullptr;
    QAction* ActShowCell = nullptr;
    QAction* ActLightChain = nullptr;
    QAction* ActLightGroups = nullptr;
    QAction* ActAllOff = nullptr;
    QAction* ActBigNumber = nullptr;
    QAction* ActPanel = nullptr;

    QDockWidget* Panel = nullptr;
    QSpinBox* spJump = nullptr;
    QPushButton* BtnJump = nullptr;
    QDoubleSpinBox* spChaseSpeed = nullptr;
    QPushButton* BtnChase = nullptr;
    QPushButton* BtnChaseStep = nullptr;
    QPushButton* BtnChaseStop = nullptr;
    QLabel* LblChase = nullptr;
    QCheckBox* ChkShowCell = nullptr;
    QPushButton* BtnLightChain = nullptr;
    QPushButton* BtnLightGroups = nullptr;
    QPushButton* BtnAllOff = nullptr;
    QProgressBar* WholeProgress = nullptr;
    QPushButton* BtnWholeStop = nullptr;
    QLabel* LblWhole = nullptr;
    QCheckBox* ChkBigNumber = nullptr;
    TPointNumberWindow* BigNumber = nullptr;

    void StepPoint(int direction);
    void JumpTo(int n);
    void ChaseClick();
    void ShowCellToggled(bool on);
    void LightChainClick();
    void LightGroupsClick();
    void AllOffClick();

private:
    void CreateMenu();
    void CreatePanel();
    // Sets the point-number box to n and lights n at once: no settle delay.
    void GoToPoint(int n);
    void PointerMoved(const QPoint& cell);
    void ChasePoint(int n);
    void ChaseStateChanged();
    void ChaseFailed(int32_t result);
    void WholeProgressed(int done, int total);
    void WholeFinished(bool completed, int32_t result);
    void WholeStarted(int total);
    void UpdateBigNumber();

    void ShowPanel();
    void PlaceBeside(QWidget* window, bool left = false);
    TChain CurrentChain() const;
    int Hardware() const;

    TWiringSession& FSession;
    TGridViewInterface& FGrid;
    QWidget* FWindow;
    bool FPanelPlaced = false;
    bool FBigNumberPlaced = false;
    int FPointedCell = -1; // the cell lit under the pointer in show-the-cell mode
};
