#include "app/WindowPlacement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define TESSALINE_XCB_EVENTS
#endif

TWindowPlacement::TWindowPlacement(QWidget& window, QSize outer)
    : QObject(&window), FWindow(window), FOuterSize(outer)
{
    if (QScreen* screen = window.screen())
        FOuterSize = FOuterSize.boundedTo(screen->availableGeometry().size());
    window.resize(FOuterSize);
    window.installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
#ifdef TESSALINE_XCB_EVENTS
    FFramedByReparent = QGuiApplication::platformName() == QLatin1String("xcb");
#endif
}

TWindowPlacement::~TWindowPlacement()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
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
            FrameAnswered();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Under X the window manager frames the window by taking it into a window of its own (the
// reparent event) and moving it inside (a configure event); Qt takes that event in after this
// filter and learns the frame's extents from it, so the frame is looked at once it has. Before the
// window is framed, the margins Qt derives from its configure events mean nothing.
bool TWindowPlacement::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef TESSALINE_XCB_EVENTS
    const QWindow* handle = FWindow.windowHandle();
    if (FApplied || !handle || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY:
        if (static_cast<const xcb_reparent_notify_event_t*>(message)->window == handle->winId())
            FReparented = true;
        break;
    case XCB_CONFIGURE_NOTIFY:
        if (FReparented &&
            static_cast<const xcb_configure_notify_event_t*>(message)->window == handle->winId())
            QMetaObject::invokeMethod(this, &TWindowPlacement::FrameAnswered, Qt::QueuedConnection);
        break;
    default:
        break;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

void TWindowPlacement::FrameAnswered()
{
    if (FShown && !FApplied && Framed())
        Place();
}

bool TWindowPlacement::Framed() const
{
    const QWindow* handle = FWindow.windowHandle();
    if (!handle || (FFramedByReparent && !FReparented))
        return false;
    const QMargins margins = handle->frameMargins();
    return margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 &&
           margins.bottom() >= 0 && !margins.isNull();
}

// The outer size is centred on the screen's free area; the title bar and the menu stay reachable
// even when the window is larger. Until the frame is known the window is shown at the outer size
// with its frame's corner at the centred place (the window manager puts the frame there, whatever
// its size); the window manager's answer, the configure event that moves the window inside its
// frame, brings the frame's extents, and the inner size is then set from the outer one.
void TWindowPlacement::Place()
{
    QWindow* handle = FWindow.windowHandle();
    QScreen* screen = FWindow.screen();
    if (!handle || !screen)
        return;
    const QRect area = screen->availableGeometry();
    QPoint topLeft = area.center() - QPoint(FOuterSize.width() / 2, FOuterSize.height() / 2);
    topLeft.setX(qMax(area.left(), topLeft.x()));
    topLeft.setY(qMax(area.top(), topLeft.y()));
    if (!Framed()) {
        handle->setFramePosition(topLeft);
        return;
    }
    const QMargins margins = handle->frameMargins();
    FApplied = true;
    FWindow.resize(FOuterSize - FrameSize());
    // The inner window's place, so that the widget's own (possibly stale) idea of the frame
    // plays no part.
    handle->setPosition(topLeft + QPoint(margins.left(), margins.top()));
}
