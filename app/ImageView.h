// An image control: shows a bitmap at 1:1 from its top-left corner and reports mouse moves,
// button presses and releases in bitmap pixels. Frames can be drawn over the bitmap without
// changing it.
#pragma once

#include <QImage>
#include <QWidget>

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    QImage Picture; // the bitmap; drawn on, then shown with update()

    // Frames drawn over the bitmap, in bitmap pixels (outline of the rectangle); null: none.
    QRect CursorFrame;    // the cell cursor of keyboard wiring
    QRect SelectionFrame; // the selected rectangle of cells
    void SetFrames(const QRect& cursor, const QRect& selection);

signals:
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
