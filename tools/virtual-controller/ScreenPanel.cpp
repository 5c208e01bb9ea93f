// The virtual screen's drawing.
#include "ScreenPanel.h"

#include "DrovanProtocol.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
const QColor kBackground(0x10, 0x10, 0x10);
const QColor kPanel(0x22, 0x22, 0x22);
const QColor kOutline(0x9a, 0x9a, 0x9a);
const QColor kDarkLed(0x44, 0x44, 0x44);
constexpr int kPreferredSpacing = 24;
} // namespace

TScreenPanel::TScreenPanel(const TVirtualScreen& screen, QWidget* parent)
    : QWidget(parent), FScreen(screen), FColours(screen.Leds().size(), 0)
{
    setObjectName(QStringLiteral("ScreenPanel"));
    setMinimumSize(screen.Width() * kMinSpacing + 2 * kMargin,
                   screen.Height() * kMinSpacing + 2 * kMargin);
}

QSize TScreenPanel::sizeHint() const
{
    // As large as comfortable, within an ordinary desktop.
    const int spacing = std::clamp(std::min(1000 / FScreen.Width(), 700 / FScreen.Height()),
                                   kMinSpacing, kPreferredSpacing);
    return {FScreen.Width() * spacing + 2 * kMargin, FScreen.Height() * spacing + 2 * kMargin};
}

void TScreenPanel::ShowFrame(const std::vector<uint32_t>& frame)
{
    const std::vector<TScreenLed>& leds = FScreen.Leds();
    for (size_t i = 0; i < leds.size(); ++i) {
        int x = 0, y = 0;
        FScreen.PixelOf(leds[i], x, y);
        const size_t index = size_t(y) * drovan::kFrameWidth + size_t(x);
        FColours[i] = index < frame.size() ? frame[index] : 0;
    }
    update();
}

double TScreenPanel::Spacing() const
{
    return std::min(double(width() - 2 * kMargin) / FScreen.Width(),
                    double(height() - 2 * kMargin) / FScreen.Height());
}

QPointF TScreenPanel::GridOrigin() const
{
    const double s = Spacing();
    return {(width() - s * FScreen.Width()) / 2, (height() - s * FScreen.Height()) / 2};
}

void TScreenPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const double s = Spacing();
    const QPointF origin = GridOrigin();
    const auto cellRect = [&](int c, int r) {
        return QRectF(origin.x() + c * s, origin.y() + r * s, s, s);
    };

    // The screen's face, and its outline where an LED cell meets a cell without one.
    QPainterPath face;
    for (int r = 0; r < FScreen.Height(); ++r) {
        for (int c = 0; c < FScreen.Width(); ++c) {
            if (FScreen.IsLed(c, r))
                face.addRect(cellRect(c, r));
        }
    }
    painter.fillPath(face, kPanel);
    painter.setPen(QPen(kOutline, std::max(1.0, s / 10)));
    for (int r = 0; r < FScreen.Height(); ++r) {
        for (int c = 0; c < FScreen.Width(); ++c) {
            if (!FScreen.IsLed(c, r))
                continue;
            const QRectF cell = cellRect(c, r);
            if (!FScreen.IsLed(c, r - 1))
                painter.drawLine(cell.topLeft(), cell.topRight());
            if (!FScreen.IsLed(c, r + 1))
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            if (!FScreen.IsLed(c - 1, r))
                painter.drawLine(cell.topLeft(), cell.bottomLeft());
            if (!FScreen.IsLed(c + 1, r))
                painter.drawLine(cell.topRight(), cell.bottomRight());
        }
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const std::vector<TScreenLed>& leds = FScreen.Leds();
    for (size_t i = 0; i < leds.size(); ++i) {
        const QPointF centre = cellRect(leds[i].Column, leds[i].Row).center();
        const uint32_t rgb = FColours[i];
        if (rgb == 0) {
            painter.setBrush(kDarkLed);
            painter.drawEllipse(centre, s * 0.28, s * 0.28);
            continue;
        }
        QColor glow = QColor::fromRgb(rgb);
        glow.setAlpha(90);
        painter.setBrush(glow);
        painter.drawEllipse(centre, s * 0.5, s * 0.5);
        painter.setBrush(QColor::fromRgb(rgb));
        painter.drawEllipse(centre, s * 0.36, s * 0.36);
    }
}
