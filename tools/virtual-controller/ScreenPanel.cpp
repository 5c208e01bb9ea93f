// The virtual screen's drawing.
#include "ScreenPanel.h"

#include "DrovanProtocol.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>

namespace {
const QColor kBackground(0x10, 0x10, 0x10);
const QColor kPanel(0x22, 0x22, 0x22);
const QColor kOutline(0x9a, 0x9a, 0x9a);
const QColor kDarkLed(0x44, 0x44, 0x44);
constexpr int kPreferredSpacing = 24;
} // namespace

TScreenPanel::TScreenPanel(const TVirtualScreen& screen, QWidget* parent)
    : QWidget(parent), FScreen(screen), FColours(screen.Leds().size(), 0),
      FIsChanged(screen.Leds().size(), false)
{
    setObjectName(QStringLiteral("ScreenPanel"));
    for (const TScreenLed& led : screen.Leds()) {
        int x = 0, y = 0;
        screen.PixelOf(led, x, y);
        FFramePixel.push_back(size_t(y) * drovan::kFrameWidth + size_t(x));
    }
    FRepaint.setSingleShot(true);
    FRepaint.setInterval(kFrameMs);
    connect(&FRepaint, &QTimer::timeout, this, &TScreenPanel::RepaintChanged);
    setMinimumSize(screen.Width() * kMinSpacing + 2 * kMargin,
                   screen.Height() * kMinSpacing + 2 * kMargin);
}

QSize TScreenPanel::sizeHint() const
{
    // As large as comfortable, within an ordinary desktop.
    const int spacing = std::clamp(std::min(1000 / FScreen.Width(), 700 / FScreen.Height()),
                                   kMinSpacing, kPreferredSpacing);
    // For a 64 x 32 screen the divisions give 15 and 21; the smaller, 15, lies within 12 to 24, so
    // the hint is 984 x 504 with the margins.
    return {FScreen.Width() * spacing + 2 * kMargin, FScreen.Height() * spacing + 2 * kMargin};
}

void TScreenPanel::ShowFrame(const std::vector<uint32_t>& frame)
{
    for (size_t i = 0; i < FColours.size(); ++i) {
        const uint32_t rgb = FFramePixel[i] < frame.size() ? frame[FFramePixel[i]] : 0;
        if (rgb == FColours[i])
            continue;
        FColours[i] = rgb;
        if (!FIsChanged[i]) {
            FIsChanged[i] = true;
            FChanged.push_back(i);
        }
    }
    if (!FChanged.empty() && !FRepaint.isActive())
        FRepaint.start();
}

void TScreenPanel::RepaintChanged()
{
    // A few LEDs one by one; many at once in the rectangle around them.
    constexpr size_t kFewLeds = 64;
    QRegion region;
    QRect around;
    for (size_t i : FChanged) {
        const QRect led = LedRect(i);
        if (FChanged.size() <= kFewLeds)
            region += led;
        around |= led;
        FIsChanged[i] = false;
    }
    update(FChanged.size() <= kFewLeds ? region : QRegion(around));
    FChanged.clear();
}

QRect TScreenPanel::LedRect(size_t led) const
{
    const double s = Spacing();
    const QPointF origin = GridOrigin();
    const TScreenLed& l = FScreen.Leds()[led];
    // The glow's disc, with a pixel to spare for antialiasing.
    return QRectF(origin.x() + l.Column * s - 1, origin.y() + l.Row * s - 1, s + 2, s + 2)
        .toAlignedRect();
}

double TScreenPanel::Spacing() const
{
    // The tighter of the two directions decides, which keeps the cells square and the whole grid
    // inside the margins.
    return std::min(double(width() - 2 * kMargin) / FScreen.Width(),
                    double(height() - 2 * kMargin) / FScreen.Height());
}

QPointF TScreenPanel::GridOrigin() const
{
    const double s = Spacing();
    // Half of what the grid leaves over goes to each side, so the grid stays centred when the
    // window's shape differs from the screen's.
    return {(width() - s * FScreen.Width()) / 2, (height() - s * FScreen.Height()) / 2};
}

void TScreenPanel::paintEvent(QPaintEvent* event)
{
    const double s = Spacing();
    const QPointF origin = GridOrigin();
    const auto cellRect = [&](int c, int r) {
        return QRectF(origin.x() + c * s, origin.y() + r * s, s, s);
    };
    if (FFace.size() != size()) {
        // The screen's face, and its outline where an LED cell meets a cell without one.
        FFace = QPixmap(size());
        FFace.fill(kBackground);
        QPainter painter(&FFace);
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
    }
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.drawPixmap(dirty, FFace, dirty);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const std::vector<TScreenLed>& leds = FScreen.Leds();
    for (size_t i = 0; i < leds.size(); ++i) {
        if (!LedRect(i).intersects(dirty))
            continue;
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

TScreenWindow::TScreenWindow(const TVirtualScreen& screen, const QString& card) : FScreen(screen)
{
    setObjectName(QStringLiteral("ScreenWindow"));
    setWindowTitle(QStringLiteral("虚拟屏, 控制卡 %1 (%2 x %3, %4, %5 个LED)")
                       .arg(card)
                       .arg(screen.Width())
                       .arg(screen.Height())
                       .arg(screen.P16() ? QStringLiteral("P16") : QStringLiteral("P08"))
                       .arg(screen.Leds().size()));
    Panel = new TScreenPanel(screen);
    Scroll = new QScrollArea;
    Scroll->setObjectName(QStringLiteral("ScreenScroll"));
    Scroll->setWidgetResizable(true);
    Scroll->setFrameStyle(QFrame::NoFrame);
    Scroll->setWidget(Panel);
    setCentralWidget(Scroll);
    statusBar()->showMessage(QStringLiteral("等待连线工具"));
    FStatus.setSingleShot(true);
    FStatus.setInterval(TScreenPanel::kFrameMs);
    connect(&FStatus, &QTimer::timeout, this, [this] { statusBar()->showMessage(FPixelText); });
    QSize size = Panel->sizeHint() + QSize(4, statusBar()->sizeHint().height() + 4);
    if (const QScreen* desktop = QGuiApplication::primaryScreen()) {
        // Room for the window manager's frame, so that the title bar stays on the screen.
        constexpr int kFrameAllowance = 48;
        const QSize room =
            desktop->availableGeometry().size() - QSize(kFrameAllowance / 2, kFrameAllowance);
        if (size.width() > room.width() || size.height() > room.height()) {
            // Scroll bars take the room of the side that does not fit.
            const QSize bars(Scroll->verticalScrollBar()->sizeHint().width(),
                             Scroll->horizontalScrollBar()->sizeHint().height());
            size = (size + bars).boundedTo(room);
        }
    }
    resize(size);
}

void TScreenWindow::ShowPixel(int x, int y)
{
    const TScreenLed* led = FScreen.LedAt(x, y);
    if (led) {
        FPixelText = QStringLiteral("像素 (%1, %2): 组号 %3, 点序 %4")
                         .arg(x)
                         .arg(y)
                         .arg(led->Group + 1)
                         .arg(led->Point);
    } else {
        FPixelText = QStringLiteral("像素 (%1, %2) 不接此屏的LED").arg(x).arg(y);
    }
    if (!FStatus.isActive())
        FStatus.start();
}
