// Design files: the output tables beside a plain scan of every cell for every point number, the
// whole save, and the load of a current and of a legacy file.
#include "files/DesignFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// Times the output tables of a design, its save, and its load from the current and the legacy
// layout, on designs with every group full. Before any benchmark runs, main compares the fast
// table computation with a plain scan on both grids and aborts if they differ. The save and load
// benchmarks work on real files in temporary folders that are made on first use and shared. A
// failed save, load or check ends the program, so no time is reported for a wrong result.
struct TGrid {
    int Width, Height;
};

const TGrid kGrids[] = {{45, 45}, {64, 32}};

std::string GridLabel(const TGrid& grid)
{
    return std::to_string(grid.Width) + "x" + std::to_string(grid.Height);
}

// A full design: all 16 groups, every cell of the grid numbered, in a shuffled wiring order.
struct TFullDesign {
    // The braces give the fields not set in the constructor a defined value, which the byte
    // comparison of whole headers in CheckSameTables relies on.
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = std::make_unique<TDesignGroups>();

    explicit TFullDesign(const TGrid& grid)
    {
        Header.Version = kCurrentVersion;
        Header.Width = grid.Width;
        Header.Height = grid.Height;
        Header.Space = 2;
        Header.Step = 8;
        ClearDesign(*Groups);
        const int cells = grid.Width * grid.Height;
        // The fixed seed makes two designs of the same grid identical, as CheckSameTables needs.
        // One generator serves all groups in turn, so each continues the random sequence instead
        // of repeating the first group's order.
        std::mt19937 random(20240601);
        for (int g = 0; g < kGroupCount; ++g) {
            TGroupBlock& block = (*Groups)[g];
            for (int k = 0; k < cells; ++k) {
                // Numbers start at 1 because 0 marks an empty cell.
                block.Cells[k] = uint16_t(k + 1);
                block.Shade[k] = uint8_t(k % 128);
            }
            std::shuffle(block.Cells, block.Cells + cells, random);
        }
    }
};

// The straightforward way: for each group and each point j, the lowest cell k holding j + 1.
void ScanOutputTables(TDesignHeader& header, TDesignGroups& groups)
{
    header.MaxPoint = 0;
    header.GroupCount = 0;
    const int width = header.Width;
    while (header.GroupCount < kGroupCount) {
        TGroupBlock& block = groups[header.GroupCount];
        // The first group without a number ends the count, even if later ones are filled: with
        // groups 0, 1 and 3 in use, GroupCount becomes 2.
        bool empty = true;
        for (int k = 0; k < kMaxCells && empty; ++k)
            empty = block.Cells[k] == 0;
        if (empty)
            break;
        // Groups stand side by side with Space columns between them: at width 45 and Space 2,
        // group 1 starts at column 47 and group 3 at 141.
        const uint16_t groupOffset = uint16_t((width + header.Space) * header.GroupCount);
        for (int j = 0; j < kMaxCells; ++j) {
            // A number that no cell holds keeps 0, 0.
            block.OutX[j] = 0;
            block.OutY[j] = 0;
            for (int k = 0; k < kMaxCells; ++k) {
                if (block.Cells[k] == j + 1) {
                    // Example at width 45 and Space 2: cell 100 of group 1 holds number 7, so
                    // OutX[6] is 100 % 45 + 47 = 57 and OutY[6] is 100 / 45 = 2.
                    block.OutX[j] = uint16_t(uint16_t(k % width) + groupOffset);
                    block.OutY[j] = uint16_t(k / width);
                    // MaxPoint is the highest index j over all groups, one less than the point
                    // number: a full 45 x 45 grid gives 2024.
                    if (j > header.MaxPoint)
                        header.MaxPoint = j;
                    // Stopping at the first match makes the lowest cell win when a number occurs
                    // twice.
                    break;
                }
            }
        }
        ++header.GroupCount;
    }
}

// Both ways must give the same tables; a benchmark of a wrong result is worth nothing.
void CheckSameTables(const TGrid& grid)
{
    TFullDesign fast(grid), scan(grid);
    ComputeOutputTables(fast.Header, *fast.Groups);
    ScanOutputTables(scan.Header, *scan.Groups);
    // Compares every byte of header and groups, so a change outside the output tables would show
    // as well.
    if (std::memcmp(&fast.Header, &scan.Header, sizeof fast.Header) != 0 ||
        std::memcmp(fast.Groups->data(), scan.Groups->data(), sizeof(TDesignGroups)) != 0) {
        std::fprintf(stderr, "bench_designfile: the output tables differ from the scan for %s\n",
                     GridLabel(grid).c_str());
        std::abort();
    }
    // Two equal results could both be empty. This makes sure that all 16 groups were counted and
    // the last number was reached.
    if (fast.Header.GroupCount != kGroupCount ||
        fast.Header.MaxPoint != grid.Width * grid.Height - 1) {
        std::fprintf(stderr, "bench_designfile: unexpected GroupCount %d or MaxPoint %d for %s\n",
                     fast.Header.GroupCount, fast.Header.MaxPoint, GridLabel(grid).c_str());
        std::abort();
    }
}

void BM_OutputTables(benchmark::State& state)
{
    const TGrid grid = kGrids[state.range(0)];
    TFullDesign design(grid);
    for (auto _ : state) {
        ComputeOutputTables(design.Header, *design.Groups);
        benchmark::DoNotOptimize(design.Groups->data());
        // Makes the compiler treat the tables as read, so it cannot drop the writes of an
        // iteration that the next one overwrites.
        benchmark::ClobberMemory();
    }
    state.SetLabel(GridLabel(grid));
}

void BM_OutputTablesScan(benchmark::State& state)
{
    const TGrid grid = kGrids[state.range(0)];
    TFullDesign design(grid);
    for (auto _ : state) {
        ScanOutputTables(design.Header, *design.Groups);
        benchmark::DoNotOptimize(design.Groups->data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(GridLabel(grid));
}

QTemporaryDir& TempDir()
{
    // The folder and its files are removed when the static object is destroyed at normal exit;
    // std::abort skips that and leaves them behind.
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_designfile: no temporary folder\n");
        std::abort();
    }
    return dir;
}

void Require(const QString& error)
{
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_designfile: %s\n", qPrintable(error));
        std::abort();
    }
}

// A folder in memory (tmpfs), where the save's flush to disk costs nothing; null when there is
// none.
QTemporaryDir* MemoryDir()
{
    static QTemporaryDir dir(QStringLiteral("/dev/shm/bench_designfile-XXXXXX"));
    return dir.isValid() ? &dir : nullptr;
}

// The whole save: output tables and the write of the 229472 bytes, replacing the file. Argument
// 1 says where: 0 the temporary folder (on disk), 1 a folder in memory.
void BM_SaveDesignFile(benchmark::State& state)
{
    const TGrid grid = kGrids[state.range(0)];
    TFullDesign design(grid);
    const bool inMemory = state.range(1) != 0;
    if (inMemory && !MemoryDir()) {
        // The benchmark is reported as skipped, and the return keeps the loop from running without
        // a folder.
        state.SkipWithError("no folder in memory (/dev/shm)");
        return;
    }
    const QString fileName =
        (inMemory ? *MemoryDir() : TempDir()).filePath(QStringLiteral("save.wzd"));
    // Every iteration writes the same name, so from the second one on an existing file is
    // replaced.
    for (auto _ : state)
        Require(SaveDesignFile(fileName, design.Header, *design.Groups));
    if (QFile(fileName).size() != kCurrentFileSize) {
        std::fprintf(stderr, "bench_designfile: the saved file has the wrong size\n");
        std::abort();
    }
    state.SetLabel(GridLabel(grid) + (inMemory ? " to tmpfs" : " to disk"));
}

void BM_LoadCurrent(benchmark::State& state)
{
    const QString fileName = TempDir().filePath(QStringLiteral("current.wzd"));
    {
        // The inner block frees this design before the loading starts.
        TFullDesign design(kGrids[0]);
        Require(SaveDesignFile(fileName, design.Header, *design.Groups));
    }
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    for (auto _ : state) {
        Require(LoadDesignFile(fileName, header, *groups));
        benchmark::DoNotOptimize(groups->data());
    }
    state.SetLabel("45x45");
}

// A legacy file: header with Version 100, then per group 2048 cells of 32 bits and the levels.
void WriteLegacyFile(const QString& fileName)
{
    const TFullDesign design(kGrids[0]);
    // The code below writes through a plain pointer, so the size must cover the header and 16
    // blocks of 10240 bytes. Bytes not written, such as 16 to 19 of the header, stay zero.
    QByteArray data(kLegacyFileSize, '\0');
    char* p = data.data();
    qToLittleEndian<qint32>(100, p);
    qToLittleEndian<qint32>(design.Header.Width, p + 4);
    qToLittleEndian<qint32>(design.Header.Height, p + 8);
    qToLittleEndian<qint32>(design.Header.Space, p + 12);
    qToLittleEndian<qint32>(design.Header.Step, p + 20);
    p += sizeof(TDesignHeader);
    for (const TGroupBlock& block : *design.Groups) {
        for (int k = 0; k < kMaxCells; ++k)
            qToLittleEndian<quint32>(block.Cells[k], p + 4 * k);
        std::memcpy(p + 4 * kMaxCells, block.Shade, sizeof block.Shade);
        // 4 x 2048 = 8192 bytes of cells leave 2048 for the levels, 10240 in all.
        p += 10240;
    }
    // The file is closed, and its buffer written out, when this object goes at the end of the
    // function, before the caller loads it.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "bench_designfile: cannot write %s\n", qPrintable(fileName));
        std::abort();
    }
}

void BM_LoadLegacy(benchmark::State& state)
{
    const QString fileName = TempDir().filePath(QStringLiteral("legacy.wzd"));
    WriteLegacyFile(fileName);
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    // Starts at the other value, so the check after the loop passes only if the loader itself
    // reported Legacy.
    TDesignLayout layout = TDesignLayout::Current;
    for (auto _ : state) {
        Require(LoadDesignFile(fileName, header, *groups, &layout));
        benchmark::DoNotOptimize(groups->data());
    }
    if (layout != TDesignLayout::Legacy) {
        std::fprintf(stderr, "bench_designfile: the legacy file was not read as legacy\n");
        std::abort();
    }
    state.SetLabel("45x45");
}

} // namespace

// The argument is an index into kGrids; a further grid needs a wider range here and below.
BENCHMARK(BM_OutputTables)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputTablesScan)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
// Four runs: each of the two grids, on disk and in memory.
BENCHMARK(BM_SaveDesignFile)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCurrent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLegacy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Runs before the command line is read, so the check takes place whatever benchmarks are
    // selected.
    for (const TGrid& grid : kGrids)
        CheckSameTables(grid);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
