/*
 * Turns menu actions, panel buttons and pointer moves into calls on Check, and carries what Check
 * signals back into the session, the grid, the labels and the button states. The ways of lighting
 * give way to one another: starting a chase or a whole lighting ends the other and switches
 * pointer lighting off, and switching pointer lighting on ends the chase. Construction order
 * counts, because CreateMenu adds its actions to BigNumber and CreatePanel adds to the menu and
 * ties its check boxes to the menu's actions. Beyond its widgets, the class itself keeps only the
 * last pointed cell and two flags for first placement.
 */
#include "app/CheckTools.h"

#include "app/GridViewInterface.h"
#include "app/PointNumberWindow.h"
#include "design/WiringSession.h"
#include "link/LinkState.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Codes without a text of their own are shown by number. kLinkOk has no case either, so
// WholeFinished tests for it before coming here.
QString FailureText(int32_t result)
{
    switch (result) {
    case kLinkNotOpen:
        return QStringLiteral("未连接控制卡");
    case kLinkNoReply:
        return QStringLiteral("控制卡无应答");
    case kLinkRefused:
        return QStringLiteral("控制卡拒绝命令");
    default:
        return QStringLiteral("控制卡出错 (%1)").arg(result);
    }
}

} // namespace

// The session and grid are held by reference and must outlive this object. The menu, actions and
// panel are made with the window as their parent, so the window owns them.
TCheckTools::TCheckTools(TWiringSession& session, TGridViewInterface& grid, QWidget* window,
                         QObject* parent)
    : QObject(parent), FSession(session), FGrid(grid), FWindow(window)
{
    setObjectName(QStringLiteral("CheckTools"));
    BigNumber = new TPointNumberWindow(window);
    CreateMenu();
    CreatePanel();

    connect(&Check, &TScreenCheck::ChasePoint, this, &TCheckTools::ChasePoint);
    connect(&Check, &TScreenCheck::ChaseStateChanged, this, &TCheckTools::ChaseStateChanged);
    connect(&Check, &TScreenCheck::ChaseFailed, this, &TCheckTools::ChaseFailed);
    connect(&Check, &TScreenCheck::WholeProgress, this, &TCheckTools::WholeProgressed);
    connect(&Check, &TScreenCheck::WholeFinished, this, &TCheckTools::WholeFinished);
    connect(&grid, &TGridViewInterface::PointerMoved, this, &TCheckTools::PointerMoved);
    connect(&session, &TWiringSession::PointChanged, this, &TCheckTools::UpdateBigNumber);
    // The chase runs through the points of the group just left, so it ends first. The pointed cell
    // is forgotten because the same cell can hold another number in the new group.
    connect(&session, &TWiringSession::GroupChanged, this, [this] {
        Check.StopChase();
        FPointedCell = -1;
        UpdateBigNumber();
    });
    // No signal has arrived yet, so these two calls supply the first captions, enabled states and
    // large number; BtnChase is made without any text and gets it here.
    ChaseStateChanged();
    UpdateBigNumber();
}

TCheckTools::~TCheckTools() = default;

void TCheckTools::CreateMenu()
{
    MenuCheck = new QMenu(QStringLiteral("检查"), FWindow);
    MenuCheck->setObjectName(QStringLiteral("MenuCheck"));
    // Captions are decoded as UTF-8 because they hold Chinese; object names are plain Latin-1.
    auto add = [this](const char* name, const char* caption, const QKeySequence& key) {
        auto* action = new QAction(QString::fromUtf8(caption), FWindow);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        MenuCheck->addAction(action);
        // The keys work in the large number's window too.
        BigNumber->addAction(action);
        return action;
    };
    ActPrevPoint = add("ActPrevPoint", "上一点", Qt::Key_F7);
    ActNextPoint = add("ActNextPoint", "下一点", Qt::Key_F8);
    // Its handler is connected in CreatePanel, since it needs spJump, which does not exist yet.
    ActJump = add("ActJump", "跳到点序", Qt::Key_F9);
    MenuCheck->addSeparator();
    ActChase = add("ActChase", "开始追点", Qt::Key_F5);
    ActChaseStop = add("ActChaseStop", "停止追点", QKeySequence(Qt::SHIFT | Qt::Key_F5));
    MenuCheck->addSeparator();
    ActShowCell = add("ActShowCell", "指格亮灯", Qt::Key_F4);
    ActShowCell->setCheckable(true);
    ActLightChain = add("ActLightChain", "本组全亮", QKeySequence());
    ActLightGroups = add("ActLightGroups", "各组分色点亮", QKeySequence());
    ActAllOff = add("ActAllOff", "全部熄灭", QKeySequence());
    MenuCheck->addSeparator();
    ActBigNumber = add("ActBigNumber", "大字点序", Qt::Key_F12);
    ActBigNumber->setCheckable(true);

    connect(ActPrevPoint, &QAction::triggered, this, [this] { StepPoint(-1); });
    connect(ActNextPoint, &QAction::triggered, this, [this] { StepPoint(1); });
    connect(ActChase, &QAction::triggered, this, &TCheckTools::ChaseClick);
    connect(ActChaseStop, &QAction::triggered, &Check, &TScreenCheck::StopChase);
    connect(ActShowCell, &QAction::toggled, this, &TCheckTools::ShowCellToggled);
    connect(ActLightChain, &QAction::triggered, this, &TCheckTools::LightChainClick);
    connect(ActLightGroups, &QAction::triggered, this, &TCheckTools::LightGroupsClick);
    connect(ActAllOff, &QAction::triggered, this, &TCheckTools::AllOffClick);
    // The window is placed only the first time, so later shows leave it where the user moved it.
    // It goes to the left because ShowPanel puts the panel on the right.
    connect(ActBigNumber, &QAction::toggled, this, [this](bool on) {
        if (on && !FBigNumberPlaced) {
            FBigNumberPlaced = true;
            PlaceBeside(BigNumber, true);
        }
        BigNumber->setVisible(on);
    });
    // Closing the window itself unchecks the action, which keeps the menu entry and the check box
    // in step with it.
    connect(BigNumber, &TPointNumberWindow::Closed, ActBigNumber,
            [this] { ActBigNumber->setChecked(false); });
}

void TCheckTools::CreatePanel()
{
    Panel = new QDockWidget(QStringLiteral("检查"), FWindow);
    Panel->setObjectName(QStringLiteral("CheckPanel"));
    Panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(Panel);
    auto* column = new QVBoxLayout(body);

    auto* jump = new QGroupBox(QStringLiteral("跳到点序"), body);
    auto* jumpRow = new QHBoxLayout(jump);
    spJump = new QSpinBox(jump);
    spJump->setObjectName(QStringLiteral("spJump"));
    // Starts at 1 because 0 stands for no point.
    spJump->setRange(1, kMaxCells);
    BtnJump = new QPushButton(QStringLiteral("跳到"), jump);
    BtnJump->setObjectName(QStringLiteral("BtnJump"));
    jumpRow->addWidget(spJump, 1);
    jumpRow->addWidget(BtnJump);
    column->addWidget(jump);

    auto* chase = new QGroupBox(QStringLiteral("追点"), body);
    auto* chaseGrid = new QGridLayout(chase);
    spChaseSpeed = new QDoubleSpinBox(chase);
    spChaseSpeed->setObjectName(QStringLiteral("spChaseSpeed"));
    // The chase counts in milliseconds and the box in seconds, so 1500 ms appears as 1.5.
    spChaseSpeed->setRange(TChase::kMinIntervalMs / 1000.0, TChase::kMaxIntervalMs / 1000.0);
    spChaseSpeed->setDecimals(1);
    spChaseSpeed->setSingleStep(0.1);
    spChaseSpeed->setSuffix(QStringLiteral(" 秒/点"));
    // Set after the range and decimals, which would otherwise clamp or round it against their
    // defaults, and before valueChanged is connected, so the value does not travel back to Check.
    spChaseSpeed->setValue(Check.Chase().Interval() / 1000.0);
    BtnChase = new QPushButton(chase);
    BtnChase->setObjectName(QStringLiteral("BtnChase"));
    BtnChaseStep = new QPushButton(QStringLiteral("单步"), chase);
    BtnChaseStep->setObjectName(QStringLiteral("BtnChaseStep"));
    BtnChaseStop = new QPushButton(QStringLiteral("停止"), chase);
    BtnChaseStop->setObjectName(QStringLiteral("BtnChaseStop"));
    LblChase = new QLabel(chase);
    LblChase->setObjectName(QStringLiteral("LblChase"));
    LblChase->setWordWrap(true);
    chaseGrid->addWidget(new QLabel(QStringLiteral("速度"), chase), 0, 0);
    chaseGrid->addWidget(spChaseSpeed, 0, 1, 1, 2);
    chaseGrid->addWidget(BtnChase, 1, 0);
    chaseGrid->addWidget(BtnChaseStep, 1, 1);
    chaseGrid->addWidget(BtnChaseStop, 1, 2);
    chaseGrid->addWidget(LblChase, 2, 0, 1, 3);
    column->addWidget(chase);

    ChkShowCell = new QCheckBox(QStringLiteral("指格亮灯"), body);
    ChkShowCell->setObjectName(QStringLiteral("ChkShowCell"));
    column->addWidget(ChkShowCell);

    auto* whole = new QGroupBox(QStringLiteral("整组点亮"), body);
    auto* wholeGrid = new QGridLayout(whole);
    BtnLightChain = new QPushButton(QStringLiteral("本组全亮"), whole);
    BtnLightChain->setObjectName(QStringLiteral("BtnLightChain"));
    BtnLightGroups = new QPushButton(QStringLiteral("各组分色"), whole);
    BtnLightGroups->setObjectName(QStringLiteral("BtnLightGroups"));
    BtnAllOff = new QPushButton(QStringLiteral("全部熄灭"), whole);
    BtnAllOff->setObjectName(QStringLiteral("BtnAllOff"));
    WholeProgress = new QProgressBar(whole);
    WholeProgress->setObjectName(QStringLiteral("WholeProgress"));
    // WholeStarted shows the bar and WholeFinished hides it again, so it takes up room only during
    // a run.
    WholeProgress->setVisible(false);
    BtnWholeStop = new QPushButton(QStringLiteral("停止"), whole);
    BtnWholeStop->setObjectName(QStringLiteral("BtnWholeStop"));
    BtnWholeStop->setEnabled(false);
    LblWhole = new QLabel(whole);
    LblWhole->setObjectName(QStringLiteral("LblWhole"));
    wholeGrid->addWidget(BtnLightChain, 0, 0);
    wholeGrid->addWidget(BtnLightGroups, 0, 1);
    wholeGrid->addWidget(BtnAllOff, 0, 2);
    wholeGrid->addWidget(WholeProgress, 1, 0, 1, 2);
    wholeGrid->addWidget(BtnWholeStop, 1, 2);
    wholeGrid->addWidget(LblWhole, 2, 0, 1, 3);
    column->addWidget(whole);

    ChkBigNumber = new QCheckBox(QStringLiteral("大字点序"), body);
    ChkBigNumber->setObjectName(QStringLiteral("ChkBigNumber"));
    column->addWidget(ChkBigNumber);
    column->addStretch(1);

    Panel->setWidget(body);
    // Hidden until asked for; it floats only from its first show on (see ShowPanel): a floating
    // panel would make the window's native window now, at a default size, before the window has
    // its own.
    Panel->hide();

    ActPanel = new QAction(QStringLiteral("检查面板"), FWindow);
    ActPanel->setObjectName(QStringLiteral("ActPanel"));
    ActPanel->setShortcut(Qt::Key_F3);
    ActPanel->setCheckable(true);
    MenuCheck->addAction(ActPanel);
    BigNumber->addAction(ActPanel);
    // The action is the one switch for the panel: the menu entry and F3 both end up here.
    connect(ActPanel, &QAction::toggled, this, [this](bool on) {
        if (on)
            ShowPanel();
        else
            Panel->hide();
    });
    // The signal's own flag is not used, because it also turns false when a docked panel merely
    // lies behind another tab. isHidden tells a closed panel from a covered one, so being covered
    // does not uncheck the action and close the panel.
    connect(Panel, &QDockWidget::visibilityChanged, ActPanel,
            [this] { ActPanel->setChecked(!Panel->isHidden()); });

    connect(BtnJump, &QPushButton::clicked, this, [this] { JumpTo(spJump->value()); });
    // editingFinished comes on Enter and also when the box loses the focus. Only with Enter does
    // the box still have it, so leaving the field does not jump.
    connect(spJump, &QSpinBox::editingFinished, this, [this] {
        if (spJump->hasFocus())
            JumpTo(spJump->value());
    });
    // The panel has to be shown first, as a hidden field cannot take the focus. Selecting the old
    // number lets the next typed digits replace it.
    connect(ActJump, &QAction::triggered, this, [this] {
        ShowPanel();
        // A floating panel is a window of its own: the keys reach its field once it is active.
        if (Panel->isFloating())
            Panel->activateWindow();
        spJump->setFocus();
        spJump->selectAll();
    });
    // int() cuts off the fraction, so half a millisecond is added to round: a product of 299.9999
    // becomes 300, not 299. The new speed reaches Check at once, also during a chase.
    connect(spChaseSpeed, &QDoubleSpinBox::valueChanged, this,
            [this](double seconds) { Check.SetChaseInterval(int(seconds * 1000 + 0.5)); });
    connect(BtnChase, &QPushButton::clicked, this, &TCheckTools::ChaseClick);
    connect(BtnChaseStep, &QPushButton::clicked, this, [this] { Check.StepChase(1); });
    connect(BtnChaseStop, &QPushButton::clicked, &Check, &TScreenCheck::StopChase);
    // Box and action set each other. This does not loop, because setChecked emits toggled only on
    // a real change. The work hangs on the action's toggled alone, so it is done once whichever of
    // the two was clicked.
    connect(ChkShowCell, &QCheckBox::toggled, ActShowCell, &QAction::setChecked);
    connect(ActShowCell, &QAction::toggled, ChkShowCell, &QCheckBox::setChecked);
    connect(BtnLightChain, &QPushButton::clicked, this, &TCheckTools::LightChainClick);
    connect(BtnLightGroups, &QPushButton::clicked, this, &TCheckTools::LightGroupsClick);
    connect(BtnAllOff, &QPushButton::clicked, this, &TCheckTools::AllOffClick);
    connect(BtnWholeStop, &QPushButton::clicked, &Check, &TScreenCheck::StopWhole);
    // The same two-way tie as for ChkShowCell above, with the showing and hiding done by
    // ActBigNumber's handler in CreateMenu.
    connect(ChkBigNumber, &QCheckBox::toggled, ActBigNumber, &QAction::setChecked);
    connect(ActBigNumber, &QAction::toggled, ChkBigNumber, &QCheckBox::setChecked);
}

void TCheckTools::ShowPanel()
{
    // Floating beside the window at first, so that the window keeps its layout; the technician
    // may dock it.
    if (!FPanelPlaced) {
        // Set once, so a panel the user has docked or moved stays there on later calls.
        FPanelPlaced = true;
        Panel->setFloating(true);
        // Must come before PlaceBeside, which works out the position from the panel's size.
        Panel->adjustSize();
        PlaceBeside(Panel);
    }
    Panel->show();
    Panel->raise();
}

// Left or right of the main window, on its screen.
void TCheckTools::PlaceBeside(QWidget* window, bool left)
{
    const QRect frame = FWindow->frameGeometry();
    // A window not shown yet may report a size smaller than it will need, so the size hint serves
    // as the lower limit.
    QSize size = window->frameGeometry().size().expandedTo(window->sizeHint());
    // With the main window's left edge at 500 and a window 300 wide, the left place is x = 192,
    // leaving a gap of 8.
    QPoint at = left ? QPoint(frame.left() - size.width() - 8, frame.top())
                     : QPoint(frame.right() + 8, frame.top());
    if (const QScreen* screen = FWindow->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the window on the screen: with an area from 0 to 1919 and a width of 300, a wanted
        // x of 1800 becomes 1619. The inner qMax covers a window wider than the screen, where the
        // upper bound would fall below the lower one, which qBound does not allow; the window then
        // starts at the left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - size.width())));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - size.height())));
    }
    window->move(at);
}

void TCheckTools::SetWorker(TLinkWorker* worker)
{
    Check.SetWorker(worker);
}

// Leaves pointer lighting as it is; only the chase and the whole lighting end.
void TCheckTools::StopAll()
{
    Check.StopChase();
    Check.StopWhole();
}

// Worked out afresh from the current block on each call, so edits made since the last call are
// included.
TChain TCheckTools::CurrentChain() const
{
    return ChainPoints(GroupChain(FSession.CurrentBlock()));
}

// Read from the header at each use, so a changed header counts from the next card call on.
int TCheckTools::Hardware() const
{
    return FSession.Header().P08P16;
}

// What a step means depends on the chase: a paused one is moved by one point, a running one
// ignores the key, and with none active the session's own point moves along the current chain.
void TCheckTools::StepPoint(int direction)
{
    switch (Check.Chase().State()) {
    case TChase::Paused:
        Check.StepChase(direction);
        return;
    case TChase::Running:
        return;
    case TChase::Stopped:
        break;
    }
    const TChain chain = CurrentChain();
    const int n = FSession.Point();
    const int to = direction > 0 ? NextChainPoint(chain, n) : PreviousChainPoint(chain, n);
    // 0 means there is no point to go to in that direction; the current one then stays.
    if (to)
        GoToPoint(to);
}

// The chase has to end first, or its next point would overwrite the one chosen here. n is not
// checked against the chain.
void TCheckTools::JumpTo(int n)
{
    Check.StopChase();
    GoToPoint(n);
}

void TCheckTools::GoToPoint(int n)
{
    FSession.SetPoint(n); // restarts the settle count
    // Lit here at once: the settled number needs no second showing.
    FSession.Indication.FShownPoint = FSession.PointText();
    FGrid.Redraw();
    // Reads the point back from the session instead of using n, so the LED matches what the
    // session holds after SetPoint.
    Check.LightPoint(FSession.Point(), FSession.Group(), Hardware());
}

void TCheckTools::ChaseClick()
{
    switch (Check.Chase().State()) {
    case TChase::Stopped: {
        // The other ways of lighting are ended before the chain is looked at, so they stay off
        // even when the group turns out to be empty. Unchecking runs ShowCellToggled(false), which
        // restarts the indication.
        ActShowCell->setChecked(false);
        Check.StopWhole();
        Check.SetChaseInterval(int(spChaseSpeed->value() * 1000 + 0.5));
        const TChain chain = CurrentChain();
        // An empty chain never reaches StartChase; the chase stays stopped and the label says why.
        if (chain.empty()) {
            LblChase->setText(QStringLiteral("本组没有点"));
            return;
        }
        // The session's current point goes along with the chain as the place to start from.
        Check.StartChase(chain, FSession.Point(), FSession.Group(), Hardware());
        return;
    }
    case TChase::Running:
        Check.PauseChase();
        return;
    case TChase::Paused:
        Check.ResumeChase();
        return;
    }
}

// Makes the session and grid follow the chase. Unlike GoToPoint it sends nothing to the card,
// since the signal comes from Check's own chase. The call at the end brings the position in the
// label up to date.
void TCheckTools::ChasePoint(int n)
{
    FSession.SetPoint(n);
    FSession.Indication.FShownPoint = FSession.PointText();
    FGrid.Redraw();
    ChaseStateChanged();
}

// Derives all chase captions, enabled states and the label from Check's current state, so it can
// be called at any time. The buttons are set before the early returns and are therefore right
// after a failure too.
void TCheckTools::ChaseStateChanged()
{
    const TChase& chase = Check.Chase();
    const TChase::TState state = chase.State();
    const QString caption = state == TChase::Running  ? QStringLiteral("暂停追点")
                            : state == TChase::Paused ? QStringLiteral("继续追点")
                                                      : QStringLiteral("开始追点");
    ActChase->setText(caption);
    BtnChase->setText(state == TChase::Running  ? QStringLiteral("暂停")
                      : state == TChase::Paused ? QStringLiteral("继续")
                                                : QStringLiteral("开始"));
    // Stepping works only while paused, the same condition under which StepPoint moves the chase.
    BtnChaseStep->setEnabled(state == TChase::Paused);
    BtnChaseStop->setEnabled(state != TChase::Stopped);
    ActChaseStop->setEnabled(state != TChase::Stopped);
    if (chase.Failed())
        return; // the failure's text stays
    // Without a current point there is no position to report.
    if (chase.Current() == 0) {
        LblChase->clear();
        return;
    }
    // Group and position count from zero: group 1, point 7, position 4 of 20 reads 第 2 组 点序 7
    // (5/20). The group comes from Check, not the session, which may already have moved to another
    // one.
    const QString where = QStringLiteral("第 %1 组 点序 %2 (%3/%4)")
                              .arg(Check.ChaseGroup() + 1)
                              .arg(chase.Current())
                              .arg(chase.Position() + 1)
                              .arg(chase.Length());
    const QString status = state == TChase::Running  ? QStringLiteral("追点中")
                           : state == TChase::Paused ? QStringLiteral("已暂停")
                                                     : QStringLiteral("已停止");
    LblChase->setText(status + QStringLiteral(": ") + where);
}

// Writes the reason and the point reached. ChaseStateChanged leaves this text alone for as long as
// the chase reports Failed.
void TCheckTools::ChaseFailed(int32_t result)
{
    LblChase->setText(FailureText(result) + QStringLiteral(", 追点已停止于点序 ") +
                      QString::number(Check.Chase().Current()));
    ShowPanel(); // the technician must see why the chase stopped
}

void TCheckTools::ShowCellToggled(bool on)
{
    // Forgotten in both directions, so the first cell pointed at after switching on is lit even if
    // it was the last one before.
    FPointedCell = -1;
    if (on) {
        Check.StopChase();
        return;
    }
    // Back to the current point, on the next tick.
    FSession.Indication.Restart();
    FSession.Indication.Advanced();
}

// Pointer moves come far more often than cell changes, so only a move to another cell inside the
// grid leads to a card call.
void TCheckTools::PointerMoved(const QPoint& at)
{
    if (!ActShowCell->isChecked())
        return;
    const int cell = FSession.Document().CellIndex(at.x(), at.y());
    if (cell < 0 || cell == FPointedCell)
        return;
    // Remembered even when the cell is empty: going from a numbered cell to an empty one and back
    // lights the first one again.
    FPointedCell = cell;
    const int n = FSession.CurrentBlock().Cells[cell];
    if (n > 0)
        Check.LightPoint(n, FSession.Group(), Hardware());
}

// Must run before the Check call that starts the new work. A run still under way ends through
// WholeFinished, which hides the bar and disables the stop button; coming later, it would undo the
// setup below.
void TCheckTools::WholeStarted(int total)
{
    Check.StopWhole(); // reports its own end before this one starts
    Check.StopChase();
    ActShowCell->setChecked(false);
    WholeProgress->setRange(0, total);
    WholeProgress->setValue(0);
    WholeProgress->setVisible(true);
    BtnWholeStop->setEnabled(true);
    LblWhole->setText(QStringLiteral("正在点亮..."));
}

// The total is one more than the points, 121 for a chain of 120. An empty chain is not turned away
// and still gives 1, which matters because a bar ranging from 0 to 0 shows as endlessly busy.
void TCheckTools::LightChainClick()
{
    const TChain chain = CurrentChain();
    WholeStarted(int(chain.size()) + 1);
    Check.LightChain(chain, FSession.Group(), Hardware());
}

void TCheckTools::LightGroupsClick()
{
    std::array<TChain, kGroupCount> chains;
    int total = 1;
    for (int g = 0; g < kGroupCount; ++g) {
        // An empty group leaves an empty chain in its place, so the index into chains remains the
        // group number.
        chains[size_t(g)] = ChainPoints(GroupChain(FSession.Document().Group(int(g))));
        total += int(chains[size_t(g)].size());
    }
    WholeStarted(total);
    Check.LightAllGroups(chains, Hardware());
}

void TCheckTools::AllOffClick()
{
    // A single step, with no points to count.
    WholeStarted(1);
    Check.AllOff();
}

void TCheckTools::WholeProgressed(int done, int total)
{
    // The total reported here replaces the one given to WholeStarted. It is set before the value
    // because QProgressBar ignores a value outside its range.
    WholeProgress->setMaximum(total);
    WholeProgress->setValue(done);
    LblWhole->setText(QStringLiteral("正在点亮 %1/%2").arg(done).arg(total));
}

// Tells three endings apart: completed, stopped on request (not completed, yet kLinkOk), and
// failed with a link code. The text stays until the next run starts.
void TCheckTools::WholeFinished(bool completed, int32_t result)
{
    WholeProgress->setVisible(false);
    BtnWholeStop->setEnabled(false);
    if (completed)
        LblWhole->setText(QStringLiteral("已完成"));
    else if (result == kLinkOk)
        LblWhole->setText(QStringLiteral("已停止"));
    else
        LblWhole->setText(FailureText(result));
}

// Runs on each point or group change even while the window is hidden, so the number is right as
// soon as it is shown.
void TCheckTools::UpdateBigNumber()
{
    BigNumber->SetPoint(FSession.Group(), FSession.Point());
}
