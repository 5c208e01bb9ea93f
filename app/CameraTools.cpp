// Camera wiring in the window.
#include "app/CameraTools.h"

#include "app/CameraWiringFrm.h"
#include "settings/MyRegistry.h"

#include <QAction>
#include <QMenu>

TCameraTools::TCameraTools(TWiringSession& session, TPrompts& prompts, QMenu* menu, QWidget* window,
                           QObject* parent)
    : QObject(parent), FSession(session), FPrompts(prompts), FWindow(window)
{
    setObjectName(QStringLiteral("CameraTools"));
    menu->addSeparator();
    MenuCameraWiring = menu->addAction(QStringLiteral("相机连线..."));
    MenuCameraWiring->setObjectName(QStringLiteral("MenuCameraWiring"));
    connect(MenuCameraWiring, &QAction::triggered, this, &TCameraTools::MenuCameraWiringClick);
}

void TCameraTools::LoadSettings(FMyRegistry& registry)
{
    FVirtualUrl = registry.LoadVirtualCameraUrl();
}

void TCameraTools::MenuCameraWiringClick()
{
    if (FDialog) {
        FDialog->raise();
        FDialog->activateWindow();
        return;
    }
    FDialog = new TFormCameraWiring(FSession, FPrompts, FWorker, FVirtualUrl, FWindow);
    FDialog->setAttribute(Qt::WA_DeleteOnClose);
    if (FPictureSink)
        FDialog->SetPictureSink(FPictureSink);
    // The window waits while the source is chosen and the card shows its codes; the review
    // leaves it free.
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->show();
}

void TCameraTools::CloseDialog()
{
    delete FDialog.data();
}

TFormCameraWiring* TCameraTools::Dialog() const
{
    return FDialog;
}
