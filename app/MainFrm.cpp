// The main window.
#include "app/MainFrm.h"

#include "app/ChainPanel.h"
#include "app/CameraTools.h"
#include "app/CheckTools.h"
#include "app/DemoGridView.h"
#include "app/DesignFileCommands.h"
#include "app/VersionsFrm.h"
#include "app/WiringTools.h"
#include "app/ImageView.h"
#include "app/RenumberTools.h"
#include "app/SessionViews.h"
#include "app/SpinEdit.h"
#include "app/WindowPlacement.h"
#include "design/Chains.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "files/DesignFile.h"
#include "files/DesignVersions.h"
#include "help/HelpFrm.h"
#include "link/LinkWorker.h"
#include "picture/Picture.h"
#include "settings/MyRegistry.h"
#include "settings/SetupFrm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

const char* const kAppTitle = "异形屏连线设置 V2.10";

namespace {

const char* const kDesignFilter = "异形屏设计文件(*.wzd)|*.wzd";
constexpr int kStatusPanelWidth = 96;
constexpr int kStatusGap = 2;

// The keys of undo and redo; they act on the design wherever the focus is in the window.
bool IsUndoOrRedoKey(const QKeyEvent* event)
{
    const QKeyCombination key = event->keyCombination();
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Z && (modifiers == Qt::ControlModifier ||
                                       modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) ||
           (key.key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}

QFont WindowFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    return font;
}

} // namespace

void InstallFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("AR PL UMing CN")});
}

TFormMain::TFormMain(TPrompts* prompts, std::optional<TDV_Dll> dll)
    : FDocument(new TDesignDocument(this)), FSession(new TWiringSession(*FDocument, this)),
      FStep(FSession->StepValue()), FIndication(FSession->Indication)
{
    if (prompts) {
        FPrompts = prompts;
    } else {
        FOwnPrompts = std::make_unique<TQtPrompts>();
        FPrompts = FOwnPrompts.get();
    }
    FVersions = std::make_unique<TDesignVersions>(TDesignVersions::DefaultFolder());
    FDocument->SetVersions(FVersions.get());
    if (dll)
        FDll = *dll;
    else
        BindDrovanLink(FDll, QCoreApplication::applicationDirPath());

    InstallFontSubstitutions();
    setFont(WindowFont());
    setWindowTitle(QStringLiteral("异形屏连线设置"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CreateControls();
    FFiles = std::make_unique<TDesignFileCommands>(*FDocument, *FPrompts, this, DlgSaveDesign);
    FFiles->SavedAs = [this] { UpdateCaption(); };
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
}

TFormMain::~TFormMain()
{
    // The camera run uses the link worker, which goes first.
    FCameraTools->CloseDialog();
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

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedHeight(37);
    layout->addWidget(Panel1);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::NoFrame);
    Panel2->setGeometry(96, 4, 181, 29);

    Label1 = new QLabel(QStringLiteral("组号"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    Label1->adjustSize();

    OutOrder = new QComboBox(Panel2);
    OutOrder->setObjectName(QStringLiteral("OutOrder"));
    for (int g = 1; g <= kGroupCount; ++g)
        OutOrder->addItem(QString::asprintf("%2d", g));
    FSession->SetGroup(0);
    OutOrder->setGeometry(36, 4, 41, 21);
    // Only the user's selection runs the handler, not the program's.
    ConnectGroupSelector(*OutOrder, *FSession);
    connect(FSession, &TWiringSession::GroupChosen, this, &TFormMain::OutOrderChange);

    Label2 = new QLabel(QStringLiteral("点序"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(104, 8);
    Label2->adjustSize();

    spWrkIndex = new TSpinEdit(Panel2);
    spWrkIndex->setObjectName(QStringLiteral("spWrkIndex"));
    spWrkIndex->setRange(1, kMaxCells);
    FSession->SetPoint(1);
    spWrkIndex->setGeometry(132, 4, 47, 21);
    // Four-digit point numbers show in full; should the box have to grow, the tool bar grows
    // with it (and stays centred).
    spWrkIndex->setFont(WindowFont());
    Panel2->resize(Panel2->width() + spWrkIndex->FitText(QStringLiteral("2048")), Panel2->height());
    ConnectPointBox(*spWrkIndex, *FSession);
    connect(FSession, &TWiringSession::PointChanged, this, &TFormMain::spWrkIndexChange);

    // The grid, and the chain panel beside it (hidden unless asked for).
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);
    ScrollBox = new QScrollArea(central);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameStyle(QFrame::NoFrame);
    // A click in the grid leaves the keyboard focus where it is (in the point-number box).
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    body->addWidget(ScrollBox, 1);
    ChainPanel = new TChainPanel(central);
    ChainPanel->hide();
    body->addWidget(ChainPanel);
    connect(ChainPanel, &TChainPanel::PointChosen, this, &TFormMain::ChainPointChosen);

    // The scrolling area's content holds the image at a position of its own, as a canvas.
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("ScrollCanvas"));
    Demo = new TImageView(canvas);
    Demo->setObjectName(QStringLiteral("Demo"));
    Demo->setGeometry(1, 4, 392, 345);
    ScrollBox->setWidget(canvas);
    canvas->resize(Demo->geometry().right() + 1, Demo->geometry().bottom() + 1);
    connect(Demo, &TImageView::MouseMove, this, &TFormMain::DemoMouseMove);
    connect(Demo, &TImageView::MouseUp, this, &TFormMain::DemoMouseUp);

    setCentralWidget(central);
    Panel1->installEventFilter(this);
    ScrollBox->viewport()->installEventFilter(this);
    spWrkIndex->installEventFilter(this);
    for (QLineEdit* edit : spWrkIndex->findChildren<QLineEdit*>())
        edit->installEventFilter(this);

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);
    Status->setFixedHeight(19);
    // The panels side by side and the chain summary after them, in one row: the status bar's
    // own gaps would leave the summary too little room in the default window.
    auto* panels = new QWidget(Status);
    panels->setObjectName(QStringLiteral("StatusPanels"));
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(panels);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kStatusPanelWidth);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        row->addWidget(panel);
        StatusPanels[i] = panel;
    }
    ChainSummary = new TChainSummary(panels);
    ChainSummary->setContentsMargins(kStatusGap, 0, 0, 0);
    row->addWidget(ChainSummary, 1);
    Status->addWidget(panels, 1);
    setStatusBar(Status);
    connect(ChainSummary, &TChainSummary::Clicked, this, [this] {
        if (ChainPanel->isHidden())
            MenuChainsClick();
    });
    FChainWatch = new TChainWatch(*FDocument, *ChainSummary, *ChainPanel, this);

    TimerDisplay = new QTimer(this);
    TimerDisplay->setObjectName(QStringLiteral("TimerDisplay"));
    TimerDisplay->setInterval(100);
    connect(TimerDisplay, &QTimer::timeout, this, &TFormMain::TimerDisplayTimer);

    DlgOpen.Kind = TFileDialog::Open;
    DlgOpen.Filter = QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp");
    DlgSaveDesign.Kind = TFileDialog::Save;
    DlgSaveDesign.Title = QStringLiteral("保存设计文件");
    DlgSaveDesign.Filter = QString::fromUtf8(kDesignFilter);
    DlgSaveDesign.DefaultExt = QStringLiteral("wzd");
    DlgOpenDesign.Kind = TFileDialog::Open;
    DlgOpenDesign.Title = QStringLiteral("打开设计文件");
    DlgOpenDesign.Filter = QString::fromUtf8(kDesignFilter);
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
    FRegistry->LoadCommSettings(FComm);
    FNetAccessText = FRegistry->LoadNetAccessText();
    const bool chainsShown = FRegistry->LoadChainPanelShown();
    ChainPanel->setVisible(chainsShown);
    MenuChains->setChecked(chainsShown);
    FStep = Header().Step;
    FPlacement = new TWindowPlacement(*this, QSize(Header().WndWidth, Header().WndHeight));
    OpenLink();
    FCheckTools->SetWorker(FLink.get());
    FCameraTools->SetWorker(FLink.get());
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
    // The remembered design is loaded like one the user picks over an untitled, empty design:
    // a file that cannot be read leaves the design untitled, so that no Save writes over it.
    const QString remembered = FDocument->FileName();
    FDocument->SetFileName(QString());
    UpdateCaption();
    const bool exists = !remembered.isEmpty() && QFileInfo::exists(remembered);
    // Unless a design was loaded (and drawn), the grid in memory is drawn in full, so that it
    // shows from the start: the settings' empty grid, or what a failed load left.
    if (!(LoadDesign(remembered) && exists))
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
        OuterSize().width(), OuterSize().height(), FStep, FDocument->FileName());
    if (error.isEmpty())
        error = windowError;
    // A settings write that fails is reported once; the window closes all the same.
    if (!error.isEmpty())
        FPrompts->ShowError(this, error);
    FRegistry.reset();
    TimerDisplay->stop();
    FClosed = true;
    return true;
}

// The opening and every later call run on the link worker, in the order they are asked for; the
// worker makes no call of a link that did not open. A link that is lost (the card restarted,
// or switched on after the tool) is opened again by the worker.
void TFormMain::OpenLink()
{
    FLink = std::make_unique<TLinkWorker>(FDll, kLinkNumber);
    connect(FLink.get(), &TLinkWorker::StateChanged, this, &TFormMain::LinkStateChanged,
            Qt::QueuedConnection);
    FLink->EnableReopen();
    PostOpening();
}

void TFormMain::PostOpening()
{
    FMissingLinkSetting = MissingLinkSetting(FComm);
    if (!FDll.Complete()) {
        LinkStateChanged(TLinkState::LibraryMissing);
        return;
    }
    if (!FComm.Enabled) {
        LinkStateChanged(TLinkState::Incomplete);
        return;
    }
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.ReplacesWaiting = true;
    if (FComm.ComTransfer) {
        open.Calls.push_back(TLinkCall::MakeComInitial(
            FComm.CommPort, FComm.BaudRate, FComm.CardAddress, FComm.TimeOut, FComm.RetryTimes));
    } else {
        open.Calls.push_back(TLinkCall::MakeNetInitial(
            FNetAccessText, FComm.RemoteIP, FComm.NetDelay, FComm.NetMode, FComm.UDPPort));
    }
    FLink->Post(std::move(open));
    FLinkOpening = true;
}

void TFormMain::MenuReconnectClick()
{
    if (!FRegistry || !FLink)
        return;
    FRegistry->LoadCommSettings(FComm);
    FNetAccessText = FRegistry->LoadNetAccessText();
    FLink->CancelKind(QStringLiteral("point"));
    if (FLinkOpening && (!FDll.Complete() || !FComm.Enabled)) {
        // The settings no longer name a link: the open one is closed.
        TLinkRequest close;
        close.Kind = QStringLiteral("close");
        close.Calls = {TLinkCall::MakeClose()};
        FLink->Post(std::move(close));
        FLinkOpening = false;
    }
    PostOpening();
    // The current point is lit again once the link is open.
    FIndication.Restart();
}

// Reset and close run after every call asked for before them; the close sequence goes on (to
// the settings) only once they are done. The window keeps painting meanwhile.
void TFormMain::CloseLink()
{
    FCheckTools->StopAll();
    FCameraTools->CloseDialog();
    if (!FLinkOpening)
        return;
    FLinkOpening = false;
    FLink->CancelKind(QStringLiteral("point"));
    TLinkRequest close;
    close.Kind = QStringLiteral("close");
    close.Calls = {TLinkCall::MakeReset(1), TLinkCall::MakeClose()};
    QEventLoop wait;
    TLinkRequestId closing = 0;
    bool closed = false;
    connect(
        FLink.get(), &TLinkWorker::Finished, &wait,
        [&](TLinkRequestId id, int32_t, bool, bool) {
            if (id == closing) {
                closed = true;
                wait.quit();
            }
        },
        Qt::QueuedConnection);
    closing = FLink->Post(std::move(close));
    setEnabled(false);
    while (!closed)
        wait.exec();
    setEnabled(true);
    FComm.Connected = false;
}

void TFormMain::LinkStateChanged(TLinkState state)
{
    FLinkState = state;
    if (state == TLinkState::Connected)
        FComm.Connected = true;
    // An opening that the library turned down for a setting that is missing names that setting.
    if (!FMissingLinkSetting.isEmpty() && state != TLinkState::Connected &&
        state != TLinkState::Opening && state != TLinkState::Closed &&
        state != TLinkState::LibraryMissing)
        state = TLinkState::Incomplete;
    SetStatusText(3, LinkStateText(state, FMissingLinkSetting));
    StatusPanels[3]->setToolTip(LinkStateHint(state, FMissingLinkSetting));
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
    setWindowTitle(fileName.isEmpty() ? title
                                      : title + QStringLiteral(" [") + fileName + QLatin1Char(']'));
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // The point-number box would take the undo and redo keys for its own text.
    if (event->type() == QEvent::ShortcutOverride &&
        IsUndoOrRedoKey(static_cast<QKeyEvent*>(event)))
        return true;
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

int TFormMain::CurrentGroup() const
{
    return FSession->Group();
}

const TGroupBlock& TFormMain::CurrentBlock() const
{
    return FDocument->Group(CurrentGroup());
}

const TDesignHeader& TFormMain::Header() const
{
    return FDocument->Header();
}

uint16_t TFormMain::CellValueAt(int x, int y)
{
    return ::CellValueAt(CurrentBlock(), Header(), FStep, x, y);
}

// An undoable edit of the current group; positions outside the grid change nothing.
void TFormMain::SetCellValue(int x, int y, int p)
{
    const int cell = CellIndexAt(Header(), FStep, x, y);
    if (cell < 0)
        return;
    if (p == 0)
        FDocument->ClearCell(CurrentGroup(), cell, FSession->Point());
    else
        FDocument->AssignPoint(CurrentGroup(), cell, p, FSession->Point());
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
    const uint16_t v = CellValueAt(x, y);
    const bool inGrid = CellIndexAt(Header(), FStep, x, y) >= 0;
    if (button == Qt::LeftButton && inGrid) {
        const int p = FSession->Point();
        if (v == 0) {
            SetCellValue(x, y, p);
        } else if (v == p) {
            FSession->SetPoint(p + 1); // runs spWrkIndexChange when the text changes
            FIndication.Advanced();
            FDocument->AdvancePoint(CurrentGroup(), p, FSession->Point());
        }
    } else if (button == Qt::RightButton) {
        SetCellValue(x, y, 0);
    }
    DrawDesign(false);
    FDocument->SetModified(true);
}

void TFormMain::OutOrderChange()
{
    DrawDesign(true);
    FSession->SetPoint(1);
    FIndication.Restart();
    TimerDisplayTimer();
}

void TFormMain::spWrkIndexChange()
{
    FIndication.PointChanged();
}

void TFormMain::TimerDisplayTimer()
{
    if (!FIndication.Tick(FSession->PointText()))
        return;
    TimerDisplay->stop();
    const int n = FSession->Point();
    // A number outside 1 to 2048 (typed, not yet bounded) reaches no pixel: nothing is sent.
    // A newer settled point replaces one that still waits for the worker.
    if (FLinkOpening && PointInRange(n)) {
        const TControllerPixel pixel = PointPixel(n, CurrentGroup(), Header().P08P16);
        TLinkRequest show;
        show.Kind = QStringLiteral("point");
        show.ReplacesWaiting = true;
        show.Calls = {TLinkCall::MakeClrScr(),
                      TLinkCall::MakeSetPixel(pixel.X, pixel.Y, kIndicationColour)};
        FLink->Post(std::move(show));
    }
    DrawDesign(false);
    TimerDisplay->start();
}

// ---- design commands ---------------------------------------------------------------------

bool TFormMain::ConfirmSave(bool* failed)
{
    return FFiles->ConfirmSave(failed);
}

bool TFormMain::LoadDesign(const QString& fileName, bool untitled)
{
    QString error;
    const TDesignFileCommands::TReadResult read = FFiles->ReadDesign(fileName, error, untitled);
    if (read == TDesignFileCommands::Refused) {
        FPrompts->ShowError(this, error);
        return false;
    }
    UpdateCaption();
    if (read == TDesignFileCommands::Absent)
        return true;
    FSession->SetGroup(0);
    FSession->SetPoint(1);
    FIndication.Restart();
    TimerDisplayTimer();
    DrawDesign(true);
    if (read == TDesignFileCommands::Partial) {
        FPrompts->ShowError(this, error);
        return false;
    }
    return true;
}

bool TFormMain::SaveDesign()
{
    return FFiles->SaveDesign();
}

TFormMain::TSaveResult TFormMain::SaveCommand()
{
    return TSaveResult(FFiles->SaveCommand());
}

TFormMain::TSaveResult TFormMain::SaveAsCommand()
{
    return TSaveResult(FFiles->SaveAsCommand());
}

void TFormMain::MenuSaveClick()
{
    SaveCommand();
}

void TFormMain::MenuSaveAsClick()
{
    SaveAsCommand();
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
    if (FDocument->Modified() && SaveCommand() != Saved)
        return;
    FDocument->NewDesign();
    UpdateCaption();
    DrawDesign(true);
}

void TFormMain::MenuExitClick()
{
    close();
}

// ---- tools and help ----------------------------------------------------------------------

void TFormMain::MenuLoadBkClick()
{
    if (!FPrompts->Execute(this, DlgOpen))
        return;
    QImage grid;
    try {
        LoadPicture(DlgOpen.FileName, grid, Header().Width, Header().Height);
    } catch (const TPictureError& error) {
        FPrompts->ShowError(this, QString::fromUtf8(error.what()));
        return;
    }
    auto block = std::make_unique<TGroupBlock>(CurrentBlock());
    StoreShade(grid, Header().Width, Header().Height, *block);
    FDocument->ImportShade(CurrentGroup(), block->Shade, FSession->Point());
    DrawDesign(false);
    FDocument->SetModified(true);
}

void TFormMain::MenuSetupClick()
{
    const TDesignHeader& header = Header();
    TFormSetup setup(this, *FPrompts);
    setup.spWidth->SetValue(header.Width);
    setup.spHeight->SetValue(header.Height);
    setup.spSpace->SetValue(header.Space);
    setup.P08P16->setCurrentIndex(header.P08P16 == 0 || header.P08P16 == 1 ? header.P08P16 : -1);
    setup.spStep->SetValue(FStep);
    if (FPrompts->ExecDialog(setup) != QDialog::Accepted)
        return;

    const int width = setup.spWidth->Value();
    const int height = setup.spHeight->Value();
    const int space = setup.spSpace->Value();
    const int hardware = setup.P08P16->currentIndex();
    const int step = setup.spStep->Value();
    if (space != header.Space || hardware != header.P08P16 || width != header.Width ||
        height != header.Height)
        FDocument->SetModified(true);
    FDocument->SetSpacing(space, hardware);
    if (width != header.Width || height != header.Height) {
        bool failed = false;
        if (ConfirmSave(&failed)) {
            FDocument->SetGridSize(width, height);
            DrawDesign(true);
            FormResize();
        } else if (failed) {
            return; // the save's error ends the command; Cancel only keeps the grid
        }
    }
    if (step != FStep) {
        FStep = step;
        DrawDesign(true);
        FormResize();
    }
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
    const bool shown = ChainPanel->isHidden();
    ChainPanel->setVisible(shown);
    MenuChains->setChecked(shown);
    if (shown)
        UpdateChains();
    if (FRegistry) {
        const QString error = FRegistry->SaveChainPanelShown(shown);
        if (!error.isEmpty())
            FPrompts->ShowError(this, error);
    }
}

void TFormMain::UpdateChains()
{
    FChainWatch->Update();
}
