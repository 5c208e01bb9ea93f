// The practice screen as a camera pointed at it sees it: where each LED lands in the picture
// (perspective view), how it looks (spot, blur, halo, bloom, lens flare, brightness, hidden or
// partly hidden, reflections), the room's light, the sensor's noise, the exposure and white
// balance (fixed, or automatic as a phone's, following the picture frame by frame), and the frame
// timing (rate, exposure, rolling shutter, latency, late and dropped frames). Seeded: the same
// seed and options give the same scene, and the same frame for the same LED states.
#pragma once

#include "VirtualScreen.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct TCameraOptions {
    std::string Preset = "clean";
    uint64_t Seed = 1;
    int Width = 1280; // picture size in pixels
    int Height = 720;
    // View: the camera turned by these angles (degrees) from straight in front of the screen.
    double Yaw = 0;
    double Pitch = 0;
    double Roll = 0;
    double Distance =
        4; // camera to screen centre, in screen diagonals: smaller, stronger perspective
    double Fill = 0.8;               // the part of the picture's width or height the screen spans
    double LedSize = 0.1;            // sigma of an LED's spot, in LED pitches
    double Blur = 0.4;               // sigma of the lens blur, in pixels
    double Halo = 0.1;               // halo's light against the spot's light
    double HaloSize = 1;             // sigma of the halo, in LED pitches
    double Level = 200;              // peak of a fully lit white LED, in grey levels
    double Spread = 0.03;            // LED to LED brightness spread (sigma of its logarithm)
    double Hidden = 0;               // part of the LEDs hidden from the camera
    double HalfHidden = 0;           // part of the LEDs half hidden
    double HalfLightMin = 0.25;      // the part of its light a half hidden LED keeps, from
    double HalfLightMax = 0.6;       // this to this
    double Ambient = 8;              // room light on the wall, in grey levels
    double Gradient = 0;             // its change across the picture (a part of Ambient)
    double Reflections = 0;          // part of the visible LEDs with a reflection
    double ReflectionStrength = 0.5; // a reflection's brightness against its LED, at most
    double ShotNoise = 0.1;          // noise variance per grey level
    double ReadNoise = 0.5;          // noise sigma in grey levels
    double Drift = 0;                // how far the brightness wanders (a part of it), slowly
    double Bloom = 0;      // light of a clipped spot beyond full scale that spreads around it
    double BloomSize = 1;  // sigma of the bloom, in LED pitches
    double Flare = 0;      // veiling glare: this part of all LED light spread over the picture
    double FlareGhost = 0; // a lens ghost of each LED, mirrored through the picture's centre
    double FlareScale =
        0.6; // where the ghost lands: its distance from the centre against the LED's
    // Automatic exposure and white balance: from the first frame the camera meters each frame
    // and pulls the next one's mean toward AeTarget by AeRate of the difference (0/1 switches).
    double AutoExposure = 0;
    double AutoWhite = 0;
    double AeTarget = 118; // grey level
    double AeRate = 0.1;
    double AeStart = 1; // the first frame's gain against the one that meets the target
    double Fps = 30;
    double ExposureMs = 10;
    double RollingMs = 0;  // rolling shutter: from the top row's exposure start to the bottom's
    double LatencyMs = 60; // from the end of a frame's exposure to its delivery
    double JitterMs = 0;   // the latency varies by up to this much
    double Drop = 0;       // part of the frames never delivered
    double Late = 0;       // part of the frames delivered late (the ones after wait for them)
    double LateMs = 150;   // by this much
    int Quality = 90;      // JPEG quality
};

// Sets options to a preset: clean, room, hard, phone or dark (the seed and resolution are kept).
// False for another name.
bool SetCameraPreset(const std::string& name, TCameraOptions& options);
// Sets one option by its command-line name (resolution=1280x720, yaw=20, latency=100...).
// Returns an empty text, or what is wrong.
std::string SetCameraOption(TCameraOptions& options, const std::string& assignment);
// The options' names and meanings, for --help.
const char* CameraOptionHelp();
// The presets' names, for messages: "clean, room, hard, phone or dark".
const char* CameraPresetNames();

struct TCameraReflection {
    enum class TKind { Floor, Glass, Flare } Kind = TKind::Floor;
    double X = 0, Y = 0;
    double Strength = 0;
};

// The exposure and white balance a frame is taken with.
struct TCameraExposure {
    double Gain = 1;
    double White[3] = {1, 1, 1}; // red, green, blue
};

// Where one LED lands in the picture. Pixel centres are at whole coordinates: the top left
// pixel's centre is (0, 0).
struct TCameraLed {
    double X = 0, Y = 0; // the LED's centre
    double Pitch = 0;    // pixels from this LED to its neighbour cell's
    enum class THidden { None, Half, Full } Hidden = THidden::None;
    double Visible = 1;    // the part of its light the camera sees
    double Brightness = 1; // its own brightness against the others'
    std::vector<TCameraReflection> Reflections;
    bool InPicture = true; // its centre lies inside the picture
};

// The lit state of every LED over time, written by the card as it lights them, read by the
// camera for each frame's exposure. Thread safe.
class TLedTimeline {
public:
    explicit TLedTimeline(size_t leds);
    size_t Size() const { return FSize; }
    // Sets LED led to colour 0xRRGGBB (0: dark) at time us (steady clock, microseconds).
    void Set(size_t led, uint32_t rgb, int64_t us);
    void ClearAll(int64_t us);
    // Per LED, the light (0 to 1 per channel, red, green, blue) averaged over the window
    // [start[i], start[i] + lengthUs]; start per LED (a rolling shutter starts rows later).
    void Average(const std::vector<int64_t>& start, int64_t lengthUs,
                 std::vector<float>& rgb) const;
    // Forgets what changed before us (folded into the state at us).
    void Forget(int64_t us);

private:
    struct TEvent {
        int64_t Us;
        int64_t Led; // -1: every LED dark
        uint32_t Rgb;
    };
    size_t FSize;
    mutable std::mutex FMutex;
    std::vector<uint32_t> FBase; // state before the first event
    std::deque<TEvent> FEvents;  // in time order
};

class TSimulatedCamera {
public:
    TSimulatedCamera(const TVirtualScreen& screen, const TCameraOptions& options);

    const TCameraOptions& Options() const { return FOptions; }
    const std::vector<TCameraLed>& Leds() const { return FLeds; }
    // The homography from (column, row) of a cell to its centre's pixel, row by row.
    const double* GridToPicture() const { return FHomography; }

    // Frame k's exposure start for each LED, microseconds after the stream's start.
    std::vector<int64_t> ExposureStarts(int64_t frame) const;
    int64_t FrameStartUs(int64_t frame) const;
    int64_t ExposureUs() const;
    // From frame k's exposure start to the end of its last row's exposure.
    int64_t FrameSpanUs() const;
    // When frame k is delivered, after the stream's start (latency and its jitter included).
    int64_t DeliveryUs(int64_t frame) const;
    bool Dropped(int64_t frame) const;
    bool Late(int64_t frame) const;
    // The exposure gain of frame k from the slow drift alone.
    double Gain(int64_t frame) const;
    // The picture's mean per channel (red, green, blue) for this light, before exposure, noise
    // and clipping: what the automatic exposure meters.
    void MeanLight(const std::vector<float>& light, double rgb[3]) const;

    // Frame k, given each LED's light over its exposure (3 values per LED, 0 to 1, as
    // TLedTimeline::Average gives them), taken with the exposure given (else a gain of 1 and
    // no white balance; the drift applies on top). The same k, light and exposure give the
    // same picture. One thread at a time: it reuses its working buffers.
    QImage Render(int64_t frame, const std::vector<float>& light,
                  const TCameraExposure* exposure = nullptr) const;

    // The scene as JSON: every LED's place in the picture, hidden ones, reflections.
    QByteArray TruthJson() const;

private:
    struct TSpot {
        int X0, Y0, W, H;          // bounding box in the picture
        std::vector<float> Weight; // W x H, peak 1 for a fully visible LED
    };
    void Place(const TVirtualScreen& screen);
    void MakeSpots();
    void MakeBackground();
    bool Project(double column, double row, double& x, double& y) const;
    void AddSpot(std::vector<float>& layer, const TSpot& spot, const float* rgb, float scale) const;
    TSpot MakeSpot(double x, double y, double a, double b, double c, double clipNx, double clipNy,
                   double clipOffset) const;

    TCameraOptions FOptions;
    int FGridWidth = 0, FGridHeight = 0;
    double FHomography[9] = {};
    std::vector<TCameraLed> FLeds;
    std::vector<TScreenLed> FLedCells; // the same LEDs' groups, points and cells
    std::vector<double> FJacobian;     // per LED: pixels per cell, (dx/dc, dx/dr, dy/dc, dy/dr)
    std::vector<bool> FFace;           // per grid cell: an LED's cell
    std::vector<TSpot> FSpots;         // per LED
    std::vector<double> FCoreLight;    // per LED: its spot's light for a peak of 1
    std::vector<double> FSpotPeak;     // per LED: its spot's peak after blur, for a peak of 1
    std::vector<double> FLedEnergy;    // per LED: all its light in the picture, for a level of 1
    double FBackgroundMean[3] = {};
    std::vector<std::vector<TSpot>> FReflected; // per LED, per reflection
    std::vector<float> FBackground;             // width x height x 3
    double FHaloSigma = 1;                      // in halo-layer pixels
    double FBloomSigma = 1;                     // likewise
    int FHaloScale = 4;                         // halo layer: the picture shrunk by this
    double FDriftPhase[2] = {0, 0};
    mutable std::vector<float> FLayer;             // Render's spot layer
    mutable std::vector<const TSpot*> FLayerSpots; // what the last Render wrote into it
};

// A camera's automatic exposure and white balance over a stream: each frame is taken with the
// exposure the frames before it led to. Switched off in the options, it gives a gain of 1.
class TAutoExposure {
public:
    explicit TAutoExposure(const TSimulatedCamera& camera) : FCamera(camera) {}
    // The exposure of the next frame, whose light is given; then meters that frame.
    TCameraExposure Next(const std::vector<float>& light);
    // Starts over (a new stream): the next frame is metered as the first.
    void Reset() { FStarted = false; }

private:
    const TSimulatedCamera& FCamera;
    TCameraExposure FExposure;
    bool FStarted = false;
};
