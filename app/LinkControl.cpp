#include "app/LinkControl.h"

#include "link/LinkWorker.h"
#include "link/PointIndication.h"
#include "settings/MyRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QStringList>
#include <QWidget>

TLinkControl::TLinkControl(QObject* parent) : QObject(parent)
{
}

TLinkControl::~TLinkControl() = default;

void TLinkControl::UseLibrary(std::optional<TDV_Dll> dll)
{
    if (dll)
        Dll = *dll;
    else
        BindDrovanLink(Dll, QCoreApplication::applicationDirPath());
}

void TLinkControl::ReadSettings(FMyRegistry& registry)
{
    registry.LoadCommSettings(Comm);
    NetAccessText = registry.LoadNetAccessText();
    Controller = LoadControllerChoice(registry);
}

void TLinkControl::Open()
{
    StartWorker();
    PostOpening();
}

void TLinkControl::StartWorker()
{
    FWorkerController = Controller;
    if (Controller.IsCard() && !Controller.HasOwnControllers())
        Worker = std::make_unique<TLinkWorker>(Dll, kLinkNumber);
    else
        Worker = std::make_unique<TLinkWorker>(
            MakeChoiceController(Controller, MakeCardController(Dll, kLinkNumber)));
    connect(Worker.get(), &TLinkWorker::StateChanged, this, &TLinkControl::ShowState,
            Qt::QueuedConnection);
    connect(
        Worker.get(), &TLinkWorker::Reopened, this,
        [this](bool resent) {
            if (!resent && FOpening)
                emit LinkBack();
        },
        Qt::QueuedConnection);
    Worker->EnableReopen();
    Worker->EnableKeepAlive();
}

void TLinkControl::PostOpening()
{
    if (!Controller.IsCard()) {
        FMissingSetting.clear();
        TLinkRequest open;
        open.Kind = QStringLiteral("open");
        open.NeedsOpenLink = false;
        open.ReplacesWaiting = true;
        open.Calls = {TLinkCall::MakeOpen()};
        Worker->Post(std::move(open));
        FOpening = true;
        return;
    }
    FMissingSetting = MissingLinkSetting(Comm);
    if (!Dll.Complete()) {
        ShowState(TLinkState::LibraryMissing);
        return;
    }
    if (!Comm.Enabled) {
        ShowState(TLinkState::Incomplete);
        return;
    }
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.ReplacesWaiting = true;
    if (Comm.ComTransfer) {
        open.Calls.push_back(TLinkCall::MakeComInitial(
            Comm.CommPort, Comm.BaudRate, Comm.CardAddress, Comm.TimeOut, Comm.RetryTimes));
    } else {
        open.Calls.push_back(TLinkCall::MakeNetInitial(NetAccessText, Comm.RemoteIP, Comm.NetDelay,
                                                       Comm.NetMode, Comm.UDPPort));
    }
    Worker->Post(std::move(open));
    FOpening = true;
}

void TLinkControl::Reopen()
{
    if (!Worker)
        return;
    Worker->CancelKind(QStringLiteral("point"));
    if (Controller != FWorkerController) {
        // Another controller: the old one's stream ends before the new one starts.
        if (FOpening) {
            TLinkRequest close;
            close.Kind = QStringLiteral("close");
            close.Calls = {TLinkCall::MakeReset(1), TLinkCall::MakeClose()};
            Worker->Post(std::move(close));
            FOpening = false;
        }
        Worker->WaitIdle(5000);
        // The old worker lives on until its users have the new one.
        std::unique_ptr<TLinkWorker> old = std::move(Worker);
        disconnect(old.get(), nullptr, this, nullptr);
        StartWorker();
        emit WorkerReplaced();
        PostOpening();
        return;
    }
    if (Controller.IsCard() && FOpening && (!Dll.Complete() || !Comm.Enabled)) {
        TLinkRequest close;
        close.Kind = QStringLiteral("close");
        close.Calls = {TLinkCall::MakeClose()};
        Worker->Post(std::move(close));
        FOpening = false;
    }
    PostOpening();
}

void TLinkControl::ShowPoint(int point, int group, int p08p16)
{
    if (!FOpening || !PointInRange(point))
        return;
    TLinkRequest show;
    show.Kind = QStringLiteral("point");
    show.ReplacesWaiting = true;
    show.Calls = {TLinkCall::MakeClrScr(),
                  TLinkCall::MakePoint(point, group, p08p16, kIndicationColour)};
    Worker->Post(std::move(show));
}

void TLinkControl::Close(QWidget& window)
{
    if (!FOpening)
        return;
    FOpening = false;
    Worker->CancelKind(QStringLiteral("point"));
    TLinkRequest close;
    close.Kind = QStringLiteral("close");
    close.Calls = {TLinkCall::MakeReset(1), TLinkCall::MakeClose()};
    QEventLoop wait;
    TLinkRequestId closing = 0;
    bool closed = false;
    connect(
        Worker.get(), &TLinkWorker::Finished, &wait,
        [&](TLinkRequestId id, int32_t, bool, bool) {
            if (id == closing) {
                closed = true;
                wait.quit();
            }
        },
        Qt::QueuedConnection);
    closing = Worker->Post(std::move(close));
    window.setEnabled(false);
    while (!closed)
        wait.exec();
    window.setEnabled(true);
    Comm.Connected = false;
}

void TLinkControl::ShowState(TLinkState state)
{
    State = state;
    if (state == TLinkState::Connected)
        Comm.Connected = true;
    // An opening that the library turned down for a setting that is missing names that setting.
    if (!FMissingSetting.isEmpty() && state != TLinkState::Connected &&
        state != TLinkState::Opening && state != TLinkState::Closed &&
        state != TLinkState::LibraryMissing)
        state = TLinkState::Incomplete;
    if (FPanel && !FWorkerController.IsCard()) {
        // An open protocol's panel names the protocol before its state, its tip the address.
        const QString kind = ControllerKindName(FWorkerController.Kind);
        const QString text =
            state == TLinkState::NoAnswer ? QStringLiteral("无应答") : LinkStateText(state);
        FPanel->setText(text.isEmpty() ? kind : kind + QLatin1Char(' ') + text);
        FPanel->setToolTip(QStringLiteral("控制器 %1 (工具 › 控制器设置...)")
                               .arg(ControllerTitle(FWorkerController)));
    } else if (FPanel) {
        FPanel->setText(LinkStateText(state, FMissingSetting));
        FPanel->setToolTip(LinkStateHint(state, FMissingSetting));
    }
    // Groups on controllers of their own are named after the shared one.
    if (FPanel && FWorkerController.HasOwnControllers()) {
        QStringList own;
        for (int g = 0; g < kMappedGroups; ++g)
            if (FWorkerController.Own[size_t(g)].Own)
                own << QStringLiteral("组 %1: %2")
                           .arg(g + 1)
                           .arg(GroupControllerTitle(FWorkerController, g));
        FPanel->setToolTip(FPanel->toolTip() + QLatin1Char('\n') + own.join(QLatin1Char('\n')));
    }
}
