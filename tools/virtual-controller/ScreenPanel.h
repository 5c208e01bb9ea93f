// The virtual screen as a person sees it: every LED at its place on the screen, drawn large
// and scaled to the window, unlit ones dim, lit ones in their colour, inside the screen's outline;
// and the window that shows it, in Chinese as the tool's. However fast the card's commands come,
// the window repaints only the LEDs that changed, at most once a frame.
#pragma once

#include "VirtualScreen.h"

#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

class TScreenPanel : public QWidget {
public:
    static constexpr int kMinSpacing = 12; // screen pixels from one LED to the next, at least
    static constexpr int kMargin = 12;
    static constexpr int kFrameMs = 16; // the most often it repaints

    explicit TScreenPanel(const TVirtualScreen& screen, QWidget* parent = nullptr);
    // frame: the card's pixels, 0xRRGGBB row by row, 0 for dark. The LEDs that changed are
    // repainted within a frame.
    void ShowFrame(const std::vector<uint32_t>& frame);
    // Colour of each LED of the screen (same order as its Leds()), 0 for dark.
    const std::vector<uint32_t>& LedColours() const { return FColours; }
    // LED spacing and the top left corner of the grid at the panel's current size.
    double Spacing() const;
    QPointF GridOrigin() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect LedRect(size_t led) const;
    void RepaintChanged();

    const TVirtualScreen& FScreen;
    std::vector<uint32_t> FColours;
    std::vector<size_t> FFramePixel; // per LED: its pixel's index in the card's frame
    std::vector<size_t> FChanged;    // LEDs changed since the last repaint
    std::vector<bool> FIsChanged;
    QTimer FRepaint;
    QPixmap FFace; // the screen's face and outline at the panel's size
};

class QScrollArea;

// The screen's window: the LEDs at their places, the last pixel's LED in the status bar. It opens
// no larger than the free area of its screen; a screen too large for it scrolls.
class TScreenWindow : public QMainWindow {
public:
    TScreenWindow(const TVirtualScreen& screen, const QString& card);
    void ShowPixel(int x, int y);

    TScreenPanel* Panel = nullptr;
    QScrollArea* Scroll = nullptr;

private:
    const TVirtualScreen& FScreen;
    QString FPixelText; // the last pixel's line, shown at most once a frame
    QTimer FStatus;
};
