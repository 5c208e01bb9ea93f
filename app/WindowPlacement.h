// Places a top-level window at its stored outer size (the window manager's frame included),
// centred on its screen's free area. The frame is known only once the window manager has framed
// the window; its answer (the configure event that moves or sizes the window, or the activation
// that follows) brings the frame's extents, and the size is applied then. Until then the window
// is centred as if it had no frame.
#pragma once

#include <QObject>
#include <QSize>

class QWidget;

class TWindowPlacement : public QObject {
    Q_OBJECT
public:
    // Watches window's own events; outer is bounded to the screen the window opens on (a size
    // stored on a larger screen, or a damaged value, would hide the title bar).
    TWindowPlacement(QWidget& window, QSize outer);

    // The window manager's frame as the window system tells it now.
    QSize FrameSize() const;
    // The window's outer size, the frame included.
    QSize OuterSize() const;
    bool Applied() const { return FApplied; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QWidget& FWindow;
    QSize FOuterSize;
    bool FShown = false;
    bool FApplied = false; // the outer size was applied with the frame known
};
