/*
 * Paints one group number and one point number on black in a tool window that stays above others.
 * SetPoint stores the pair and asks for a repaint; paintEvent builds texts and font sizes from the
 * window's present size, so no layout is kept between paints.
 */
#include "app/PointNumberWindow.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

TPointNumberWindow::TPointNumberWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PointNumberWindow"));
    setWindowTitle(QStringLiteral("大字点序"));
    // Qt does not clear the background before a paint with this attribute, so paintEvent must
    // cover the whole window itself; its fillRect does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 100);
    resize(420, 260);
}

void TPointNumberWindow::SetPoint(int group, int point)
{
    if (group == FGroup && point == FPoint)
        return;
    FGroup = group;
    FPoint = point;
    update();
}

QString TPointNumberWindow::GroupText() const
{
    // FGroup counts from 0 and the text from 1: group 0 reads as 1.
    return QStringLiteral("第 %1 组").arg(FGroup + 1);
}

QString TPointNumberWindow::PointText() const
{
    return QString::number(FPoint);
}

void TPointNumberWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect groupRect(0, 0, width(), height() / 4);
    const QRect pointRect(0, groupRect.bottom(), width(), height() - groupRect.height());

    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(qMax(8, groupRect.height() * 7 / 10));
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(groupRect, Qt::AlignCenter, GroupText());

    // The digits fill the rest: as tall as fits, and four of them as wide as fits.
    const QString digits = PointText();
    int size = qMax(8, pointRect.height() * 8 / 10);
    font.setPixelSize(size);
    const int room = pointRect.width() * 9 / 10;
    // Measuring four 8s for shorter numbers keeps the size steady when 9 becomes 10. At 420 x 260,
    // size is 156 and room 378; a measured width of 400 gives 156 * 378 / 400 = 147.
    const int wide =
        QFontMetrics(font).horizontalAdvance(digits.size() < 4 ? QStringLiteral("8888") : digits);
    if (wide > room)
        font.setPixelSize(qMax(8, size * room / wide));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pointRect, Qt::AlignCenter, digits);
}

void TPointNumberWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit Closed();
}
