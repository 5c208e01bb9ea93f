#include "camera/CameraDecoder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// Sum of src over a (2r+1) x (2r+1) window clipped to the image.
void BoxSum(const std::vector<int16_t>& src, int w, int h, int r, std::vector<int32_t>& dst)
{
    std::vector<int32_t> rows(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const int16_t* s = &src[size_t(y) * size_t(w)];
        int32_t* d = &rows[size_t(y) * size_t(w)];
        int32_t sum = 0;
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            sum += s[x];
        for (int x = 0; x < w; ++x) {
            d[x] = sum;
            if (x + r + 1 < w)
                sum += s[x + r + 1];
            if (x - r >= 0)
                sum -= s[x - r];
        }
    }
    dst.resize(src.size());
    std::vector<int32_t> column(size_t(w), 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        for (int x = 0; x < w; ++x)
            column[size_t(x)] += rows[size_t(y) * size_t(w) + size_t(x)];
    for (int y = 0; y < h; ++y) {
        int32_t* d = &dst[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            d[x] = column[size_t(x)];
        if (y + r + 1 < h)
            for (int x = 0; x < w; ++x)
                column[size_t(x)] += rows[size_t(y + r + 1) * size_t(w) + size_t(x)];
        if (y - r >= 0)
            for (int x = 0; x < w; ++x)
                column[size_t(x)] -= rows[size_t(y - r) * size_t(w) + size_t(x)];
    }
}

// Mean of src over a (2r+1) x (2r+1) window clipped to the image.
void BoxMean(const std::vector<int16_t>& src, int w, int h, int r, std::vector<int16_t>& dst)
{
    std::vector<int32_t> sum;
    BoxSum(src, w, h, r, sum);
    dst.resize(src.size());
    for (int y = 0; y < h; ++y) {
        const int ny = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
        for (int x = 0; x < w; ++x) {
            const int nx = std::min(w - 1, x + r) - std::max(0, x - r) + 1;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            dst[i] = int16_t(sum[i] / (nx * ny));
        }
    }
}

// Signed, from -255 to 255, so 16 bits hold it. Frame b must have at least as many pixels as a.
std::vector<int16_t> Difference(const TGreyFrame& a, const TGreyFrame& b)
{
    std::vector<int16_t> d(a.Level.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = int16_t(int(a.Level[i]) - int(b.Level[i]));
    return d;
}

// Robust spread of values around 0 (most pixels of a difference see no LED).
double RobustNoise(const std::vector<int16_t>& v)
{
    std::vector<int> sample;
    sample.reserve(v.size() / 3 + 1);
    // Every third pixel is enough for a median and saves time.
    for (size_t i = 0; i < v.size(); i += 3)
        sample.push_back(std::abs(int(v[i])));
    if (sample.empty())
        return 0.5;
    // The median ignores the few bright LED pixels that would swell a standard deviation. The
    // factor 1.4826 turns it into one for normal noise: a median of 2 gives about 2.97.
    auto mid = sample.begin() + long(sample.size() / 2);
    std::nth_element(sample.begin(), mid, sample.end());
    // Levels are whole numbers: a median of 0 means a spread below one level.
    return std::max(0.5, 1.4826 * *mid);
}

// The same from differences of pixels two apart, which smooth light (the halos of many LEDs
// run together, bloom) leaves near 0 where it covers most of the picture.
double StepNoise(const std::vector<int16_t>& v, int w, int h)
{
    std::vector<int> sample;
    sample.reserve(v.size() / 3 + 1);
    for (int y = 0; y < h; y += 2)
        for (int x = y % 3; x + 2 < w; x += 3) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            sample.push_back(std::abs(int(v[i + 2]) - int(v[i])));
        }
    if (sample.empty())
        return 0.5;
    auto mid = sample.begin() + long(sample.size() / 2);
    std::nth_element(sample.begin(), mid, sample.end());
    return std::max(0.5, 1.4826 * *mid / std::sqrt(2.0));
}

int Sum3(const std::vector<int16_t>& v, int w, int h, int x, int y)
{
    int s = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // At the border the edge pixel is counted again, so a sum always has nine terms.
            const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
            s += v[size_t(yy) * size_t(w) + size_t(xx)];
        }
    return s;
}

// Nearest-neighbour distances through a bucket grid.
double TypicalSpacing(const std::vector<QPoint>& points, int w, int h)
{
    // Zero stands for an unknown spacing, and the callers test for it.
    if (points.size() < 2)
        return 0;
    // Cells are sized to hold about one point each: 300 points in 640 x 480 give a side of 32.
    const int cell = std::max(4, int(std::sqrt(double(w) * h / double(points.size()))));
    const int gw = w / cell + 1, gh = h / cell + 1;
    std::vector<std::vector<int>> grid(size_t(gw) * size_t(gh));
    for (size_t i = 0; i < points.size(); ++i)
        grid[size_t(points[i].y() / cell) * size_t(gw) + size_t(points[i].x() / cell)].push_back(
            int(i));
    std::vector<double> nearest;
    for (size_t i = 0; i < points.size(); ++i) {
        const int cx = points[i].x() / cell, cy = points[i].y() / cell;
        double best = 1e18;
        // The search widens only while nothing was found. A point with no neighbour within three
        // rings adds no distance, so stray ones don't raise the median.
        for (int ring = 1; ring <= 3 && best > 1e17; ++ring)
            for (int gy = std::max(0, cy - ring); gy <= std::min(gh - 1, cy + ring); ++gy)
                for (int gx = std::max(0, cx - ring); gx <= std::min(gw - 1, cx + ring); ++gx)
                    for (int j : grid[size_t(gy) * size_t(gw) + size_t(gx)]) {
                        if (size_t(j) == i)
                            continue;
                        const double dx = points[size_t(j)].x() - points[i].x();
                        const double dy = points[size_t(j)].y() - points[i].y();
                        best = std::min(best, dx * dx + dy * dy);
                    }
        if (best < 1e17)
            nearest.push_back(std::sqrt(best));
    }
    if (nearest.empty())
        return 0;
    std::nth_element(nearest.begin(), nearest.begin() + long(nearest.size() / 2), nearest.end());
    return nearest[nearest.size() / 2];
}

// Keeps the strongest of peaks closer than radius to each other.
void Suppress(std::vector<QPoint>& peaks, std::vector<float>& amplitude, double radius, int w,
              int h)
{
    // Goes from the strongest peak down, so a peak can be dropped only by one at least as strong.
    // The result stays in that order, with both lists still in step.
    std::vector<size_t> order(peaks.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return amplitude[a] > amplitude[b]; });
    // A cell is no smaller than the radius, so the 3 x 3 cells around a peak hold all that could
    // be too close.
    const int cell = std::max(2, int(std::ceil(radius)));
    const int gw = w / cell + 1, gh = h / cell + 1;
    std::vector<std::vector<int>> grid(size_t(gw) * size_t(gh));
    std::vector<QPoint> keptPeaks;
    std::vector<float> keptAmplitude;
    const double r2 = radius * radius;
    for (size_t i : order) {
        const QPoint p = peaks[i];
        const int cx = p.x() / cell, cy = p.y() / cell;
        bool near = false;
        for (int gy = std::max(0, cy - 1); gy <= std::min(gh - 1, cy + 1) && !near; ++gy)
            for (int gx = std::max(0, cx - 1); gx <= std::min(gw - 1, cx + 1) && !near; ++gx)
                for (int j : grid[size_t(gy) * size_t(gw) + size_t(gx)]) {
                    const double dx = keptPeaks[size_t(j)].x() - p.x();
                    const double dy = keptPeaks[size_t(j)].y() - p.y();
                    if (dx * dx + dy * dy < r2) {
                        near = true;
                        break;
                    }
                }
        if (near)
            continue;
        grid[size_t(cy) * size_t(gw) + size_t(cx)].push_back(int(keptPeaks.size()));
        keptPeaks.push_back(p);
        keptAmplitude.push_back(amplitude[i]);
    }
    peaks.swap(keptPeaks);
    amplitude.swap(keptAmplitude);
}

struct TSpotReading {
    bool Ok = false;
    uint32_t Message = 0;
    int Erasures = 0;
    int Corrected = 0;
    // The weakest bit that was not erased, as a part of the typical one, and at most 1.
    double Margin = 0;
};

// Reads summed bit values: weak bits (far below the typical one) are erasures.
TSpotReading ReadSums(const TCameraCode& code, const std::vector<double>& sums, double floor)
{
    std::vector<double> magnitude(sums.size());
    for (size_t b = 0; b < sums.size(); ++b)
        magnitude[b] = std::abs(sums[b]);
    std::vector<double> sorted = magnitude;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    // The median magnitude over the word's bits, which a few weak or overly strong bits don't
    // shift.
    const double typical = sorted[sorted.size() / 2];
    TSpotReading reading;
    // If even the typical bit doesn't rise above the noise floor, there is nothing to decode.
    if (typical <= floor)
        return reading;
    uint32_t bits = 0, erased = 0;
    double margin = 1;
    for (size_t b = 0; b < sums.size(); ++b) {
        // A positive sum means the spot was brighter in the pattern than in its complement: the
        // bit is 1.
        if (sums[b] > 0)
            bits |= uint32_t(1) << b;
        // With a typical value of 100 and a floor of 20, a bit of 30 is erased, while one of 40 is
        // kept and lowers the margin to 0.4.
        if (magnitude[b] < 0.35 * typical || magnitude[b] < floor)
            erased |= uint32_t(1) << b;
        else
            margin = std::min(margin, magnitude[b] / typical);
    }
    const TCodeDecode d = code.Decode(bits, erased);
    if (!d.Ok)
        return reading;
    reading.Ok = true;
    reading.Message = d.Message;
    reading.Erasures = d.Erasures;
    reading.Corrected = d.Corrected;
    reading.Margin = margin;
    return reading;
}

struct TComponent {
    uint32_t Message = 0;
    int Pixels = 0;
    // WX and WY are coordinates times weight, so dividing by Weight gives the centre, and merging
    // needs only additions.
    double Weight = 0, WX = 0, WY = 0;
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    std::vector<double> Sums;
    bool Alive = true;
    bool FromSeed = false;

    // Adds up everything but the message and the flags; the caller makes sure the messages match
    // and marks the other one as dead.
    void Merge(const TComponent& o)
    {
        Pixels += o.Pixels;
        Weight += o.Weight;
        WX += o.WX;
        WY += o.WY;
        X0 = std::min(X0, o.X0);
        Y0 = std::min(Y0, o.Y0);
        X1 = std::max(X1, o.X1);
        Y1 = std::max(Y1, o.Y1);
        for (size_t b = 0; b < Sums.size(); ++b)
            Sums[b] += o.Sums[b];
    }
    // The larger of the horizontal and vertical distances between the two boxes, 0 if they
    // overlap. Columns 0 to 4 and 7 to 9 are 3 apart.
    int Gap(const TComponent& o) const
    {
        const int gx = std::max({0, o.X0 - X1, X0 - o.X1});
        const int gy = std::max({0, o.Y0 - Y1, Y0 - o.Y1});
        return std::max(gx, gy);
    }
};

} // namespace

void HighPass(std::vector<int16_t>& v, int w, int h, int r)
{
    if (w < 1 || h < 1 || v.size() != size_t(w) * size_t(h))
        return;
    std::vector<int16_t> mean;
    BoxMean(v, w, h, r, mean);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(v[i] - mean[i]);
}

TGreyFrame TGreyFrame::From(const QImage& image)
{
    TGreyFrame frame;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    frame.Width = grey.width();
    frame.Height = grey.height();
    frame.Level.resize(size_t(frame.Width) * size_t(frame.Height));
    // Copied row by row, because QImage pads its scan lines to multiples of four bytes while Level
    // has no gaps.
    for (int y = 0; y < frame.Height; ++y)
        std::copy_n(grey.constScanLine(y), frame.Width,
                    frame.Level.begin() + long(y) * frame.Width);
    return frame;
}

TSpotSeeds FindSpotSeeds(const TGreyFrame& off, const TGreyFrame& on)
{
    TSpotSeeds seeds;
    const int w = on.Width, h = on.Height;
    seeds.Width = w;
    seeds.Height = h;
    if (w < 3 || h < 3 || off.Width != w || off.Height != h)
        return seeds;
    const std::vector<int16_t> a = Difference(on, off);
    // Compression smooths the noise of neighbouring pixels: the step estimate only bounds it.
    seeds.Noise = std::min(RobustNoise(a), 2.0 * StepNoise(a, w, h));
    std::vector<int16_t> smooth, local;
    BoxMean(a, w, h, 1, smooth);
    // A peak stands above its surroundings too: noise on the light of many halos run together
    // has maxima of its own.
    BoxMean(a, w, h, 6, local);
    // Box means are whole levels; the 3 x 3 mean of pure noise spreads by a third of a pixel's.
    const double threshold = std::max(5.0 * seeds.Noise / 3.0, 2.0);
    std::vector<QPoint> peaks;
    std::vector<float> amplitude;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const int v = smooth[size_t(y) * size_t(w) + size_t(x)];
            if (v <= threshold || v - local[size_t(y) * size_t(w) + size_t(x)] <= threshold)
                continue;
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const int u = smooth[size_t(y + dy) * size_t(w) + size_t(x + dx)];
                    // Ties go to the first pixel in reading order.
                    if (u > v || (u == v && (dy < 0 || (dy == 0 && dx < 0)))) {
                        peak = false;
                        break;
                    }
                }
            if (peak) {
                peaks.emplace_back(x, y);
                amplitude.push_back(float(Sum3(a, w, h, x, y)));
            }
        }
    Suppress(peaks, amplitude, 2.5, w, h);
    double spacing = TypicalSpacing(peaks, w, h);
    if (spacing > 0) {
        // A halo's ring or a blurred LED's flat top can hold a second maximum.
        Suppress(peaks, amplitude, 0.45 * spacing, w, h);
        spacing = TypicalSpacing(peaks, w, h);
    }
    seeds.Peaks = std::move(peaks);
    seeds.Amplitude = std::move(amplitude);
    seeds.Spacing = spacing;
    return seeds;
}

TPairCheck CheckPair(const TSpotSeeds& seeds, const TGreyFrame& off, const TGreyFrame& bit,
                     const TGreyFrame& complement)
{
    Q_UNUSED(off);
    TPairCheck check;
    const int w = seeds.Width, h = seeds.Height;
    if (seeds.Peaks.empty() || bit.Width != w || complement.Width != w || bit.Height != h ||
        complement.Height != h)
        return check;
    // Judged at the clear LEDs only: a faint seed (a dim LED, or noise alike over neighbouring
    // pixels that rose above the seeds' threshold) says little of how the frames changed.
    // Faint seeds can be most of them: the clear LEDs are told from the brightest ones.
    std::vector<float> amplitudes = seeds.Amplitude;
    const size_t top = amplitudes.size() * 99 / 100;
    std::nth_element(amplitudes.begin(), amplitudes.begin() + long(top), amplitudes.end());
    const float clear = 0.45f * amplitudes[top];
    std::vector<size_t> judged;
    for (size_t i = 0; i < seeds.Peaks.size(); ++i)
        if (seeds.Amplitude[i] >= clear)
            judged.push_back(i);
    std::vector<double> ratio(judged.size());
    std::vector<double> magnitude(judged.size());
    for (size_t j = 0; j < judged.size(); ++j) {
        const size_t i = judged[j];
        const QPoint p = seeds.Peaks[i];
        int d = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const size_t k = size_t(std::clamp(p.y() + dy, 0, h - 1)) * size_t(w) +
                                 size_t(std::clamp(p.x() + dx, 0, w - 1));
                d += int(bit.Level[k]) - int(complement.Level[k]);
            }
        magnitude[j] = std::abs(d);
        ratio[j] = magnitude[j] / std::max(1.0f, seeds.Amplitude[i]);
    }
    std::vector<double> sorted = ratio;
    const size_t at = std::min(sorted.size() - 1, sorted.size() * 4 / 5);
    std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
    const double typical = sorted[at];
    // The 3 x 3 sum of a difference of two frames: three times a pixel's noise, and a third more.
    const double noiseFloor = 5.0 * 3.0 * seeds.Noise * 1.2;
    constexpr int kBands = 8;
    int weak = 0, bandWeak[kBands] = {}, bandCount[kBands] = {};
    for (size_t j = 0; j < ratio.size(); ++j) {
        const int band = std::min(kBands - 1, seeds.Peaks[judged[j]].y() * kBands / std::max(1, h));
        ++bandCount[band];
        // A frame caught while the card was changing shows an LED at part of its level.
        if (magnitude[j] < noiseFloor || ratio[j] < 0.5 * typical) {
            ++weak;
            ++bandWeak[band];
        }
    }
    check.WeakFraction = double(weak) / double(ratio.size());
    check.WorstBand = 0;
    for (int b = 0; b < kBands; ++b)
        if (bandCount[b] >= 8)
            check.WorstBand = std::max(check.WorstBand, double(bandWeak[b]) / bandCount[b]);
    check.Ok = check.WeakFraction <= 0.25 && check.WorstBand <= 0.34;
    return check;
}

TCameraDecoder::TCameraDecoder(const TCameraCode& code, uint32_t messageCount, uint32_t chainPoints)
    : FCode(code), FMessageCount(messageCount), FChainPoints(chainPoints)
{
}

TDecodeResult TCameraDecoder::Decode(const std::vector<QImage>& frames) const
{
    std::vector<TGreyFrame> grey;
    grey.reserve(frames.size());
    for (const QImage& image : frames)
        grey.push_back(TGreyFrame::From(image));
    return Decode(grey);
}

TDecodeResult TCameraDecoder::Decode(const std::vector<TGreyFrame>& frames) const
{
    TDecodeResult result;
    const int bits = FCode.Length();
    if (int(frames.size()) != 2 + 2 * bits) {
        result.Error =
            QStringLiteral("expected %1 frames, got %2").arg(2 + 2 * bits).arg(frames.size());
        return result;
    }
    const int w = frames[0].Width, h = frames[0].Height;
    for (const TGreyFrame& f : frames)
        if (f.Width != w || f.Height != h || w < 3 || h < 3) {
            result.Error = QStringLiteral("frames of different sizes");
            return result;
        }
    const size_t n = size_t(w) * size_t(h);
    const TSpotSeeds seeds = FindSpotSeeds(frames[0], frames[1]);
    result.Seeds = int(seeds.Peaks.size());
    result.Spacing = seeds.Spacing;
    const int radius = seeds.Spacing > 0 ? std::clamp(int(std::lround(seeds.Spacing)), 3, 32) : 8;

    // Per bit: pattern minus complement, high-passed. Their summed magnitude shows every LED
    // at its pattern brightness in every bit, far above the noise even for a dim LED.
    std::vector<std::vector<int16_t>> full(static_cast<size_t>(bits));
    std::vector<double> bitNoise(static_cast<size_t>(bits));
    std::vector<int32_t> energy(n, 0);
    {
        // The level around each pixel from the pixels where no LED lights (in the all-on
        // frame): a mean over an LED's own spot would turn the ring around a bright LED into
        // its code inverted, a valid code of another point.
        std::vector<int16_t> dark(n, 0);
        {
            std::vector<int16_t> lit = Difference(frames[1], frames[0]), litMean;
            BoxMean(lit, w, h, radius, litMean);
            const double level = std::max(4.0, 3.0 * seeds.Noise);
            for (size_t i = 0; i < n; ++i)
                dark[i] = lit[i] - litMean[i] > level ? 0 : 1;
        }
        std::vector<int32_t> darkCount, darkSum;
        BoxSum(dark, w, h, radius, darkCount);
        // The window clipped to the image.
        auto window = [&](size_t i) {
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            return (std::min(w - 1, x + radius) - std::max(0, x - radius) + 1) *
                   (std::min(h - 1, y + radius) - std::max(0, y - radius) + 1);
        };
        bool fallback = false;
        for (size_t i = 0; i < n && !fallback; ++i)
            fallback = darkCount[i] * 4 < window(i);
        std::vector<int16_t> dm, masked(n);
        for (int b = 0; b < bits; ++b) {
            std::vector<int16_t>& d = full[size_t(b)];
            d = Difference(frames[size_t(2 + 2 * b)], frames[size_t(3 + 2 * b)]);
            if (fallback)
                BoxMean(d, w, h, radius, dm);
            for (size_t i = 0; i < n; ++i)
                masked[i] = dark[i] ? d[i] : int16_t(0);
            BoxSum(masked, w, h, radius, darkSum);
            for (size_t i = 0; i < n; ++i) {
                // Too few dark pixels around (LEDs close together, bloom): the plain mean.
                const int around =
                    !fallback || darkCount[i] * 4 >= window(i) ? darkSum[i] / darkCount[i] : dm[i];
                d[i] = int16_t(d[i] - around);
                energy[i] += std::abs(int(d[i]));
            }
            bitNoise[size_t(b)] = RobustNoise(d);
        }
    }
    double energyLevel = 0, energySpread = 1;
    {
        std::vector<int32_t> sample;
        for (size_t i = 0; i < n; i += 3)
            sample.push_back(energy[i]);
        auto mid = sample.begin() + long(sample.size() / 2);
        std::nth_element(sample.begin(), mid, sample.end());
        energyLevel = *mid;
        for (int32_t& v : sample)
            v = std::abs(v - int32_t(energyLevel));
        std::nth_element(sample.begin(), mid, sample.end());
        energySpread = std::max(1.0, 1.4826 * *mid);
    }

    // The pixels worth reading: lit in the all-on frame (high-passed), or changing with the
    // patterns.
    std::vector<int16_t> amplitude = Difference(frames[1], frames[0]);
    std::vector<int16_t> mean;
    BoxMean(amplitude, w, h, radius, mean);
    std::vector<int32_t> slot(n, -1);
    std::vector<size_t> pixels;
    std::vector<float> weight;
    const double noise = seeds.Noise;
    const double energyThreshold = energyLevel + 8.0 * energySpread;
    for (size_t i = 0; i < n; ++i) {
        const int hp = amplitude[i] - mean[i];
        if ((amplitude[i] > 4.0 * noise && hp > 3.0 * noise) || energy[i] > energyThreshold) {
            slot[i] = int32_t(pixels.size());
            pixels.push_back(i);
            weight.push_back(float(std::max(1.0, (energy[i] - energyLevel) / bits)));
        }
    }
    const size_t m = pixels.size();
    // Seeds' neighbourhoods are read too (the fallback for spots no pixel of which decodes).
    std::vector<int32_t> seedSlot(n, -1);
    std::vector<size_t> extra;
    for (const QPoint& p : seeds.Peaks)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = std::clamp(p.x() + dx, 0, w - 1),
                          y = std::clamp(p.y() + dy, 0, h - 1);
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (slot[i] < 0 && seedSlot[i] < 0) {
                    seedSlot[i] = int32_t(m + extra.size());
                    extra.push_back(i);
                }
            }
    const size_t total = m + extra.size();
    std::vector<std::vector<int16_t>> value(static_cast<size_t>(bits), std::vector<int16_t>(total));
    for (int b = 0; b < bits; ++b) {
        const std::vector<int16_t>& d = full[size_t(b)];
        std::vector<int16_t>& v = value[size_t(b)];
        for (size_t k = 0; k < m; ++k)
            v[k] = d[pixels[k]];
        for (size_t k = 0; k < extra.size(); ++k)
            v[m + k] = d[extra[k]];
    }
    full.clear();

    // Each pixel alone: its code word, weak bits erased.
    std::vector<int32_t> label(n, -1);
    {
        std::vector<int> mag(static_cast<size_t>(bits));
        for (size_t k = 0; k < m; ++k) {
            for (int b = 0; b < bits; ++b)
                mag[size_t(b)] = std::abs(int(value[size_t(b)][k]));
            std::vector<int> sorted = mag;
            std::nth_element(sorted.begin(), sorted.begin() + bits / 2, sorted.end());
            const int typical = sorted[size_t(bits / 2)];
            uint32_t word = 0, erased = 0;
            for (int b = 0; b < bits; ++b) {
                if (value[size_t(b)][k] > 0)
                    word |= uint32_t(1) << b;
                if (mag[size_t(b)] < 0.35 * typical || mag[size_t(b)] < 3.0 * bitNoise[size_t(b)])
                    erased |= uint32_t(1) << b;
            }
            if (typical < 4.0 * bitNoise[0])
                continue;
            const TCodeDecode d = FCode.Decode(word, erased);
            if (d.Ok && d.Message < FMessageCount)
                label[pixels[k]] = int32_t(d.Message);
        }
    }

    // Pixels of one code word that touch form a component.
    std::vector<TComponent> components;
    {
        std::vector<uint8_t> seen(n, 0);
        std::vector<size_t> stack;
        for (size_t start = 0; start < n; ++start) {
            if (label[start] < 0 || seen[start])
                continue;
            TComponent c;
            c.Message = uint32_t(label[start]);
            c.Sums.assign(size_t(bits), 0.0);
            c.X0 = c.X1 = int(start % size_t(w));
            c.Y0 = c.Y1 = int(start / size_t(w));
            stack.assign(1, start);
            seen[start] = 1;
            while (!stack.empty()) {
                const size_t i = stack.back();
                stack.pop_back();
                const int x = int(i % size_t(w)), y = int(i / size_t(w));
                const size_t k = size_t(slot[i]);
                const double wt = weight[k];
                ++c.Pixels;
                c.Weight += wt;
                c.WX += wt * x;
                c.WY += wt * y;
                c.X0 = std::min(c.X0, x);
                c.X1 = std::max(c.X1, x);
                c.Y0 = std::min(c.Y0, y);
                c.Y1 = std::max(c.Y1, y);
                for (int b = 0; b < bits; ++b)
                    c.Sums[size_t(b)] += value[size_t(b)][k];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                            continue;
                        const size_t j = size_t(yy) * size_t(w) + size_t(xx);
                        if (!seen[j] && label[j] == label[start]) {
                            seen[j] = 1;
                            stack.push_back(j);
                        }
                    }
            }
            components.push_back(std::move(c));
        }
    }

    // Pieces of one spot that noise split apart are one spot again.
    const int mergeGap = std::max(2, int(0.35 * seeds.Spacing));
    {
        std::vector<size_t> order(components.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return components[a].Message < components[b].Message;
        });
        for (size_t a = 0; a < order.size();) {
            size_t b = a;
            while (b < order.size() && components[order[b]].Message == components[order[a]].Message)
                ++b;
            bool merged = true;
            while (merged) {
                merged = false;
                for (size_t i = a; i < b; ++i)
                    for (size_t j = i + 1; j < b; ++j) {
                        TComponent& ci = components[order[i]];
                        TComponent& cj = components[order[j]];
                        if (ci.Alive && cj.Alive && ci.Gap(cj) <= mergeGap) {
                            ci.Merge(cj);
                            cj.Alive = false;
                            merged = true;
                        }
                    }
            }
            a = b;
        }
    }

    // A spot's summed reading must give its own code word again.
    std::vector<TDecodedSpot> spots;
    std::vector<uint8_t> covered(seeds.Peaks.size(), 0);
    auto addSpot = [&](const TComponent& c, const TSpotReading& r) {
        TDecodedSpot s;
        s.Message = r.Message;
        s.X = c.WX / c.Weight;
        s.Y = c.WY / c.Weight;
        s.Strength = c.Weight;
        s.Pixels = c.Pixels;
        s.Erasures = r.Erasures;
        s.Corrected = r.Corrected;
        s.Margin = r.Margin;
        s.FromSeed = c.FromSeed;
        spots.push_back(s);
    };
    for (const TComponent& c : components) {
        if (!c.Alive || c.Pixels < 2 || c.Weight <= 0)
            continue;
        const TSpotReading r = ReadSums(FCode, c.Sums, 3.0 * bitNoise[0] * std::sqrt(c.Pixels));
        if (!r.Ok || r.Message != c.Message)
            continue;
        addSpot(c, r);
        for (size_t i = 0; i < seeds.Peaks.size(); ++i) {
            const QPoint p = seeds.Peaks[i];
            if (p.x() >= c.X0 - 1 && p.x() <= c.X1 + 1 && p.y() >= c.Y0 - 1 && p.y() <= c.Y1 + 1)
                covered[i] = 1;
        }
    }
    // Seeds no spot covers: read the 3 x 3 pixels around them together.
    for (size_t i = 0; i < seeds.Peaks.size(); ++i) {
        if (covered[i])
            continue;
        const QPoint p = seeds.Peaks[i];
        TComponent c;
        c.FromSeed = true;
        c.Sums.assign(size_t(bits), 0.0);
        c.X0 = c.X1 = p.x();
        c.Y0 = c.Y1 = p.y();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = std::clamp(p.x() + dx, 0, w - 1),
                          y = std::clamp(p.y() + dy, 0, h - 1);
                const size_t j = size_t(y) * size_t(w) + size_t(x);
                const int32_t k = slot[j] >= 0 ? slot[j] : seedSlot[j];
                if (k < 0)
                    continue;
                const double wt = std::max(1.0, double(amplitude[j] - mean[j]));
                ++c.Pixels;
                c.Weight += wt;
                c.WX += wt * x;
                c.WY += wt * y;
                for (int b = 0; b < bits; ++b)
                    c.Sums[size_t(b)] += value[size_t(b)][size_t(k)];
            }
        if (c.Pixels == 0)
            continue;
        const TSpotReading r = ReadSums(FCode, c.Sums, 3.0 * bitNoise[0] * std::sqrt(c.Pixels));
        if (r.Ok && r.Message < FMessageCount)
            addSpot(c, r);
    }

    // Where each spot shows: the nearest lit place of the all-on frame. Light between LEDs
    // (a halo, bloom, two neighbours' codes mixed) can read as a valid code, but the all-on
    // frame has no lit place there.
    // The LEDs' spacing from the strongest spot of each code (faint lit places make the seeds'
    // short): a piece of an LED's spot that came apart from it (a halo's ring, bloom) lies far
    // nearer than the next LED.
    double ledSpacing = seeds.Spacing;
    {
        std::map<uint32_t, size_t> strongestOf;
        for (size_t k = 0; k < spots.size(); ++k) {
            const auto it = strongestOf.find(spots[k].Message);
            if (it == strongestOf.end() || spots[k].Strength > spots[it->second].Strength)
                strongestOf[spots[k].Message] = k;
        }
        std::vector<QPoint> at;
        for (const auto& entry : strongestOf)
            at.emplace_back(std::clamp(int(std::lround(spots[entry.second].X)), 0, w - 1),
                            std::clamp(int(std::lround(spots[entry.second].Y)), 0, h - 1));
        ledSpacing = std::max(ledSpacing, TypicalSpacing(at, w, h));
    }
    std::vector<int> seedOf(spots.size(), -1);
    {
        const double reach = std::max(1.5, 0.35 * ledSpacing);
        const int cell = std::max(2, int(std::ceil(reach)));
        const int gw = w / cell + 1, gh = h / cell + 1;
        std::vector<std::vector<int>> grid(size_t(gw) * size_t(gh));
        for (size_t i = 0; i < seeds.Peaks.size(); ++i)
            grid[size_t(seeds.Peaks[i].y() / cell) * size_t(gw) + size_t(seeds.Peaks[i].x() / cell)]
                .push_back(int(i));
        for (size_t k = 0; k < spots.size(); ++k) {
            const int cx = std::clamp(int(spots[k].X) / cell, 0, gw - 1);
            const int cy = std::clamp(int(spots[k].Y) / cell, 0, gh - 1);
            double best = reach * reach;
            for (int gy = std::max(0, cy - 1); gy <= std::min(gh - 1, cy + 1); ++gy)
                for (int gx = std::max(0, cx - 1); gx <= std::min(gw - 1, cx + 1); ++gx)
                    for (int j : grid[size_t(gy) * size_t(gw) + size_t(gx)]) {
                        const double dx = seeds.Peaks[size_t(j)].x() - spots[k].X;
                        const double dy = seeds.Peaks[size_t(j)].y() - spots[k].Y;
                        if (dx * dx + dy * dy <= best) {
                            best = dx * dx + dy * dy;
                            seedOf[k] = j;
                        }
                    }
            spots[k].AtSeed = seedOf[k] >= 0;
        }
    }
    // At one lit place, a clean reading far stronger than the others there is the LED's own;
    // the others are misreads (a part of its spot, a neighbour's light).
    {
        std::vector<int> strongest(seeds.Peaks.size(), -1);
        for (size_t k = 0; k < spots.size(); ++k)
            if (seedOf[k] >= 0 &&
                (strongest[size_t(seedOf[k])] < 0 ||
                 spots[k].Strength > spots[size_t(strongest[size_t(seedOf[k])])].Strength))
                strongest[size_t(seedOf[k])] = int(k);
        for (size_t k = 0; k < spots.size(); ++k) {
            if (seedOf[k] < 0 || strongest[size_t(seedOf[k])] == int(k))
                continue;
            const TDecodedSpot& top = spots[size_t(strongest[size_t(seedOf[k])])];
            if (top.Erasures == 0 && top.Corrected == 0 && !top.FromSeed &&
                spots[k].Strength * 3 <= top.Strength) {
                seedOf[k] = -1;
                spots[k].AtSeed = false;
            }
        }
    }

    // One code, one LED: the strongest spot at a lit place keeps it; the others at lit places
    // are reflections, those away from every lit place misreads.
    std::vector<size_t> order(spots.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TDecodedSpot &p = spots[a], &q = spots[b];
        if (p.Message != q.Message)
            return p.Message < q.Message;
        if (p.AtSeed != q.AtSeed)
            return p.AtSeed;
        return p.Strength > q.Strength;
    });
    std::vector<int> keptSeed;
    for (size_t a = 0; a < order.size();) {
        size_t b = a + 1;
        while (b < order.size() && spots[order[b]].Message == spots[order[a]].Message)
            ++b;
        TDecodedSpot s = spots[order[a]];
        double ratio = 0;
        for (size_t k = a + 1; k < b; ++k) {
            const TDecodedSpot& other = spots[order[k]];
            if (!other.AtSeed) {
                ++result.Misreads;
                continue;
            }
            if (std::hypot(other.X - s.X, other.Y - s.Y) < 0.6 * ledSpacing)
                continue; // a piece of the same spot
            ratio = std::max(ratio, other.Strength / s.Strength);
            ++result.Reflections;
            result.Dropped.push_back({other.Message, other.X, other.Y});
        }
        // A reflection far weaker than its LED leaves no doubt which is the LED (the chain's
        // neighbours are checked below); one near as strong does.
        s.Duplicate = ratio > 0.4;
        double confidence = std::clamp(s.Margin, 0.0, 1.0);
        confidence *= std::pow(0.7, s.Erasures);
        if (s.Corrected)
            confidence *= 0.5;
        if (s.FromSeed)
            confidence *= 0.8;
        confidence *= 1.0 - 0.8 * ratio;
        // Read where the all-on frame shows no LED: never sure.
        if (!s.AtSeed)
            confidence = std::min(confidence, 0.2);
        s.Confidence = confidence;
        result.Spots.push_back(s);
        keptSeed.push_back(seedOf[order[a]]);
        a = b;
    }
    // Two codes at one lit place: one of them (or both) belongs to another LED, and which the
    // picture cannot tell. Neither is sure.
    {
        std::vector<int> users(seeds.Peaks.size(), 0);
        for (int seed : keptSeed)
            if (seed >= 0)
                ++users[size_t(seed)];
        for (size_t k = 0; k < result.Spots.size(); ++k)
            if (keptSeed[k] >= 0 && users[size_t(keptSeed[k])] > 1) {
                result.Spots[k].Shared = true;
                result.Spots[k].Confidence = std::min(result.Spots[k].Confidence, 0.3);
            }
    }
    // A chain runs from LED to neighbouring LED: a code whose chain neighbours were both read
    // far from it (or the one read) is more likely another LED's misread than a jump.
    if (FChainPoints > 0 && result.Spots.size() >= 2) {
        std::vector<TDecodedSpot>& out = result.Spots; // by message
        // The LEDs' spacing from the spots read (faint lit places between LEDs make the
        // seeds' spacing short).
        std::vector<QPoint> at;
        for (const TDecodedSpot& spot : out)
            at.emplace_back(std::clamp(int(std::lround(spot.X)), 0, w - 1),
                            std::clamp(int(std::lround(spot.Y)), 0, h - 1));
        const double far = 3.0 * std::max(seeds.Spacing, TypicalSpacing(at, w, h));
        for (size_t k = 0; k < out.size(); ++k) {
            int read = 0, near = 0;
            for (int step : {-1, 1}) {
                const long j = long(k) + step;
                if (j < 0 || j >= long(out.size()))
                    continue;
                const TDecodedSpot& q = out[size_t(j)];
                if (q.Message != out[k].Message + uint32_t(step) ||
                    q.Message / FChainPoints != out[k].Message / FChainPoints)
                    continue;
                ++read;
                near += std::hypot(q.X - out[k].X, q.Y - out[k].Y) <= far ? 1 : 0;
            }
            if (read > 0 && near == 0) {
                out[k].Isolated = true;
                out[k].Confidence = std::min(out[k].Confidence, 0.3);
            }
        }
        // Where each chain ends: its last point read surely, next to another of its last
        // points read surely, and the points read right after it, each within two of the one
        // before (weak last LEDs, a jump to a far place). Codes beyond are of points the chain
        // does not have: misreads.
        std::vector<TDecodedSpot> kept;
        for (size_t a = 0; a < out.size();) {
            const uint32_t chain = out[a].Message / FChainPoints;
            size_t b = a;
            while (b < out.size() && out[b].Message / FChainPoints == chain)
                ++b;
            size_t end = b; // the index of the sure end
            for (size_t k = b; k-- > a && end == b;) {
                if (out[k].Confidence < 0.4)
                    continue;
                bool supported = false;
                for (size_t j = k; j-- > a && out[j].Message + 2 >= out[k].Message;)
                    supported |= out[j].Confidence >= 0.4;
                if (supported)
                    end = k;
            }
            size_t last = b - 1;
            if (end < b)
                for (last = end; last + 1 < b && out[last].Message + 2 >= out[last + 1].Message;)
                    ++last;
            for (size_t k = a; k < b; ++k)
                if (k <= last)
                    kept.push_back(out[k]);
                else
                    ++result.Misreads;
            a = b;
        }
        out.swap(kept);
    }
    return result;
}
