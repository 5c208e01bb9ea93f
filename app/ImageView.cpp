#include "app/ImageView.h"

#include "design/GridView.h"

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
    painter.drawImage(event->rect().topLeft(), Shown(), event->rect());
    if (!SelectionArea.isEmpty()) {
        painter.setClipRegion(SelectionArea & event->region());
        painter.fillRect(SelectionArea.boundingRect(), QColor(0, 255, 255, 56));
        painter.setClipping(false);
    }
    if (!SelectionOutline.isEmpty()) {
        painter.setPen(QPen(QColor(0, 255, 255), 1, Qt::DashLine));
        painter.drawLines(SelectionOutline);
    }
    if (!SelectionFrame.isNull()) {
        painter.setPen(QPen(QColor(0, 255, 255), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(SelectionFrame.adjusted(0, 0, -1, -1));
    }
    if (!CursorFrame.isNull()) {
        painter.setPen(QPen(QColor(255, 255, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(CursorFrame.adjusted(0, 0, -1, -1));
    }
}

void TImageView::SetOverlay(std::function<void(QImage&)> overlay)
{
    FOverlay = std::move(overlay);
    OverlayChanged();
}

void TImageView::OverlayChanged()
{
    FOverlayStale = true;
    if (!FOverlay)
        FShown = QImage();
    update();
}

const QImage& TImageView::Shown()
{
    if (!FOverlay || Picture.isNull())
        return Picture;
    // Any change of Picture's pixels gives it a new cache key.
    if (FOverlayStale || Picture.cacheKey() != FShownFrom) {
        // Into the same memory each time: a large bitmap allocated afresh costs more than
        // copying it.
        CopyGridLayer(FShown, Picture);
        FOverlay(FShown);
        FShownFrom = Picture.cacheKey();
        FOverlayStale = false;
    }
    return FShown;
}

void TImageView::SetFrames(const QRect& cursor, const QRect& selection)
{
    if (cursor == CursorFrame && selection == SelectionFrame)
        return;
    // Only the frames' old and new outlines need painting again.
    for (const QRect& r : {CursorFrame, SelectionFrame, cursor, selection}) {
        if (!r.isNull())
            update(r);
    }
    CursorFrame = cursor;
    SelectionFrame = selection;
}

void TImageView::SetSelectionShape(const QRegion& area, const QVector<QLine>& outline)
{
    if (area == SelectionArea && outline == SelectionOutline)
        return;
    // The outline lies on the area's edge, one pixel past its right and bottom.
    update(SelectionArea.boundingRect().adjusted(0, 0, 1, 1));
    update(area.boundingRect().adjusted(0, 0, 1, 1));
    SelectionArea = area;
    SelectionOutline = outline;
}

void TImageView::mousePressEvent(QMouseEvent* event)
{
    FSkipRelease = Qt::NoButton;
    const QPoint p(qFloor(event->position().x()), qFloor(event->position().y()));
    FButtons = event->buttons();
    emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p(qFloor(event->position().x()), qFloor(event->position().y()));
    FButtons = event->buttons();
    emit MouseMove(p.x(), p.y());
}

void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
    FButtons = event->buttons();
    if (event->button() == FSkipRelease) {
        FSkipRelease = Qt::NoButton;
        return;
    }
    const QPoint p(qFloor(event->position().x()), qFloor(event->position().y()));
    emit MouseUp(event->button(), p.x(), p.y());
}

void TImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
    const QPoint p(qFloor(event->position().x()), qFloor(event->position().y()));
    emit DoubleClicked(event->button(), event->modifiers(), p.x(), p.y());
}
