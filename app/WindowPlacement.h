// Places a top-level window at its stored outer size (the window manager's frame included),
// centred on its screen's free area. The frame is known only once the window manager has framed
// the window; until then the frame's corner is asked for at the centred place, so that the
// window manager puts the frame there whatever its size. The window manager's answer (the
// configure event it sends once the window is framed, or a move, resize or activation Qt reports)
// brings the frame's extents, and the inner size is applied then.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>

class QWidget;

class TWindowPlacement : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches window's own events; outer is bounded to the screen the window opens on (a size
    // stored on a larger screen, or a damaged value, would hide the title bar).
    TWindowPlacement(QWidget& window, QSize outer);
    ~TWindowPlacement() override;

    // The window manager's frame as the window system tells it now.
    QSize FrameSize() const;
    // The window's outer size, the frame included.
    QSize OuterSize() const;
    bool Applied() const { return FApplied; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Applies the outer size once the frame is known.
    void FrameAnswered();
    // The window is framed and the window system tells its frame.
    bool Framed() const;
    void Place();

    QWidget& FWindow;
    QSize FOuterSize;
    bool FShown = false;
    bool FApplied = false;          // the outer size was applied with the frame known
    bool FFramedByReparent = false; // X: framed once the window manager has taken the window in
    bool FReparented = false;
};
