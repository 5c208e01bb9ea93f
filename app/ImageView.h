// An image control: shows a bitmap at 1:1 from its top-left corner and reports mouse moves,
// button presses and releases in bitmap pixels. An overlay may be drawn over a copy of the
// bitmap, and frames over what is shown, without changing the bitmap.
#pragma once

#include <QImage>
#include <QLine>
#include <QRegion>
#include <QVector>
#include <QWidget>
#include <functional>

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    QImage Picture; // the bitmap; drawn on, then shown with update()

    // Frames drawn over the bitmap, in bitmap pixels (outline of the rectangle); null: none.
    QRect CursorFrame;    // the cell cursor of keyboard wiring
    QRect SelectionFrame; // the selected rectangle of cells
    void SetFrames(const QRect& cursor, const QRect& selection);
    // Selected cells of any shape, in bitmap pixels: the area tinted, the outline's lines
    // drawn as the selection's frame is (a rectangle's tint goes with SelectionFrame).
    QRegion SelectionArea;
    QVector<QLine> SelectionOutline;
    void SetSelectionShape(const QRegion& area, const QVector<QLine>& outline);

    // The buttons held at the mouse event being reported.
    Qt::MouseButtons Buttons() const { return FButtons; }

    // overlay draws over a copy of Picture, which stays as it was drawn; none: Picture is shown
    // as it is. The copy is made again when Picture has changed or OverlayChanged was called.
    void SetOverlay(std::function<void(QImage&)> overlay);
    bool HasOverlay() const { return bool(FOverlay); }
    // What the overlay draws has changed (Picture has not).
    void OverlayChanged();
    // What the control shows: Picture, or the copy with the overlay (made in one buffer kept
    // from paint to paint).
    const QImage& Shown();
    // The next release of button is not reported (a double click that was taken).
    void SkipRelease(Qt::MouseButton button) { FSkipRelease = button; }

signals:
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // The second press of a double click, after its MouseDown.
    void DoubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void(QImage&)> FOverlay;
    QImage FShown;
    qint64 FShownFrom = 0; // Picture's cache key when FShown was made
    bool FOverlayStale = true;
    Qt::MouseButton FSkipRelease = Qt::NoButton;
    Qt::MouseButtons FButtons;
};
