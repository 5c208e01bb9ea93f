#include "app/ImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

TImageView::TImageView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImageView::paintEvent(QPaintEvent* event)
{
    if (Picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), Picture, event->rect());
}

void TImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p(qFloor(event->position().x()), qFloor(event->position().y()));
    emit MouseMove(p.x(), p.y());
}

void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p(qFloor(event->position().x()), qFloor(event->position().y()));
    emit MouseUp(event->button(), p.x(), p.y());
}
