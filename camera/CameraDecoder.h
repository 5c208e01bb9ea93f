// Decoding the frames of a camera run: per pixel, the difference of each pattern and its
// complement (ambient light and slow exposure drift cancel), high-passed, read as a code word
// whose weak bits are erasures; pixels of one code word grouped into LED spots; a code seen in
// two places (a reflection) keeps its strongest spot, flagged. Plain logic on QImages.
#pragma once

#include "camera/CameraCode.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

// A frame as 8-bit grey levels.
struct TGreyFrame {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Level;

    static TGreyFrame From(const QImage& image);
};

// Where LEDs lit in the all-on frame: local maxima of on minus off, and their amplitude.
struct TSpotSeeds {
    int Width = 0;
    int Height = 0;
    std::vector<QPoint> Peaks;
    std::vector<float> Amplitude; // on minus off, 3 x 3 sum at the peak
    double Noise = 1;             // noise of one pixel's difference (robust estimate)
    double Spacing = 0;           // typical distance between neighbouring peaks; 0 below two
};

TSpotSeeds FindSpotSeeds(const TGreyFrame& off, const TGreyFrame& on);

// v less its mean over (2r+1) x (2r+1) windows: what light that changes smoothly over the
// picture (flare, an exposure change on an evenly lit wall) leaves of a difference of frames.
void HighPass(std::vector<int16_t>& v, int w, int h, int r);

// Whether a pattern and its complement were both shown in full: at the seeds they must differ
// (the LED is lit in one of them) by about as much as at the other seeds, in every band of rows
// (a rolling shutter or a card half way through a change leaves a band unchanged or half lit). A
// stale frame leaves about half the seeds, or all, alike.
struct TPairCheck {
    bool Ok = false;
    double WeakFraction = 1; // seeds whose two frames hardly differ
    double WorstBand = 1;    // the same in the worst band of rows
};
TPairCheck CheckPair(const TSpotSeeds& seeds, const TGreyFrame& off, const TGreyFrame& bit,
                     const TGreyFrame& complement);

struct TDecodedSpot {
    uint32_t Message = 0;
    double X = 0; // centre in camera pixels
    double Y = 0;
    double Strength = 0; // summed high-passed amplitude of the spot's pixels
    int Pixels = 0;
    int Erasures = 0;  // weak bits of the spot's summed reading
    int Corrected = 0; // bits the check bits corrected
    double Margin = 0; // weakest read bit against the typical one, 0 to 1
    bool Duplicate =
        false; // the code was also seen elsewhere nearly as strong; this is the strongest
    bool FromSeed = false; // read at a seed only, no pixel of it decoded alone
    bool AtSeed = true;    // it shows where the all-on frame has a lit place
    bool Shared = false;   // another code was read at the same lit place
    bool Isolated = false; // its chain neighbours were read, but only far from it
    double Confidence = 0; // 0 to 1
};

// A weaker spot of a code seen twice: where it showed.
struct TDroppedSpot {
    uint32_t Message = 0;
    double X = 0;
    double Y = 0;
};

struct TDecodeResult {
    std::vector<TDecodedSpot> Spots;
    int Seeds = 0;                     // lit places in the all-on frame
    int Reflections = 0;               // weaker spots of a code seen twice, dropped
    int Misreads = 0;                  // codes read away from every lit place, dropped
    std::vector<TDroppedSpot> Dropped; // those spots
    double Spacing = 0;                // typical distance between LEDs in camera pixels
    QString Error;
};

class TCameraDecoder {
public:
    // messageCount: messages at or above it are not in the plan and count as misreadings.
    // chainPoints: messages run chain by chain, this many to a chain (0: not known); a spot
    // whose chain neighbours were read only far from it is then not trusted.
    TCameraDecoder(const TCameraCode& code, uint32_t messageCount, uint32_t chainPoints = 0);

    // frames: off, on, then bit 0, complement 0, bit 1, complement 1, ... (the plan's order).
    TDecodeResult Decode(const std::vector<TGreyFrame>& frames) const;
    TDecodeResult Decode(const std::vector<QImage>& frames) const;

private:
    TCameraCode FCode;
    uint32_t FMessageCount;
    uint32_t FChainPoints;
};
