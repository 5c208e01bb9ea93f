// The main window: assembles the controls and menus, the session and the tools around the design
// document, and answers the user's commands.
#pragma once

#include "app/DesignFileCommands.h"
#include "app/Prompts.h"
#include "app/WindowFont.h"
#include "design/DesignDocument.h"
#include "design/DesignModel.h"
#include "design/GridView.h"
#include "design/WiringSession.h"
#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/LinkState.h"
#include "link/PointIndication.h"

#include <QByteArray>
#include <QMainWindow>
#include <memory>
#include <optional>

class FMyRegistry;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QStatusBar;
class QTimer;
class TCameraTools;
class TChainPanel;
class TChainSummary;
class TDesignVersions;
class TChainWatch;
class TCheckTools;
class TDemoGridView;
class TGridViewInterface;
class TWiringTools;
class TViewTools;
class TWindowPlacement;
class TImageView;
class TRenumberTools;
class TShapeTools;
class TExchangeTools;
class TLinkWorker;
class TLinkControl;
class TSpinEdit;

extern const char* const kAppTitle; // "异形屏连线设置 V2.10"

class TFormMain : public QMainWindow {
    Q_OBJECT
    // First: FStep and FIndication below live in the session, the link's members in its control.
    TDesignDocument* FDocument = nullptr;
    TWiringSession* FSession = nullptr;
    TLinkControl* FLinkControl = nullptr;

public:
    // prompts: the seam for every modal question (the Qt one when null).
    // dll: the controller library's functions; bound from the program's folder when not given.
    explicit TFormMain(TPrompts* prompts = nullptr, std::optional<TDV_Dll> dll = std::nullopt);
    ~TFormMain() override;

    // Controls.
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* OutOrder = nullptr;
    QLabel* Label2 = nullptr;
    TSpinEdit* spWrkIndex = nullptr;
    QStatusBar* Status = nullptr;
    QLabel* StatusPanels[4] = {};
    QScrollArea* ScrollBox = nullptr;
    TImageView* Demo = nullptr;
    QTimer* TimerDisplay = nullptr;
    QMenu* N1 = nullptr;
    QAction* MenuNew = nullptr;
    QAction* MenuLoad = nullptr;
    QAction* MenuSave = nullptr;
    QAction* MenuSaveAs = nullptr;
    QAction* MenuVersions = nullptr; // 早前版本...
    QAction* N5 = nullptr;
    QAction* MenuExit = nullptr;
    QMenu* N6 = nullptr; // 编辑
    QAction* MenuUndo = nullptr;
    QAction* MenuRedo = nullptr;
    QAction* MenuChains = nullptr;
    QMenu* N4 = nullptr;
    QAction* MenuLoadBk = nullptr;
    QAction* MenuSetup = nullptr;
    QAction* MenuReconnect = nullptr;
    QAction* MenuHelp = nullptr;
    TChainPanel* ChainPanel = nullptr;
    TRenumberTools* RenumberTools = nullptr; // the cell menu, fill, drag and keyboard wiring
    TChainSummary* ChainSummary = nullptr;
    TFileDialog DlgOpen;
    TFileDialog DlgSaveDesign;
    TFileDialog DlgOpenDesign;

    // A design to open at the first show instead of the one remembered from the last run, loaded
    // as 装入设计 loads it (the file name given on the command line).
    void OpenAtStart(const QString& fileName) { FStartFile = fileName; }

    // State.
    TDesignDocument* Document() const { return FDocument; }
    // The current group and point, the selection and the magnification.
    TWiringSession* Session() const { return FSession; }
    // The grid view as the tools see it.
    TGridViewInterface* GridView() const;
    int32_t& FStep;
    std::unique_ptr<FMyRegistry> FRegistry;
    TCommSettings& FComm;
    TPointIndication& FIndication; // FShownPoint and FIdleTicks
    TDV_Dll& FDll;
    // Runs the controller calls off the window's thread; null until the creation.
    std::unique_ptr<TLinkWorker>& FLink;
    TLinkState& FLinkState;
    // Where a save keeps the design file it replaces (TDesignVersions::DefaultFolder()).
    std::unique_ptr<TDesignVersions> FVersions;
    // Stepping, the chase and the other checks of a wiring on the screen.
    TCheckTools* FCheckTools = nullptr;
    // The wiring overlay, the diagram export and its printing.
    TWiringTools* FWiringTools = nullptr;
    // Zoom, the whole screen, the picture under the grid, pointing at a point.
    TViewTools* FViewTools = nullptr;
    // Camera wiring: 连线 › 相机连线...
    TCameraTools* FCameraTools = nullptr;
    // Selections of any shape, their moves, mirrors and turns, stamps and fills (形状).
    TShapeTools* FShapeTools = nullptr;
    TExchangeTools* FExchangeTools = nullptr;

    TPrompts& Prompts() const { return *FPrompts; }
    int CurrentGroup() const { return FSession->Group(); }
    const TGroupBlock& CurrentBlock() const { return FDocument->Group(CurrentGroup()); }
    const TDesignHeader& Header() const { return FDocument->Header(); }

    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    void UpdateCaption();
    void ShowTitleMark();
    // The window's outer size, the window manager's frame included.
    QSize OuterSize() const;

    uint16_t CellValueAt(int x, int y);
    void SetCellValue(int x, int y, int p);
    void DrawDesign(bool full);
    void DrawCell(int x, int y);

    // The save prompt: true when the asking command may go on. Yes counts as Cancel when its
    // save does not happen (Save As cancelled, or the write failed); failed tells a save that
    // ended with an error apart from Cancel.
    bool ConfirmSave(bool* failed = nullptr) { return FFiles->ConfirmSave(failed); }
    // Loads fileName. It becomes the design's name when the file is read whole, or when nothing
    // exists under it (the design in memory then takes the name). A file that cannot be read
    // leaves the design, its name and the modified state as they were; when part of it was read,
    // that part is shown as an untitled, modified design, so that no Save writes over the file.
    // Returns true when the file was read whole or does not exist.
    // untitled: the file's design is shown as an untitled, modified design (an earlier version).
    bool LoadDesign(const QString& fileName, bool untitled = false)
    {
        return FFiles->LoadDesign(fileName, untitled);
    }
    // The design commands: Saved, Cancelled (Save As dialog cancelled) or Failed (an error
    // ended the command and the one that asked for it).
    enum TSaveResult { Saved, Cancelled, Failed };
    bool SaveDesign() { return FFiles->SaveDesign(); }
    TSaveResult SaveCommand() { return TSaveResult(FFiles->SaveCommand()); }
    TSaveResult SaveAsCommand() { return TSaveResult(FFiles->SaveAsCommand()); }

public slots:
    void FormResize();
    void DemoMouseMove(int x, int y);
    void DemoMouseUp(Qt::MouseButton button, int x, int y);
    void OutOrderChange();
    void spWrkIndexChange() { FIndication.PointChanged(); }
    void TimerDisplayTimer();
    void LinkStateChanged(TLinkState state);
    void MenuNewClick();
    void MenuLoadClick();
    void MenuSaveClick() { SaveCommand(); }
    void MenuSaveAsClick() { SaveAsCommand(); }
    void MenuVersionsClick();
    void MenuExitClick() { close(); }
    void MenuLoadBkClick();
    void MenuSetupClick();
    // Reads the link settings again and opens the link with them at once.
    void MenuReconnectClick();
    void MenuHelpClick();
    void MenuUndoClick();
    void MenuRedoClick();
    void MenuChainsClick();
    // A point chosen in the chain panel: its group and point number become current.
    void ChainPointChosen(int group, int point);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreateTools();
    void FormCreate();
    void FormShow();
    bool FormClose();
    void CloseLink();
    void DocumentPointRestored(int group, int point);
    void DesignLoaded();
    // Status panel 2 again for the cell panel 1 shows, whose number may have changed.
    void ShowPointerCellNumber();
    void SelectGroup(int group);

    TDemoGridView* FGridView = nullptr;
    TWindowPlacement* FPlacement = nullptr; // the stored outer size, applied once framed
    TChainWatch* FChainWatch = nullptr;     // the summary and the panel, once per burst of changes
    std::unique_ptr<TPrompts> FOwnPrompts;
    std::unique_ptr<TDesignFileCommands> FFiles; // the save prompt, load, Save and Save As
    TPrompts* FPrompts = nullptr;
    bool FShown = false;
    QString FStartFile;
    bool FClosed = false;
};
