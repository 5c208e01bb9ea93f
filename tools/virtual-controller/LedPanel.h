// The virtual controller's window content: its frame as a magnified LED panel.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

class TLedPanel : public QWidget {
public:
    static constexpr int kLedPitch = 3; // screen pixels per LED

    TLedPanel(int columns, int rows, QWidget* parent = nullptr);
    // pixels: 0xRRGGBB row by row, 0 for a dark LED. What changed is repainted within a frame.
    void ShowFrame(const std::vector<uint32_t>& pixels);
    const QImage& Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FColumns;
    int FRows;
    QImage FImage;
    std::vector<uint32_t> FShown; // per LED, what FImage shows (1 past any colour at first)
    QRect FChanged;               // around what changed since the last repaint
    QTimer FRepaint;
};
