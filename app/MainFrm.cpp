// The main window.
#include "app/MainFrm.h"
#include "app/ExchangeTools.h"

#include "app/ChainPanel.h"
#include "app/CameraTools.h"
#include "app/CheckTools.h"
#include "app/ClickWiring.h"
#include "app/DemoGridView.h"
#include "app/DesignFileCommands.h"
#include "app/GridArea.h"
#include "app/GroupLegend.h"
#include "app/ImageView.h"
#include "app/ControllerFrm.h"
#include "app/LinkControl.h"
#include "app/MainStatusBar.h"
#include "app/RenumberTools.h"
#include "app/ShapeTools.h"
#include "app/SpinEdit.h"
#include "app/ToolCommands.h"
#include "app/ToolPanel.h"
#include "app/UndoKeys.h"
#include "app/VersionsFrm.h"
#include "app/ViewTools.h"
#include "app/WindowPlacement.h"
#include "app/WiringTools.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "files/DesignVersions.h"
#include "app/HelpFrm.h"
#include "link/LinkWorker.h"
#include "settings/MyRegistry.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

const char* const kAppTitle = "异形屏连线设置 V2.10";

TFormMain::TFormMain(TPrompts* prompts, std::optional<TDV_Dll> dll)
    : FDocument(new TDesignDocument(this)), FSession(new TWiringSession(*FDocument, this)),
      FLinkControl(new TLinkControl(this)), FStep(FSession->StepValue()), FComm(FLinkControl->Comm),
      FIndication(FSession->Indication), FDll(FLinkControl->Dll), FLink(FLinkControl->Worker),
      FLinkState(FLinkControl->State)
{
    if (prompts) {
        FPrompts = prompts;
    } else {
        FOwnPrompts = std::make_unique<TQtPrompts>();
        FPrompts = FOwnPrompts.get();
    }
    FVersions = std::make_unique<TDesignVersions>(TDesignVersions::DefaultFolder());
    FDocument->SetVersions(FVersions.get());
    FLinkControl->UseLibrary(std::move(dll));

    InstallFontSubstitutions();
    setFont(WindowFont());
    setWindowTitle(QStringLiteral("异形屏连线设置"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CreateControls();
    FFiles = std::make_unique<TDesignFileCommands>(*FDocument, *FPrompts, this, DlgSaveDesign);
    FFiles->NameChanged = [this] { UpdateCaption(); };
    FFiles->DesignTaken = [this] { DesignLoaded(); };
    CreateMenus();
    CreateTools();

    // The view and the chain panel follow the document's announcements themselves.
    connect(FDocument, &TDesignDocument::PointRestored, this, &TFormMain::DocumentPointRestored);
    connect(FDocument, &TDesignDocument::CellsChanged, this, [this](int group) {
        if (group == CurrentGroup())
            ShowPointerCellNumber();
    });
    QUndoStack* history = FDocument->UndoStack();
    connect(history, &QUndoStack::canUndoChanged, MenuUndo, &QAction::setEnabled);
    connect(history, &QUndoStack::canRedoChanged, MenuRedo, &QAction::setEnabled);
    connect(FDocument, &TDesignDocument::UnsavedChanged, this, &TFormMain::ShowTitleMark);
    FormCreate();
}

// The tools work on the session, the grid view and the prompts; they are the session's children,
// so they go before it and before the widgets they watch.
void TFormMain::CreateTools()
{
    TDemoGridView::THandlers handlers;
    handlers.Redraw = [this] { DrawDesign(false); };
    handlers.Move = [this](int x, int y) { DemoMouseMove(x, y); };
    handlers.Up = [this](Qt::MouseButton button, int x, int y) { DemoMouseUp(button, x, y); };
    FGridView = new TDemoGridView(*Demo, ScrollBox, *FSession, std::move(handlers), FSession);
    RenumberTools = new TRenumberTools(*FSession, *FGridView, *FPrompts, N6, this, FSession);
    RenumberTools->WatchKeys(centralWidget());
    RenumberTools->WatchKeys(Status);
    RenumberTools->SetPointBox(spWrkIndex);
    FCheckTools = new TCheckTools(*FSession, *FGridView, this, FSession);
    menuBar()->insertMenu(MenuHelp, FCheckTools->MenuCheck);
    addDockWidget(Qt::RightDockWidgetArea, FCheckTools->Panel);
    FCheckTools->Panel->hide();
    FWiringTools = new TWiringTools(*FSession, *FGridView, *FPrompts, this, FSession);
    menuBar()->insertMenu(MenuHelp, FWiringTools->MenuWiringViews);
    FCameraTools =
        new TCameraTools(*FSession, *FPrompts, FWiringTools->MenuWiringViews, this, FSession);
    FViewTools = new TViewTools(*FSession, *FGridView, *FPrompts, this, FSession);
    FCameraTools->SetPictureSink(
        [this](const QImage& image) { return FViewTools->SetPictureImage(image); });
    FWiringTools->MenuWiringViews->addSeparator();
    FWiringTools->MenuWiringViews->addMenu(FViewTools->MenuView);
    static_cast<QBoxLayout*>(centralWidget()->layout())->addWidget(FViewTools->Legend);
    static_cast<QBoxLayout*>(ChainSummary->parentWidget()->layout())
        ->insertWidget(4, FViewTools->PointerNote);
    FShapeTools = new TShapeTools(*FSession, *FGridView, *FPrompts, this, FSession);
    FShapeTools->SetPointBox(spWrkIndex);
    FShapeTools->SetArrowKeysTaken([this] { return RenumberTools->KeyboardWiring(); });
    menuBar()->insertMenu(MenuHelp, FShapeTools->MenuShapes);
    FExchangeTools = new TExchangeTools(*FSession, *FPrompts, this, FSession);
    N1->insertActions(N5, {FExchangeTools->MenuExport, FExchangeTools->MenuImport});
    N1->insertSeparator(FExchangeTools->MenuExport);
    FExchangeTools->ConfirmSave = [this] { return ConfirmSave(); };
    FExchangeTools->DesignReplaced = [this] {
        DesignLoaded();
        UpdateCaption();
    };
}

// The camera run and the link's thread end before the tools and widgets go.
TFormMain::~TFormMain()
{
    FCameraTools->CloseDialog();
    FLink.reset();
}

TGridViewInterface* TFormMain::GridView() const
{
    return FGridView;
}

void TFormMain::CreateControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const TToolPanel bar = TToolPanel::Build(*central, *FSession);
    Panel1 = bar.Panel1;
    Panel2 = bar.Panel2;
    Label1 = bar.Label1;
    OutOrder = bar.OutOrder;
    Label2 = bar.Label2;
    spWrkIndex = bar.spWrkIndex;
    layout->addWidget(Panel1);
    connect(FSession, &TWiringSession::GroupChosen, this, &TFormMain::OutOrderChange);
    connect(FSession, &TWiringSession::PointChanged, this, &TFormMain::spWrkIndexChange);

    const TGridArea grid = TGridArea::Build(*central, *layout);
    ScrollBox = grid.ScrollBox;
    Demo = grid.Demo;
    ChainPanel = grid.ChainPanel;
    connect(ChainPanel, &TChainPanel::PointChosen, this, &TFormMain::ChainPointChosen);

    connect(Demo, &TImageView::MouseMove, this, &TFormMain::DemoMouseMove);
    connect(Demo, &TImageView::MouseUp, this, &TFormMain::DemoMouseUp);

    setCentralWidget(central);
    Panel1->installEventFilter(this);
    ScrollBox->viewport()->installEventFilter(this);
    (new TUndoKeyGuard(this))->Watch(*spWrkIndex);

    const TMainStatusBar status = TMainStatusBar::Build(this);
    Status = status.Status;
    std::copy(std::begin(status.Panels), std::end(status.Panels), StatusPanels);
    ChainSummary = status.Summary;
    setStatusBar(Status);
    FLinkControl->SetStatePanel(StatusPanels[3]);
    connect(ChainSummary, &TChainSummary::Clicked, this, [this] {
        if (ChainPanel->isHidden())
            MenuChainsClick();
    });
    FChainWatch = new TChainWatch(*FDocument, *ChainSummary, *ChainPanel, this);
    FChainWatch->SetPrompts(FPrompts);

    TimerDisplay = new QTimer(this);
    TimerDisplay->setObjectName(QStringLiteral("TimerDisplay"));
    TimerDisplay->setInterval(100);
    connect(TimerDisplay, &QTimer::timeout, this, &TFormMain::TimerDisplayTimer);

    SetUpPictureDialog(DlgOpen);
    SetUpDesignDialogs(DlgSaveDesign, DlgOpenDesign);
}

void TFormMain::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto add = [this](QMenu* menu, const char* name, const char* caption,
                      void (TFormMain::*slot)()) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    N1 = bar->addMenu(QStringLiteral("文件"));
    N1->setObjectName(QStringLiteral("N1"));
    MenuNew = add(N1, "MenuNew", "新建设计", &TFormMain::MenuNewClick);
    MenuLoad = add(N1, "MenuLoad", "装入设计", &TFormMain::MenuLoadClick);
    MenuSave = add(N1, "MenuSave", "保存设计", &TFormMain::MenuSaveClick);
    MenuSaveAs = add(N1, "MenuSaveAs", "另存设计", &TFormMain::MenuSaveAsClick);
    MenuNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    MenuLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    MenuSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    MenuVersions = add(N1, "MenuVersions", "早前版本...", &TFormMain::MenuVersionsClick);
    N5 = N1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    MenuExit = add(N1, "MenuExit", "退  出", &TFormMain::MenuExitClick);

    N6 = bar->addMenu(QStringLiteral("编辑"));
    N6->setObjectName(QStringLiteral("N6"));
    MenuUndo = add(N6, "MenuUndo", "撤销", &TFormMain::MenuUndoClick);
    MenuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    MenuUndo->setEnabled(false);
    MenuRedo = add(N6, "MenuRedo", "重做", &TFormMain::MenuRedoClick);
    MenuRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    MenuRedo->setEnabled(false);
    N6->addSeparator();
    MenuChains = add(N6, "MenuChains", "连线检查", &TFormMain::MenuChainsClick);
    MenuChains->setCheckable(true);
    MenuChains->setShortcut(QKeySequence(Qt::Key_F6));

    N4 = bar->addMenu(QStringLiteral("工具"));
    N4->setObjectName(QStringLiteral("N4"));
    MenuLoadBk = add(N4, "MenuLoadBk", "装入背景", &TFormMain::MenuLoadBkClick);
    MenuSetup = add(N4, "MenuSetup", "设    置", &TFormMain::MenuSetupClick);
    MenuReconnect = add(N4, "MenuReconnect", "重新连接", &TFormMain::MenuReconnectClick);
    MenuController = add(N4, "MenuController", "控制器设置...", &TFormMain::MenuControllerClick);
    StatusPanels[3]->setContextMenuPolicy(Qt::ActionsContextMenu);
    StatusPanels[3]->addAction(MenuReconnect);

    MenuHelp = bar->addAction(QStringLiteral("帮助"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    connect(MenuHelp, &QAction::triggered, this, &TFormMain::MenuHelpClick);
}

// ---- start and close -------------------------------------------------------------------

void TFormMain::FormCreate()
{
    FRegistry = std::make_unique<FMyRegistry>();
    QString fileName;
    TDesignHeader header{};
    FRegistry->LoadSettings(fileName, header);
    FDocument->SetHeader(header);
    FDocument->SetFileName(fileName);
    FLinkControl->ReadSettings(*FRegistry);
    const bool chainsShown = FRegistry->LoadChainPanelShown();
    ChainPanel->setVisible(chainsShown);
    MenuChains->setChecked(chainsShown);
    FStep = Header().Step;
    FViewTools->LoadSettings(*FRegistry);
    FWiringTools->LoadSettings(*FRegistry);
    FPlacement = new TWindowPlacement(*this, QSize(Header().WndWidth, Header().WndHeight));
    FLinkControl->Open();
    FCheckTools->SetWorker(FLink.get());
    FCameraTools->SetWorker(FLink.get());
    // A card restarted during a chase or a whole group shows the current point once it answers.
    connect(FLinkControl, &TLinkControl::LinkBack, this, [this] {
        FLinkControl->ShowPoint(FSession->Point(), CurrentGroup(), Header().P08P16);
    });
    connect(FLinkControl, &TLinkControl::WorkerReplaced, this, [this] {
        FCheckTools->SetWorker(FLink.get());
        FCameraTools->SetWorker(FLink.get());
    });
    FCameraTools->LoadSettings(*FRegistry);
    FIndication.FIdleTicks = 0;
    TimerDisplay->start();
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    FormShow();
}

QSize TFormMain::OuterSize() const
{
    return FPlacement ? FPlacement->OuterSize() : size();
}

void TFormMain::FormShow()
{
    // Unless a design was loaded (and drawn), the grid in memory is drawn in full, so that it
    // shows from the start: the settings' empty grid, or what a failed load left. A file given
    // on the command line is opened as 装入设计 opens it, over an untitled design.
    if (!FStartFile.isEmpty()) {
        FDocument->SetFileName(QString());
        const bool read = FFiles->LoadDesign(FStartFile) && QFileInfo::exists(FStartFile);
        UpdateCaption();
        if (!read)
            DrawDesign(true);
        return;
    }
    if (!FFiles->LoadRemembered())
        DrawDesign(true);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (FClosed || FormClose()) {
        event->accept();
        return;
    }
    event->ignore();
}

bool TFormMain::FormClose()
{
    if (!ConfirmSave())
        return false;
    CloseLink();
    QString error = FRegistry->SaveGridSettings(Header());
    const QString windowError = FRegistry->SaveWindowSettings(
        OuterSize().width(), OuterSize().height(), FViewTools->StoredStep(), FDocument->FileName());
    if (error.isEmpty())
        error = windowError;
    if (error.isEmpty())
        error = FViewTools->SaveSettings(*FRegistry);
    // A settings write that fails is reported once; the window closes all the same.
    if (!error.isEmpty())
        FPrompts->ShowError(this, error);
    FRegistry.reset();
    TimerDisplay->stop();
    FClosed = true;
    return true;
}

void TFormMain::MenuControllerClick()
{
    if (!FRegistry)
        return;
    TControllerForm form(FLinkControl->Controller, *FPrompts, this);
    TControllerTest test;
    form.OnTest = [&](const TControllerChoice& choice) {
        // The controller in use is tested through its own link.
        if (choice == FLinkControl->Controller) {
            FLinkControl->ShowPoint(1, CurrentGroup(), Header().P08P16);
            return QStringLiteral("已发送: 组 %1 的第 1 点").arg(CurrentGroup() + 1);
        }
        if (choice.KindOf(CurrentGroup()) == TControllerKind::Card)
            return QStringLiteral("控制卡在确定后连接, 再用 检查 菜单测试");
        return test.Run(choice, CurrentGroup(), Header().P08P16);
    };
    if (FPrompts->ExecDialog(form) != QDialog::Accepted)
        return;
    const QString error = SaveControllerChoice(*FRegistry, form.Result());
    if (!error.isEmpty()) {
        FPrompts->ShowError(this, error);
        return;
    }
    MenuReconnectClick();
}

void TFormMain::MenuReconnectClick()
{
    if (!FRegistry || !FLink)
        return;
    FLinkControl->ReadSettings(*FRegistry);
    FLinkControl->Reopen();
    // The current point is lit again once the link is open.
    FIndication.Restart();
}

// The window keeps painting while the card is reset and closed.
void TFormMain::CloseLink()
{
    FCheckTools->StopAll();
    FCameraTools->CloseDialog();
    FLinkControl->Close(*this);
}

void TFormMain::LinkStateChanged(TLinkState state)
{
    FLinkControl->ShowState(state);
}

// ---- window ------------------------------------------------------------------------------

void TFormMain::SetStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 4)
        StatusPanels[panel]->setText(text);
}

QString TFormMain::StatusText(int panel) const
{
    return panel >= 0 && panel < 4 ? StatusPanels[panel]->text() : QString();
}

void TFormMain::UpdateCaption()
{
    const QString title = QString::fromUtf8(kAppTitle);
    const QString& fileName = FDocument->FileName();
    const QString caption =
        fileName.isEmpty() ? title : title + QStringLiteral(" [") + fileName + QLatin1Char(']');
    setWindowTitle(caption);
    ShowTitleMark();
}

// The title the window system shows has a mark before the caption while the design has unsaved
// changes; the caption itself stays as it is.
void TFormMain::ShowTitleMark()
{
    if (QWindow* window = windowHandle())
        window->setTitle(FDocument->Unsaved() ? QStringLiteral("* ") + windowTitle()
                                              : windowTitle());
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // The window's layout sizes the tool bar and the scrolling area after the window's own
    // resize event; the centring follows them.
    if (event->type() == QEvent::Resize && (watched == Panel1 || watched == ScrollBox->viewport()))
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::FormResize()
{
    Panel2->move((Panel1->width() - Panel2->width()) / 2, Panel2->y());
    if (FGridView)
        FGridView->Centre();
}

// ---- design and view ---------------------------------------------------------------------

uint16_t TFormMain::CellValueAt(int x, int y)
{
    return CellValueAtPixel(*FSession, x, y);
}

void TFormMain::SetCellValue(int x, int y, int p)
{
    SetCellValueAtPixel(*FSession, x, y, p);
}

// A redraw of the cells paints only what changed since the last one (the cells the document
// announced, the old and the new white disc): the same pixels as painting every cell.
void TFormMain::DrawDesign(bool full)
{
    FGridView->Draw(full);
    if (full)
        SetStatusText(0, QString::asprintf("%dx%d", Header().Width, Header().Height));
    if (full)
        ShowPointerCellNumber();
}

void TFormMain::DrawCell(int x, int y)
{
    DrawGridCell(Demo->Picture, CurrentBlock(), Header(), FStep, FSession->Point(), x, y);
}

void TFormMain::ShowPointerCellNumber()
{
    const QPoint pointer = FSession->PointerCell();
    if (pointer.x() < 0) { // another design: the cell under the pointer, if any
        const QPoint at = Demo->mapFromGlobal(QCursor::pos());
        SetStatusText(1, QString());
        SetStatusText(2, QString());
        if (Demo->underMouse())
            DemoMouseMove(at.x(), at.y());
        return;
    }
    const int cell = FDocument->CellIndex(pointer.x(), pointer.y());
    if (cell >= 0)
        SetStatusText(2, QString::number(FDocument->CellValue(CurrentGroup(), cell)));
}

// ---- point assignment --------------------------------------------------------------------

void TFormMain::DemoMouseMove(int x, int y)
{
    // Outside the grid (a drag beyond the view) the panels keep what they show.
    if (CellIndexAt(Header(), FStep, x, y) < 0)
        return;
    FSession->SetPointerCell(FSession->CellAt(x, y));
    SetStatusText(1, QString::asprintf("(%d,%d)", x / FStep, y / FStep));
    SetStatusText(2, QString::asprintf("%d", CellValueAt(x, y)));
}

void TFormMain::DemoMouseUp(Qt::MouseButton button, int x, int y)
{
    // The end of a drag, a selection or a cell menu's press is no click.
    if (RenumberTools->TakeRelease(button))
        return;
    // A cell pick takes the click and changes nothing.
    if (FSession->CellPick()) {
        ClickAtPixel(*FSession, button, x, y);
        return;
    }
    ClickAtPixel(*FSession, button, x, y);
    DrawDesign(false);
    FDocument->MarkEdited();
}

void TFormMain::OutOrderChange()
{
    DrawDesign(true);
    FSession->SetPoint(1);
    FIndication.Restart();
    TimerDisplayTimer();
}

void TFormMain::TimerDisplayTimer()
{
    if (!FIndication.Tick(FSession->PointText()))
        return;
    TimerDisplay->stop();
    // A newer settled point replaces one that still waits for the worker.
    FLinkControl->ShowPoint(FSession->Point(), CurrentGroup(), Header().P08P16);
    DrawDesign(false);
    TimerDisplay->start();
}

// ---- design commands ---------------------------------------------------------------------

// A loaded design starts at group 1, point 1.
void TFormMain::DesignLoaded()
{
    FSession->SetGroup(0);
    FSession->SetPoint(1);
    FIndication.Restart();
    TimerDisplayTimer();
    DrawDesign(true);
}

void TFormMain::MenuLoadClick()
{
    if (!ConfirmSave())
        return;
    if (!FPrompts->Execute(this, DlgOpenDesign))
        return;
    LoadDesign(DlgOpenDesign.FileName);
}

void TFormMain::MenuVersionsClick()
{
    if (!ConfirmSave())
        return;
    TFormVersions dialog(this, *FVersions, FDocument->FileName());
    if (FPrompts->ExecDialog(dialog) != QDialog::Accepted || dialog.ChosenPath().isEmpty())
        return;
    LoadDesign(dialog.ChosenPath(), true);
}

void TFormMain::MenuNewClick()
{
    // A cancelled Save As stops New as Cancel would: the changes stay.
    if (FDocument->Unsaved() && SaveCommand() != Saved)
        return;
    FDocument->NewDesign();
    UpdateCaption();
    DrawDesign(true);
}

// ---- tools and help ----------------------------------------------------------------------

void TFormMain::MenuLoadBkClick()
{
    if (!LoadBackground(this, *FPrompts, DlgOpen, *FDocument, CurrentGroup(), FSession->Point()))
        return;
    DrawDesign(false);
    FDocument->MarkEdited();
}

void TFormMain::MenuSetupClick()
{
    // The setup shows the stored magnification; changed there, it replaces the view's own zoom.
    int32_t step = FViewTools->StoredStep();
    RunSetup(
        this, *FPrompts, *FDocument, step, [this](bool* failed) { return ConfirmSave(failed); },
        [this, &step] {
            if (step != FViewTools->StoredStep())
                FStep = step;
            DrawDesign(true);
            FormResize();
        });
}

void TFormMain::MenuHelpClick()
{
    TFormHelp help(this, *FPrompts);
    FPrompts->ExecDialog(help);
}

// ---- history and chain panel -------------------------------------------------------------

void TFormMain::MenuUndoClick()
{
    FDocument->UndoStack()->undo();
    DrawDesign(false);
}

void TFormMain::MenuRedoClick()
{
    FDocument->UndoStack()->redo();
    DrawDesign(false);
}

// Undo and redo bring back the group and point number of the step: shown and lit as after a
// click that moves the point on.
void TFormMain::DocumentPointRestored(int group, int point)
{
    // While a drag numbers cells the point follows it; the release lights the last one.
    if (RenumberTools->Dragging()) {
        FSession->SetPoint(point);
        return;
    }
    SelectGroup(group);
    FSession->SetPoint(point); // runs spWrkIndexChange when the text changes
    FIndication.Advanced();
}

void TFormMain::SelectGroup(int group)
{
    if (group == CurrentGroup() || group < 0 || group >= kGroupCount)
        return;
    FSession->SetGroup(group);
    FIndication.Restart();
    DrawDesign(true);
}

void TFormMain::ChainPointChosen(int group, int point)
{
    SelectGroup(group);
    if (point >= 1)
        FSession->SetPoint(point);
    FIndication.Advanced();
    DrawDesign(false);
}

void TFormMain::MenuChainsClick()
{
    const bool shown = FChainWatch->TogglePanel();
    MenuChains->setChecked(shown);
    if (FRegistry) {
        const QString error = FRegistry->SaveChainPanelShown(shown);
        if (!error.isEmpty())
            FPrompts->ShowError(this, error);
    }
}
