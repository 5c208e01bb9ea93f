// The virtual controller's LED panel.
#include "LedPanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
// Opaque grey for LEDs whose value is 0, so that an unlit LED still shows against the black gaps
// between dots.
constexpr QRgb kDarkLed = 0xFF262626;
}

TLedPanel::TLedPanel(int columns, int rows, QWidget* parent)
    : QWidget(parent), FColumns(columns), FRows(rows),
      FImage(columns * kLedPitch, rows * kLedPitch, QImage::Format_RGB32),
      FShown(size_t(columns) * size_t(rows), 0x1000000)
{
    setObjectName(QStringLiteral("LedPanel"));
    setFixedSize(FImage.size());
    FImage.fill(Qt::black);
    FRepaint.setSingleShot(true);
    FRepaint.setInterval(16);
    connect(&FRepaint, &QTimer::timeout, this, [this] {
        update(FChanged);
        FChanged = QRect();
    });
    ShowFrame(std::vector<uint32_t>(size_t(columns) * size_t(rows), 0));
}

void TLedPanel::ShowFrame(const std::vector<uint32_t>& pixels)
{
    for (int y = 0; y < FRows; ++y) {
        for (int x = 0; x < FColumns; ++x) {
            const size_t index = size_t(y) * size_t(FColumns) + size_t(x);
            const uint32_t rgb = index < pixels.size() ? pixels[index] : 0;
            if (FShown[index] == rgb)
                continue;
            FShown[index] = rgb;
            const QRgb colour = rgb ? (0xFF000000 | rgb) : kDarkLed;
            // Each LED is a 2 x 2 dot with a one-pixel gap to the next.
            for (int dy = 0; dy < kLedPitch - 1; ++dy) {
                QRgb* line = reinterpret_cast<QRgb*>(FImage.scanLine(y * kLedPitch + dy));
                for (int dx = 0; dx < kLedPitch - 1; ++dx)
                    line[x * kLedPitch + dx] = colour;
            }
            FChanged |= QRect(x * kLedPitch, y * kLedPitch, kLedPitch, kLedPitch);
        }
    }
    if (!FChanged.isNull() && !FRepaint.isActive())
        FRepaint.start();
}

void TLedPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), FImage, event->rect());
}
