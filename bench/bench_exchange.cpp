// Export and import of a full design in every format: all 16 groups, each a snake of 128 LEDs,
// together covering the whole 64 x 32 grid (2048 cells); and the formats that take overlapping
// groups with every group holding all 2048 cells.
#include "exchange/Exchange.h"
#include "exchange/ExchangeImport.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct TDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = std::make_unique<TDesignGroups>();
};

// overlapping: every group numbers every cell, else each group its own 4 x 16 block of rows.
TDesign FullDesign(bool overlapping)
{
    TDesign d;
    d.Header.Width = 64;
    d.Header.Height = 32;
    ClearDesign(*d.Groups);
    for (int g = 0; g < kGroupCount; ++g) {
        const int points = overlapping ? kMaxCells : 128;
        for (int p = 0; p < points; ++p) {
            int column, row;
            if (overlapping) {
                row = p / 64;
                column = row % 2 ? 63 - p % 64 : p % 64;
            } else {
                row = (g / 4) * 8 + p / 16;
                column = (g % 4) * 16 + (row % 2 ? 15 - p % 16 : p % 16);
            }
            (*d.Groups)[g].Cells[column + row * 64] = uint16_t(p + 1);
        }
    }
    return d;
}

QByteArray Written(const TExchangeFormat& format, const TDesign& d)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!format.Write(d.Header, *d.Groups, {}, buffer).isEmpty())
        return {};
    return buffer.data();
}

void BM_Export(benchmark::State& state, const char* name, bool overlapping)
{
    const TExchangeFormat& format = *FindExchangeFormat(QString::fromLatin1(name));
    const TDesign d = FullDesign(overlapping);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = Written(format, d);
        if (out.isEmpty()) {
            state.SkipWithError("the export was refused");
            return;
        }
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["bytes"] = double(bytes);
}

void BM_Import(benchmark::State& state, const char* name, bool overlapping)
{
    const TExchangeFormat& format = *FindExchangeFormat(QString::fromLatin1(name));
    QByteArray bytes;
    if (format.CanWrite()) {
        bytes = Written(format, FullDesign(overlapping));
    } else {
        // x,y: one group of 2048 LEDs, the whole grid as a snake.
        bytes = "x,y\n";
        for (int p = 0; p < kMaxCells; ++p) {
            const int row = p / 64;
            bytes += QByteArray::number(row % 2 ? 63 - p % 64 : p % 64) + ',' +
                     QByteArray::number(row) + '\n';
        }
    }
    int points = 0;
    for (auto _ : state) {
        TExchangeWiring wiring;
        TExchangeFindings findings;
        format.Read(bytes, wiring, findings);
        TImportPlan plan;
        PlanImport(wiring, nullptr, -1, plan, findings);
        if (!findings.Ok()) {
            state.SkipWithError("the import was refused");
            return;
        }
        points = plan.Points;
        benchmark::DoNotOptimize(plan.Groups.data());
    }
    state.counters["points"] = points;
    state.counters["bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_Export, ledmap, "ledmap", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, xmodel, "xmodel", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, fpp_model, "fpp-model", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, patch_csv, "patch-csv", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, tables_csv, "tables-csv", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, tables_json, "tables-json", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, patch_csv_16x2048, "patch-csv", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, tables_json_16x2048, "tables-json", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, ledmap, "ledmap", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, xmodel, "xmodel", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, patch_csv, "patch-csv", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, patch_csv_16x2048, "patch-csv", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, xy_csv_2048, "xy-csv", false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
