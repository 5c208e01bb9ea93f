// The link to the controller card as the window uses it: opened with the settings at the start
// and again on request, the settled point lit, closed at the end, its state shown in a status
// panel. Every call runs on the link worker, in the order it is asked for; the worker makes no
// call of a link that did not open, and opens a lost one again by itself.
#pragma once

#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/LinkState.h"
#include "settings/ControllerSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class FMyRegistry;
class QLabel;
class QWidget;
class TLinkWorker;

class TLinkControl : public QObject {
    Q_OBJECT
public:
    explicit TLinkControl(QObject* parent = nullptr);
    ~TLinkControl() override;

    TDV_Dll Dll;
    TCommSettings Comm;
    QByteArray NetAccessText;
    // The controller lit: the card (the default) or an open protocol.
    TControllerChoice Controller;
    // Null until Open.
    std::unique_ptr<TLinkWorker> Worker;
    TLinkState State = TLinkState::Closed;

    // dll, else the library bound from the program's folder.
    void UseLibrary(std::optional<TDV_Dll> dll);
    // Comm, NetAccessText and Controller as the settings hold them now.
    void ReadSettings(FMyRegistry& registry);
    // Where the state's text and hint are shown.
    void SetStatePanel(QLabel* panel) { FPanel = panel; }
    // True while an opening was handed to the worker and not closed since.
    bool Opening() const { return FOpening; }

    // Starts the worker and hands it the opening with Comm and NetAccessText.
    void Open();
    // Opens again at once with Comm, NetAccessText and Controller as they are now (read again by
    // the caller); a link the settings no longer name is closed. Waiting points are dropped.
    // Another controller than the worker's gets a worker of its own (WorkerReplaced).
    void Reopen();
    // Lights point of group alone; a newer point replaces one that still waits. A number
    // outside 1 to 2048 reaches no pixel and sends nothing.
    void ShowPoint(int point, int group, int p08p16);
    // Resets and closes the card after every call asked for before; window stays disabled
    // (and painting) until the worker has done so.
    void Close(QWidget& window);
    // The worker's report of the link, or the state the opening ended in here.
    void ShowState(TLinkState state);

signals:
    // Worker now holds another worker: the tools that post to it must be given the new one.
    void WorkerReplaced();
    // The worker opened a lost link again and has nothing of its own to show again: the window
    // shows its current point.
    void LinkBack();

private:
    void PostOpening();
    void StartWorker();

    QLabel* FPanel = nullptr;
    bool FOpening = false;
    QString FMissingSetting;             // the link setting that is missing, if any
    TControllerChoice FWorkerController; // the controller the worker was made for
};
