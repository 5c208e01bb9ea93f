// The physical screen behind the virtual card: which grid cell holds LED n of each output, taken
// from a design file (the screen's true wiring) or made at random from a seed, and which LED each
// pixel of the card's frame drives.
#pragma once

#include "design/DesignModel.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TScreenLed {
    int Group;  // 0 to 15
    int Point;  // 1 to 2048
    int Column; // grid cell
    int Row;
};

class TVirtualScreen {
public:
    TVirtualScreen();
    // The wiring of header and groups: LED n of group g sits in the lowest cell that holds n,
    // as the output tables place it; cells beyond the grid hold no LED. The hardware type of the
    // header decides which frame pixel drives which LED.
    TVirtualScreen(const TDesignHeader& header, const TDesignGroups& groups);

    const TDesignHeader& Header() const { return FHeader; }
    const TDesignGroups& Groups() const { return *FGroups; }
    int Width() const { return FHeader.Width; }
    int Height() const { return FHeader.Height; }
    bool P16() const { return FHeader.P08P16 != 0; }

    // Every LED, by group, then by point.
    const std::vector<TScreenLed>& Leds() const { return FLeds; }
    // The LED that frame pixel (x, y) drives, or null.
    const TScreenLed* LedAt(int x, int y) const;
    // The frame pixel that drives led.
    void PixelOf(const TScreenLed& led, int& x, int& y) const;
    // The group and point that frame pixel (x, y) stands for with this screen's hardware type;
    // false for a pixel beyond the 16 groups' rows.
    bool PointOfPixel(int x, int y, int& group, int& point) const;
    // True when cell (column, row) holds an LED.
    bool IsLed(int column, int row) const;

private:
    TDesignHeader FHeader{};
    std::unique_ptr<TDesignGroups> FGroups;
    std::vector<TScreenLed> FLeds;
    std::vector<int> FLedOfPixel; // index into FLeds per frame pixel, -1 for none
    std::vector<bool> FCellLit;   // per grid cell: an LED sits there
};

// Reads a design file as a screen. Returns an empty text on success, otherwise the cause.
QString LoadVirtualScreen(const QString& fileName, TVirtualScreen& screen);

constexpr int kMaxSpace = 128; // the largest spacing between groups of a random screen

struct TRandomScreenOptions {
    uint64_t Seed = 1;
    int Width = 24;
    int Height = 16;
    int Outputs = 3;
    bool P16 = false;
    int Space = 0;
};

// An irregular screen (ragged edges, holes) with one chain per output, outputs 1 to Outputs:
// each covers a band of the screen in runs, mostly turning back at the ends, now and then
// jumping back to the start side. The same options give the same screen on every machine.
// Returns an empty text on success, otherwise what is wrong with the options.
QString MakeRandomScreen(const TRandomScreenOptions& options, TDesignHeader& header,
                         TDesignGroups& groups);

// Small deterministic generator (splitmix64): its sequence is fixed by the seed alone.
class TScreenRandom {
public:
    explicit TScreenRandom(uint64_t seed) : FState(seed) {}
    uint64_t Next();
    // 0 to n - 1 (n > 0).
    int Below(int n) { return int(Next() % uint64_t(n)); }

private:
    uint64_t FState;
};
