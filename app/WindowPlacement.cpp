#include "app/WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

TWindowPlacement::TWindowPlacement(QWidget& window, QSize outer)
    : QObject(&window), FWindow(window), FOuterSize(outer)
{
    if (QScreen* screen = window.screen())
        FOuterSize = FOuterSize.boundedTo(screen->availableGeometry().size());
    window.resize(FOuterSize);
    window.installEventFilter(this);
}

// The widget's own frame geometry is brought up to date only by a move or a resize; the window
// system's margins are current.
QSize TWindowPlacement::FrameSize() const
{
    const QWindow* handle = FWindow.windowHandle();
    if (!handle)
        return {};
    const QMargins margins = handle->frameMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TWindowPlacement::OuterSize() const
{
    return FWindow.size() + FrameSize();
}

bool TWindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &FWindow && !FApplied) {
        switch (event->type()) {
        case QEvent::Show:
            if (!FShown) {
                FShown = true;
                Place();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ActivationChange:
            if (FShown && !FrameSize().isNull())
                Place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Once the frame is known the inner size is set from the outer one and the whole window is
// centred; the title bar and the menu stay reachable even when the window is larger.
void TWindowPlacement::Place()
{
    const QSize frame = FrameSize();
    if (frame.width() > 0 || frame.height() > 0) {
        FApplied = true;
        FWindow.resize(FOuterSize - frame);
    }
    QScreen* screen = FWindow.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer = FWindow.size() + FrameSize();
    QPoint topLeft = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    topLeft.setX(qMax(area.left(), topLeft.x()));
    topLeft.setY(qMax(area.top(), topLeft.y()));
    // The inner window's place, so that the widget's own (possibly stale) idea of the frame
    // plays no part.
    if (QWindow* handle = FWindow.windowHandle()) {
        const QMargins margins = handle->frameMargins();
        handle->setPosition(topLeft + QPoint(margins.left(), margins.top()));
    } else {
        FWindow.move(topLeft);
    }
}
