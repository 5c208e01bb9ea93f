// Background picture import: a 6000 x 4000 JPEG and BMP fitted to a 45 x 45 grid, its time and,
// in a process of its own per picture, its peak memory.
//   bench_picture                 the benchmarks (the pictures are made in a temporary folder)
//   bench_picture --once FILE [WARMUP]
//                                 imports FILE once, after importing the small picture WARMUP so
//                                 that code and libraries are already in memory, and prints the
//                                 resident memory before the import and its peak during it
//   bench_picture --make FOLDER   writes the pictures into FOLDER, to look at them
#include "picture/Picture.h"

#include "picture/JpegDecoder.h"
#include "tests/JpegWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
constexpr int kGridSide = 45;

struct TKind {
    const char* Name;
    const char* Extension;
    int BytesPerPixel; // of the decoded picture: libjpeg's RGB rows, Qt's 32-bit bitmap
};

const TKind kKinds[] = {{"JPEG", ".jpg", 3}, {"BMP", ".bmp", 4}};

[[noreturn]] void Fail(const std::string& text)
{
    std::fprintf(stderr, "bench_picture: %s\n", text.c_str());
    std::exit(1);
}

// A photo-like row: smooth gradients with a little noise, RGB. Any row can be made on its own.
void MakeRow(int y, int width, int height, std::vector<uint8_t>& rgb)
{
    rgb.resize(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        uint32_t hash = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
        hash ^= hash >> 15;
        hash *= 2246822519u;
        hash ^= hash >> 13;
        const int n = int(hash % 25) - 12;
        const int r = 20 + 200 * x / width + n;
        const int g = 20 + 200 * y / height + n;
        const int b = 20 + 100 * (x + y) / (width + height) + n;
        rgb[3 * x] = uint8_t(std::clamp(r, 0, 255));
        rgb[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
        rgb[3 * x + 2] = uint8_t(std::clamp(b, 0, 255));
    }
}

void WriteJpegFile(const QString& fileName, int width, int height)
{
    TJpegSettings settings;
    settings.Quality = 90;
    std::vector<uint8_t> rgb;
    const QByteArray bytes = WriteJpeg(width, height, settings, [&](int y, uint8_t* row) {
        MakeRow(y, width, height, rgb);
        std::memcpy(row, rgb.data(), rgb.size());
    });
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        Fail("cannot write " + fileName.toStdString());
}

void Put16(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    data[at] = uint8_t(value);
    data[at + 1] = uint8_t(value >> 8);
}

void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    Put16(data, at, value & 0xFFFF);
    Put16(data, at + 2, value >> 16);
}

// A 24-bit bottom-up bitmap.
void WriteBmp(const QString& fileName, int width, int height)
{
    const uint32_t rowSize = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, 54 + rowSize * uint32_t(height));
    Put32(header, 10, 54);
    Put32(header, 14, 40);
    Put32(header, 18, uint32_t(width));
    Put32(header, 22, uint32_t(height));
    Put16(header, 26, 1);
    Put16(header, 28, 24);
    Put32(header, 34, rowSize * uint32_t(height));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(header.data()), 54) != 54)
        Fail("cannot write " + fileName.toStdString());
    // Rows bottom-up, each BGR and padded; the same picture as the JPEG one.
    std::vector<uint8_t> rgb, line(rowSize, 0);
    for (int y = height - 1; y >= 0; --y) {
        MakeRow(y, width, height, rgb);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = rgb[3 * x + 2];
            line[3 * x + 1] = rgb[3 * x + 1];
            line[3 * x + 2] = rgb[3 * x];
        }
        if (file.write(reinterpret_cast<const char*>(line.data()), rowSize) != qint64(rowSize))
            Fail("cannot write " + fileName.toStdString());
    }
}

void WritePicture(const TKind& kind, const QString& fileName, int width, int height)
{
    if (kind.BytesPerPixel == 3)
        WriteJpegFile(fileName, width, height);
    else
        WriteBmp(fileName, width, height);
}

// The pictures, made once in a temporary folder.
struct TPictures {
    QTemporaryDir Dir;
    QString Large[2];
    QString Small[2];

    TPictures()
    {
        if (!Dir.isValid())
            Fail("no temporary folder");
        for (int i = 0; i < 2; ++i) {
            Large[i] = Dir.filePath(QStringLiteral("large") + QLatin1String(kKinds[i].Extension));
            Small[i] = Dir.filePath(QStringLiteral("small") + QLatin1String(kKinds[i].Extension));
            WritePicture(kKinds[i], Large[i], kPictureWidth, kPictureHeight);
            WritePicture(kKinds[i], Small[i], 64, 48);
        }
    }
};

TPictures& Pictures()
{
    static TPictures pictures;
    return pictures;
}

std::string SizeLabel(int kind)
{
    return std::to_string(kPictureWidth) + "x" + std::to_string(kPictureHeight) + " " +
           kKinds[kind].Name + " onto " + std::to_string(kGridSide) + "x" +
           std::to_string(kGridSide);
}

// The grid has the right size and the picture's dark corner: the picture was drawn (no picture
// leaves every level at 127).
void CheckGrid(const QImage& grid)
{
    if (grid.width() != kGridSide || grid.height() != kGridSide)
        Fail("the grid has the wrong size");
    if (qBlue(grid.pixel(0, 0)) >= 64)
        Fail("the picture was not drawn onto the grid");
}

// The whole JPEG decoded into a bitmap, every row.
class TFullDecode : public TJpegRowSink {
public:
    QImage Image;

    void Start(int width, int height) noexcept override
    {
        Image = QImage(width, height, QImage::Format_RGB32);
    }
    void Row(int y, const uint8_t* rgb) noexcept override
    {
        QRgb* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            line[x] = qRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
};

// The import skips the JPEG rows it does not need: its grid must be the one drawn from the
// fully decoded picture.
void CheckJpegAgainstFullDecode()
{
    QFile file(Pictures().Large[0]);
    if (!file.open(QIODevice::ReadOnly))
        Fail("cannot read the JPEG picture");
    TFullDecode full;
    DecodeJpeg(file.readAll(), full);
    TPicture bitmap;
    bitmap.Kind = TPicture::TKind::Bitmap;
    bitmap.Bitmap = full.Image;
    QImage expected, grid;
    ShadePicture(bitmap, expected, kGridSide, kGridSide);
    LoadPicture(Pictures().Large[0], grid, kGridSide, kGridSide);
    if (grid != expected)
        Fail("the JPEG import differs from the fully decoded picture");
}

void BM_LoadPicture(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString fileName = Pictures().Large[kind];
    QImage grid;
    for (auto _ : state) {
        LoadPicture(fileName, grid, kGridSide, kGridSide);
        benchmark::DoNotOptimize(grid.constBits());
    }
    CheckGrid(grid);
    state.SetLabel(SizeLabel(kind));
}

QString ProgramPath;

// Runs this program with --once on the picture and reports its peak above the baseline.
void BM_PicturePeakMemory(benchmark::State& state)
{
    const int kind = int(state.range(0));
    qint64 base = 0, peak = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(ProgramPath,
                    {QStringLiteral("--once"), Pictures().Large[kind], Pictures().Small[kind]});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0)
            Fail("the --once run failed: " + child.readAllStandardError().toStdString());
        const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
        if (words.size() != 4 || words[0] != "BASE" || words[2] != "PEAK")
            Fail("unexpected output of the --once run");
        base = words[1].toLongLong();
        peak = words[3].toLongLong();
    }
    const double decoded = double(kPictureWidth) * kPictureHeight * kKinds[kind].BytesPerPixel;
    const double mib = 1024.0 * 1024.0;
    state.counters["decoded_MiB"] = decoded / mib;
    state.counters["peak_MiB"] = double(peak - base) / mib;
    state.counters["limit_MiB"] = decoded * 1.1 / mib;
    state.SetLabel(SizeLabel(kind) + ": peak RSS above baseline");
}

qint64 StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        Fail("cannot read /proc/self/status");
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    Fail(std::string("no ") + field + " in /proc/self/status");
}

int RunOnce(const QString& fileName, const QString& warmUp)
{
    QImage grid;
    if (!warmUp.isEmpty())
        LoadPicture(warmUp, grid, kGridSide, kGridSide);
    // Writing 5 to clear_refs starts the peak (VmHWM) again from the current resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        Fail("cannot reset the peak resident size");
    clear.close();
    const qint64 base = StatusKiB("VmRSS");
    LoadPicture(fileName, grid, kGridSide, kGridSide);
    const qint64 peak = StatusKiB("VmHWM");
    CheckGrid(grid);
    std::printf("BASE %lld PEAK %lld\n", static_cast<long long>(base * 1024),
                static_cast<long long>(peak * 1024));
    return 0;
}

} // namespace

BENCHMARK(BM_LoadPicture)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturePeakMemory)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(QString::fromLocal8Bit(argv[2]),
                       argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        for (const TKind& kind : kKinds) {
            WritePicture(kind, QString::fromLocal8Bit(argv[2]) + "/large" + kind.Extension,
                         kPictureWidth, kPictureHeight);
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    ProgramPath = QCoreApplication::applicationFilePath();
    CheckJpegAgainstFullDecode();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
