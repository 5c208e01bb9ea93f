// The main window.
#include "app/MainFrm.h"

#include "app/ChainPanel.h"
#include "app/CheckTools.h"
#include "app/WiringTools.h"
#include "app/ImageView.h"
#include "app/RenumberTools.h"
#include "app/SpinEdit.h"
#include "design/Chains.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "files/DesignFile.h"
#include "help/HelpFrm.h"
#include "link/LinkWorker.h"
#include "picture/Picture.h"
#include "settings/MyRegistry.h"
#include "settings/SetupFrm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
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
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

const char* const kAppTitle = "异形屏连线设置 V2.10";

namespace {

const char* const kSavePrompt = "    设计有修改, 要保存吗?    ";
const char* const kSavePromptCaption = "连线设置";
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
    : FDocument(new TDesignDocument(this))
{
    if (prompts) {
        FPrompts = prompts;
    } else {
        FOwnPrompts = std::make_unique<TQtPrompts>();
        FPrompts = FOwnPrompts.get();
    }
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
    CreateMenus();
    RenumberTools = new TRenumberTools(*this, N6);

    // The view and the chain panel follow the document's announcements.
    connect(FDocument, &TDesignDocument::CellsChanged, this, &TFormMain::DocumentCellsChanged);
    connect(FDocument, &TDesignDocument::DesignReset, this, [this] {
        FRepaint.Invalidate();
        FChainsTimer->start();
    });
    connect(FDocument, &TDesignDocument::HeaderChanged, FChainsTimer, qOverload<>(&QTimer::start));
    connect(FDocument, &TDesignDocument::PointRestored, this, &TFormMain::DocumentPointRestored);
    QUndoStack* history = FDocument->UndoStack();
    connect(history, &QUndoStack::canUndoChanged, MenuUndo, &QAction::setEnabled);
    connect(history, &QUndoStack::canRedoChanged, MenuRedo, &QAction::setEnabled);
    FCheckTools = new TCheckTools(*this);
    FWiringTools = new TWiringTools(*this, *FPrompts);
    FormCreate();
}

TFormMain::~TFormMain()
{
    // The renumbering tools filter the application's events and read this window's members;
    // they go before the widget's own destruction sends its last focus events.
    delete RenumberTools;
    RenumberTools = nullptr;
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
    OutOrder->setCurrentIndex(0);
    OutOrder->setGeometry(36, 4, 41, 21);
    // Only the user's selection runs the handler, not the program's.
    connect(OutOrder, &QComboBox::activated, this, &TFormMain::OutOrderChange);

    Label2 = new QLabel(QStringLiteral("点序"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(104, 8);
    Label2->adjustSize();

    spWrkIndex = new TSpinEdit(Panel2);
    spWrkIndex->setObjectName(QStringLiteral("spWrkIndex"));
    spWrkIndex->setRange(1, kMaxCells);
    spWrkIndex->SetValue(1);
    spWrkIndex->setGeometry(132, 4, 47, 21);
    // Four-digit point numbers show in full; should the box have to grow, the tool bar grows
    // with it (and stays centred).
    spWrkIndex->setFont(WindowFont());
    Panel2->resize(Panel2->width() + spWrkIndex->FitText(QStringLiteral("2048")), Panel2->height());
    connect(spWrkIndex, &TSpinEdit::Change, this, &TFormMain::spWrkIndexChange);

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
    FChainsTimer = new QTimer(this);
    FChainsTimer->setSingleShot(true);
    FChainsTimer->setInterval(0);
    connect(FChainsTimer, &QTimer::timeout, this, &TFormMain::UpdateChains);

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
    // A stored size never exceeds the screen the window opens on (one stored on a larger screen,
    // or a damaged value, would hide the title bar and claim memory for a huge window).
    FOuterSize = QSize(Header().WndWidth, Header().WndHeight);
    if (QScreen* screen = this->screen())
        FOuterSize = FOuterSize.boundedTo(screen->availableGeometry().size());
    resize(FOuterSize);
    OpenLink();
    FCheckTools->SetWorker(FLink.get());
    FIndication.FIdleTicks = 0;
    TimerDisplay->start();
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    PlaceOnScreen();
    // A window manager adds its frame a moment after the show and then moves the window (see
    // moveEvent); besides, look for the frame now and then. After two seconds without one the
    // window has none, and its size stays as it is.
    if (!FOuterSizeApplied) {
        auto* watch = new QTimer(this);
        watch->setInterval(20);
        connect(watch, &QTimer::timeout, this, [this, watch, tries = 0]() mutable {
            PlaceOnScreen();
            if (!FOuterSizeApplied && ++tries >= 100)
                FOuterSizeApplied = true;
            if (FOuterSizeApplied)
                watch->deleteLater();
        });
        watch->start();
    }
    FormShow();
}

// The window manager's frame as the window system tells it now (the widget's own frame geometry
// is only brought up to date by a move or a resize).
QSize TFormMain::FrameSize() const
{
    const QWindow* window = windowHandle();
    if (!window)
        return {};
    const QMargins margins = window->frameMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TFormMain::OuterSize() const
{
    return size() + FrameSize();
}

// The stored size is the outer one, frame included; once the frame is known the inner size is
// set from it and the whole window is centred on the screen's free area. Before that, the
// window is centred as if it had no frame.
void TFormMain::PlaceOnScreen()
{
    if (FOuterSizeApplied)
        return;
    const QSize frame = FrameSize();
    if (frame.width() > 0 || frame.height() > 0) {
        FOuterSizeApplied = true;
        resize(FOuterSize - frame);
    }
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize outer = size() + FrameSize();
        QPoint topLeft = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
        // The title bar and the menu stay reachable even when the window is larger.
        topLeft.setX(qMax(area.left(), topLeft.x()));
        topLeft.setY(qMax(area.top(), topLeft.y()));
        // The inner window's place, so that the widget's own (possibly stale) idea of the frame
        // plays no part.
        if (QWindow* window = windowHandle()) {
            const QMargins margins = window->frameMargins();
            window->setPosition(topLeft + QPoint(margins.left(), margins.top()));
        } else {
            move(topLeft);
        }
    }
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
// worker makes no call of a link that did not open.
void TFormMain::OpenLink()
{
    FLink = std::make_unique<TLinkWorker>(FDll, kLinkNumber);
    connect(FLink.get(), &TLinkWorker::StateChanged, this, &TFormMain::LinkStateChanged,
            Qt::QueuedConnection);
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

// Reset and close run after every call asked for before them; the close sequence goes on (to
// the settings) only once they are done. The window keeps painting meanwhile.
void TFormMain::CloseLink()
{
    FCheckTools->StopAll();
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

// The window manager moves the window when it frames it; the frame is known from then on.
void TFormMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (FShown && !FOuterSizeApplied && !FrameSize().isNull())
        PlaceOnScreen();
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
    const QSize client = ScrollBox->viewport()->size();
    const int left = client.width() > Demo->width() ? (client.width() - Demo->width()) / 2 : 4;
    const int top = client.height() > Demo->height() ? (client.height() - Demo->height()) / 2 : 4;
    Demo->move(left, top);
    ScrollBox->widget()->resize(left + Demo->width(), top + Demo->height());
}

// ---- design and view ---------------------------------------------------------------------

int TFormMain::CurrentGroup() const
{
    return qBound(0, OutOrder->currentIndex(), kGroupCount - 1);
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
        FDocument->ClearCell(CurrentGroup(), cell, spWrkIndex->Value());
    else
        FDocument->AssignPoint(CurrentGroup(), cell, p, spWrkIndex->Value());
}

// A redraw of the cells paints only what changed since the last one (the cells the document
// announced, the old and the new white disc): the same pixels as painting every cell.
void TFormMain::DrawDesign(bool full)
{
    const TDesignHeader& header = Header();
    const int point = spWrkIndex->Value();
    if (full) {
        Demo->resize(header.Width * FStep, header.Height * FStep);
        DrawGridBackground(Demo->Picture, header.Width, header.Height, FStep);
        ScrollBox->widget()->resize(Demo->x() + Demo->width(), Demo->y() + Demo->height());
        SetStatusText(0, QString::asprintf("%dx%d", header.Width, header.Height));
        if (RenumberTools)
            RenumberTools->UpdateFrames();
        FRepaint.Invalidate();
    } else if (Demo->Picture.isNull()) {
        Demo->Picture = QImage(Demo->size(), QImage::Format_RGB32);
        Demo->Picture.fill(Qt::white);
        FRepaint.Invalidate();
    }
    if (FDrawnGroup != CurrentGroup() || FDrawnStep != FStep)
        FRepaint.Invalidate();
    FDrawnGroup = CurrentGroup();
    FDrawnStep = FStep;
    FRepaint.Redraw(Demo->Picture, CurrentBlock(), header, FStep, point);
    Demo->update();
    if (full)
        ShowPointerCellNumber();
}

void TFormMain::DrawCell(int x, int y)
{
    DrawGridCell(Demo->Picture, CurrentBlock(), Header(), FStep, spWrkIndex->Value(), x, y);
}

void TFormMain::DocumentCellsChanged(int group, const QList<int>& cells)
{
    if (group == FDrawnGroup)
        FRepaint.CellsChanged(cells.constData(), size_t(cells.size()));
    if (group == CurrentGroup())
        ShowPointerCellNumber();
    FChainsTimer->start();
}

void TFormMain::ShowPointerCellNumber()
{
    const int cell = FDocument->CellIndex(FPointerCell.x(), FPointerCell.y());
    if (cell >= 0)
        SetStatusText(2, QString::number(FDocument->CellValue(CurrentGroup(), cell)));
}

// ---- point assignment --------------------------------------------------------------------

void TFormMain::DemoMouseMove(int x, int y)
{
    // Outside the grid (a drag beyond the view) the panels keep what they show.
    if (CellIndexAt(Header(), FStep, x, y) < 0)
        return;
    FPointerCell = QPoint(x / FStep, y / FStep);
    SetStatusText(1, QString::asprintf("(%d,%d)", x / FStep, y / FStep));
    SetStatusText(2, QString::asprintf("%d", CellValueAt(x, y)));
}

void TFormMain::DemoMouseUp(Qt::MouseButton button, int x, int y)
{
    // The end of a drag, a selection or a cell menu's press is no click.
    if (RenumberTools->TakeRelease(button, x, y))
        return;
    const uint16_t v = CellValueAt(x, y);
    const bool inGrid = CellIndexAt(Header(), FStep, x, y) >= 0;
    if (button == Qt::LeftButton && inGrid) {
        const int p = spWrkIndex->Value();
        if (v == 0) {
            SetCellValue(x, y, p);
        } else if (v == p) {
            spWrkIndex->SetValue(p + 1); // runs spWrkIndexChange when the text changes
            FIndication.Advanced();
            FDocument->AdvancePoint(CurrentGroup(), p, spWrkIndex->Value());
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
    spWrkIndex->SetValue(1);
    FIndication.Restart();
    TimerDisplayTimer();
}

void TFormMain::spWrkIndexChange()
{
    FIndication.PointChanged();
}

void TFormMain::TimerDisplayTimer()
{
    if (!FIndication.Tick(spWrkIndex->text()))
        return;
    TimerDisplay->stop();
    const int n = spWrkIndex->Value();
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
    if (failed)
        *failed = false;
    if (!FDocument->Modified())
        return true;
    switch (FPrompts->AskYesNoCancel(this, QString::fromUtf8(kSavePrompt),
                                     QString::fromUtf8(kSavePromptCaption))) {
    case TPrompts::Yes: {
        const TSaveResult result = SaveCommand();
        if (failed)
            *failed = result == Failed;
        return result == Saved;
    }
    case TPrompts::No:
        return true;
    default:
        return false;
    }
}

bool TFormMain::LoadDesign(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        FDocument->SetFileName(fileName);
        UpdateCaption();
        return true;
    }
    TDesignHeader header = Header();
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    bool taken = false;
    QString error = LoadDesignFile(fileName, header, *groups, nullptr, &taken);
    if (taken && !SpaceValid(header.Width, header.Space)) {
        taken = false;
        error = QStringLiteral("无法装入设计文件 \"%1\": 组间距 %2 会使输出列超出 0 到 65535 "
                               "(宽度 %3 时组间距应在 %4 到 %5 之间).")
                    .arg(QDir::toNativeSeparators(fileName))
                    .arg(header.Space)
                    .arg(header.Width)
                    .arg(MinSpace(header.Width))
                    .arg(MaxSpace(header.Width));
    }
    if (!error.isEmpty() && !taken) {
        FPrompts->ShowError(this, error);
        return false;
    }
    // A new design: a new history.
    FDocument->SetDesign(header, *groups);
    if (error.isEmpty()) {
        FDocument->SetFileName(fileName);
        FDocument->SetModified(false);
    } else {
        FDocument->SetFileName(QString());
        FDocument->SetModified(true);
    }
    UpdateCaption();
    OutOrder->setCurrentIndex(0);
    spWrkIndex->SetValue(1);
    FIndication.Restart();
    TimerDisplayTimer();
    DrawDesign(true);
    if (!error.isEmpty()) {
        FPrompts->ShowError(this, error);
        return false;
    }
    return true;
}

bool TFormMain::SaveDesign()
{
    const QString error = FDocument->Save();
    if (!error.isEmpty()) {
        FPrompts->ShowError(this, error);
        return false;
    }
    return true;
}

TFormMain::TSaveResult TFormMain::SaveCommand()
{
    if (FDocument->FileName().isEmpty())
        return SaveAsCommand();
    return SaveDesign() ? Saved : Failed;
}

TFormMain::TSaveResult TFormMain::SaveAsCommand()
{
    if (!FPrompts->Execute(this, DlgSaveDesign))
        return Cancelled;
    FDocument->SetFileName(DlgSaveDesign.FileName);
    const TSaveResult result = SaveCommand();
    if (result == Saved)
        UpdateCaption();
    return result;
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
    FDocument->ImportShade(CurrentGroup(), block->Shade, spWrkIndex->Value());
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
        spWrkIndex->SetValue(point);
        return;
    }
    SelectGroup(group);
    spWrkIndex->SetValue(point); // runs spWrkIndexChange when the text changes
    FIndication.Advanced();
}

void TFormMain::SelectGroup(int group)
{
    if (group == CurrentGroup() || group < 0 || group >= kGroupCount)
        return;
    OutOrder->setCurrentIndex(group);
    FIndication.Restart();
    DrawDesign(true);
}

void TFormMain::ChainPointChosen(int group, int point)
{
    SelectGroup(group);
    if (point >= 1)
        spWrkIndex->SetValue(point);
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
    FChainsTimer->stop();
    const TDesignChains chains = DesignChains(Header(), FDocument->Groups());
    ChainSummary->setText(ChainSummaryText(chains));
    ChainSummary->setToolTip(ChainSummaryHint(chains));
    if (!ChainPanel->isHidden())
        ChainPanel->ShowChains(chains, Header());
}
