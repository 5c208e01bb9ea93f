// An image control: shows a bitmap at 1:1 from its top-left corner and reports mouse moves and
// button releases in bitmap pixels.
#pragma once

#include <QImage>
#include <QWidget>

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    QImage Picture; // the bitmap; drawn on, then shown with update()

signals:
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
