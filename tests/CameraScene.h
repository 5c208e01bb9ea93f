// A small synthetic camera view of an LED screen for the camera tests and benchmarks: LEDs on
// grid cells seen through a perspective map, blurred, with a halo, reflections, ambient light
// with a gradient and noise. Frames are rendered from a plan frame's card calls.
#pragma once

#include "camera/CameraGeometry.h"
#include "camera/PatternPlan.h"

#include <QImage>
#include <QPointF>
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

struct TSceneLed {
    int Group = 0;
    int Point = 1;
    int Column = 0;
    int Row = 0;
    double Brightness = 1; // 0: hidden
    QPointF Camera;
};

struct TSceneReflection {
    size_t Led = 0; // the LED mirrored
    QPointF Camera; // where its reflection shows
    double Strength = 0.5;
};

struct TSceneOptions {
    int Width = 160;
    int Height = 120;
    int GridWidth = 12;
    int GridHeight = 8;
    // Where the grid's outer corners (top left, top right, bottom right, bottom left) show.
    QPointF Corners[4] = {{12, 10}, {148, 10}, {148, 110}, {12, 110}};
    double Blur = 0.9;  // spot sigma in pixels
    double Halo = 0.06; // halo amplitude against the spot's
    double Level = 200; // a white LED's peak above the ambient
    double Ambient = 30;
    double Gradient = 20; // more ambient from left to right
    double Noise = 2;     // read noise sigma in levels
    int Grain = 1;        // the noise is alike over grain x grain pixels (as after compression)
    // Noise beyond three sigma is this many times as large: the long tail of a bright room's shot
    // noise and of compression blocks, which puts some pixels of every still frame far off.
    double Tail = 1;
    double Drift = 0; // exposure drift per frame (fraction)
    // Automatic exposure as phone cameras have it: after each frame the gain moves this part of
    // the way toward the gain that would give the picture the target mean level.
    double AutoExposure = 0;
    double TargetMean = 0; // 0: the mean of the first frame
    unsigned Seed = 1;
};

class TCameraScene {
public:
    TCameraScene(const TSceneOptions& options, std::vector<TSceneLed> leds)
        : FOptions(options), FLeds(std::move(leds)), FRandom(options.Seed)
    {
        const std::vector<QPointF> unit = {{0, 0},
                                           {double(options.GridWidth), 0},
                                           {double(options.GridWidth), double(options.GridHeight)},
                                           {0, double(options.GridHeight)}};
        std::vector<QPointF> corners(options.Corners, options.Corners + 4);
        THomography::Fit(unit, corners, &FView);
        for (TSceneLed& led : FLeds)
            led.Camera = FView.Map(QPointF(led.Column + 0.5, led.Row + 0.5));
    }

    const std::vector<TSceneLed>& Leds() const { return FLeds; }
    std::vector<TSceneReflection>& Reflections() { return FReflections; }
    const THomography& View() const { return FView; }

    // Level (0 to 1 of white) of every LED after the calls of one plan frame.
    std::vector<double> Lit(const TPatternFrame& frame, int p08p16) const
    {
        const int rows = p08p16 ? 16 : 8;
        std::vector<double> level(FLeds.size(), 0);
        std::unordered_map<int, std::vector<size_t>> index;
        for (size_t i = 0; i < FLeds.size(); ++i)
            index[FLeds[i].Group * 4096 + FLeds[i].Point].push_back(i);
        for (const TLinkCall& call : frame.Calls) {
            if (call.Kind == TLinkCall::ClrScr) {
                std::fill(level.begin(), level.end(), 0);
                continue;
            }
            if (call.Kind != TLinkCall::SetPixel)
                continue;
            const int x = call.Args[0], y = call.Args[1];
            const int group = y / rows, point = x * rows + y % rows + 1;
            const uint32_t colour = uint32_t(call.Args[2]);
            const double v = ((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)) /
                             (3.0 * 255.0);
            const auto it = index.find(group * 4096 + point);
            if (it != index.end())
                for (size_t i : it->second)
                    level[i] = v;
        }
        return level;
    }

    QImage Render(const std::vector<double>& lit)
    {
        const int w = FOptions.Width, h = FOptions.Height;
        std::vector<float> image(size_t(w) * size_t(h));
        const double gain = FExposure * (1.0 + FOptions.Drift * (FFrame++ % 2 == 0 ? 1 : -1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image[size_t(y) * size_t(w) + size_t(x)] =
                    float(FOptions.Ambient + FOptions.Gradient * x / w);
        if (FStamps.empty())
            for (const TSceneLed& led : FLeds)
                FStamps.push_back(Stamp(led.Camera));
        auto add = [&](const std::vector<std::pair<size_t, float>>& stamp, double amplitude) {
            for (const auto& p : stamp)
                image[p.first] += float(amplitude) * p.second;
        };
        for (size_t i = 0; i < FLeds.size(); ++i)
            if (lit[i] > 0)
                add(FStamps[i], lit[i] * FLeds[i].Brightness * FOptions.Level);
        for (const TSceneReflection& r : FReflections)
            if (lit[r.Led] > 0)
                add(Stamp(r.Camera),
                    lit[r.Led] * FLeds[r.Led].Brightness * FOptions.Level * r.Strength);
        // Noise from a table of normal values, read from a random place each frame.
        if (FNoise.empty()) {
            std::normal_distribution<float> normal(0, 1);
            FNoise.resize(size_t(1) << 20);
            for (float& v : FNoise)
                v = normal(FRandom);
        }
        const size_t offset = FRandom() & (FNoise.size() - 1);
        const float sigma = float(FOptions.Noise);
        if (FOptions.AutoExposure > 0) {
            double sum = 0;
            for (float v : image)
                sum += v;
            const double mean = std::max(1.0, sum / double(image.size()));
            if (FTarget <= 0)
                FTarget = FOptions.TargetMean > 0 ? FOptions.TargetMean : mean * FExposure;
            FExposure += FOptions.AutoExposure * (FTarget / mean - FExposure);
        }
        QImage out(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            uchar* line = out.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const size_t grain = size_t(std::max(1, FOptions.Grain));
                const size_t n = size_t(y) / grain * size_t(w) + size_t(x) / grain;
                float noise = FNoise[(offset + n * 7) & (FNoise.size() - 1)];
                if (std::abs(noise) > 3)
                    noise *= float(FOptions.Tail);
                const float v = float(image[i] * gain) + sigma * noise;
                line[x] = uchar(std::clamp(std::lround(v), 0L, 255L));
            }
        }
        return out;
    }

    // All frames of a plan, in its order.
    std::vector<QImage> RenderPlan(const TPatternPlan& plan)
    {
        std::vector<QImage> frames;
        for (const TPatternFrame& f : plan.Frames())
            frames.push_back(Render(Lit(f, plan.Options().P08P16)));
        return frames;
    }

private:
    // A spot at c: its pixels and their share of the peak (blur plus halo).
    std::vector<std::pair<size_t, float>> Stamp(QPointF c) const
    {
        const int w = FOptions.Width, h = FOptions.Height;
        const double s = FOptions.Blur, hs = 4 * FOptions.Blur;
        const int r = int(std::ceil(3 * (FOptions.Halo > 0 ? hs : s)));
        std::vector<std::pair<size_t, float>> stamp;
        for (int y = std::max(0, int(c.y()) - r); y <= std::min(h - 1, int(c.y()) + r); ++y)
            for (int x = std::max(0, int(c.x()) - r); x <= std::min(w - 1, int(c.x()) + r); ++x) {
                const double d2 = (x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y());
                stamp.emplace_back(size_t(y) * size_t(w) + size_t(x),
                                   float(std::exp(-d2 / (2 * s * s)) +
                                         FOptions.Halo * std::exp(-d2 / (2 * hs * hs))));
            }
        return stamp;
    }

    TSceneOptions FOptions;
    std::vector<TSceneLed> FLeds;
    std::vector<TSceneReflection> FReflections;
    THomography FView;
    std::mt19937 FRandom;
    int FFrame = 0;
    double FExposure = 1; // the automatic exposure's gain
    double FTarget = 0;
    std::vector<std::vector<std::pair<size_t, float>>> FStamps;
    std::vector<float> FNoise;
};

// A serpentine chain of group over every cell of a width x height grid, row by row.
inline std::vector<TSceneLed> SerpentineLeds(int group, int width, int height, int firstRow = 0,
                                             int rows = -1)
{
    std::vector<TSceneLed> leds;
    if (rows < 0)
        rows = height - firstRow;
    int point = 1;
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int k = 0; k < width; ++k) {
            TSceneLed led;
            led.Group = group;
            led.Point = point++;
            led.Row = r;
            led.Column = (r - firstRow) % 2 == 0 ? k : width - 1 - k;
            leds.push_back(led);
        }
    return leds;
}
