// Camera wiring in the window: the menu item that opens the camera wiring dialog, given the
// session, the prompts, the card's link worker and the settings (the practice card's camera).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class FMyRegistry;
class QAction;
class QImage;
class QMenu;
class QWidget;
class TFormCameraWiring;
class TLinkWorker;
class TPrompts;
class TWiringSession;

class TCameraTools : public QObject {
    Q_OBJECT
public:
    // Adds its item to menu; window owns the dialog.
    TCameraTools(TWiringSession& session, TPrompts& prompts, QMenu* menu, QWidget* window,
                 QObject* parent = nullptr);

    // The link and the settings, once the window has them.
    void SetWorker(TLinkWorker* worker) { FWorker = worker; }
    // Where the review's camera picture goes (the picture under the grid).
    void SetPictureSink(std::function<bool(const QImage&)> sink) { FPictureSink = std::move(sink); }
    void LoadSettings(FMyRegistry& registry);

    QAction* MenuCameraWiring = nullptr; // 相机连线...
    // The dialog while it is open.
    TFormCameraWiring* Dialog() const;
    QString VirtualCameraUrl() const { return FVirtualUrl; }

    void MenuCameraWiringClick();
    // Ends a run and closes the dialog at once (before the link worker goes).
    void CloseDialog();

private:
    TWiringSession& FSession;
    TPrompts& FPrompts;
    QWidget* FWindow;
    TLinkWorker* FWorker = nullptr;
    QString FVirtualUrl;
    std::function<bool(const QImage&)> FPictureSink;
    QPointer<TFormCameraWiring> FDialog;
};
