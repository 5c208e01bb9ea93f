// Replaying a recorded camera run from a folder of large pictures: 45 JPEG pictures of
// 8192 x 8192, each read, decoded and kept as the capture keeps its frames (grey levels). The
// counters give the memory the kept frames take (held against 45 frames of the most pixels a
// frame is kept at) and the process's peak resident memory during the replay.
#include "camera/CameraDecoder.h"
#include "camera/CameraImage.h"
#include "camera/ImageFolderSource.h"
#include "picture/JpegEncoder.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 45;
constexpr int kSide = 8192;

// The peak resident memory since the last ResetPeak, in MiB (Linux; 0 elsewhere).
double PeakMegabytes()
{
    double peak = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            long kb = 0;
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                peak = kb / 1024.0;
        }
        std::fclose(status);
    }
    return peak;
}

void ResetPeak()
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

void BM_FolderReplay8192(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        // Dark, with a lit square every 256 pixels, as a screen of LEDs photographed.
        QImage picture(kSide, kSide, QImage::Format_RGB888);
        picture.fill(qRgb(8, 8, 8));
        for (int y = 100; y < kSide; y += 256)
            for (int x = 100; x < kSide; x += 256)
                for (int dy = 0; dy < 24; ++dy)
                    std::memset(picture.scanLine(y + dy) + 3 * x, 250, 3 * 24);
        const QByteArray jpeg = EncodeJpeg(picture, 90);
        for (int i = 1; i <= kPictures; ++i) {
            QFile file(dir.filePath(QStringLiteral("frame-%1.jpg").arg(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
                state.SkipWithError("cannot write the pictures");
                return;
            }
        }
    }
    double peak = 0, kept = 0;
    int width = 0;
    for (auto _ : state) {
        ResetPeak();
        TImageFolderSource source(dir.path());
        QString error;
        if (!source.Open(&error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        std::vector<TGreyFrame> frames;
        TCameraFrame frame;
        while (source.NextFrame(&frame, 1000, &error))
            frames.push_back(TGreyFrame::From(frame.Image));
        peak = PeakMegabytes();
        kept = 0;
        for (const TGreyFrame& f : frames)
            kept += double(f.Level.size()) / (1024 * 1024);
        width = frames.empty() ? 0 : frames[0].Width;
        benchmark::DoNotOptimize(frames.data());
    }
    // Goal: the frames held at most at the size a run's decoding needs.
    state.counters["held_MiB"] = kept;
    state.counters["limit_MiB"] = double(kPictures) * double(kMaxFramePixels) / (1024 * 1024);
    state.counters["peak_rss_MiB"] = peak;
    state.SetLabel(std::to_string(width) + " px wide frames, peak resident " +
                   std::to_string(int(peak)) + " MiB");
}
BENCHMARK(BM_FolderReplay8192)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
