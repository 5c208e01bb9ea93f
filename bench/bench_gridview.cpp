// Grid view: a full redraw and a redraw of the cells for the largest bitmaps.
#include "design/GridView.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

struct TGrid {
    int Width, Height, Step;
};

const TGrid kGrids[] = {{45, 45, 16}, {512, 4, 16}, {4, 512, 2}, {64, 32, 16}};

void Fill(TGroupBlock& block, const TDesignHeader& header)
{
    std::memset(&block, 0, sizeof block);
    // A mix of numbered and empty cells with levels.
    for (int i = 0; i < header.Width * header.Height; ++i) {
        block.Cells[i] = i % 3 ? uint16_t(i + 1) : 0;
        block.Shade[i] = uint8_t(i % 128);
    }
}

void Redraw(benchmark::State& state, bool full)
{
    const TGrid grid = kGrids[state.range(0)];
    TDesignHeader header{};
    header.Width = grid.Width;
    header.Height = grid.Height;
    auto block = std::make_unique<TGroupBlock>();
    Fill(*block, header);
    QImage image;
    DrawGridBackground(image, grid.Width, grid.Height, grid.Step);
    for (auto _ : state) {
        if (full)
            DrawGridBackground(image, grid.Width, grid.Height, grid.Step);
        DrawGridCells(image, *block, header, grid.Step, 7);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::to_string(grid.Width) + "x" + std::to_string(grid.Height) + " at " +
                   std::to_string(grid.Step));
}

void BM_FullRedraw(benchmark::State& state)
{
    Redraw(state, true);
}
void BM_CellsRedraw(benchmark::State& state)
{
    Redraw(state, false);
}

} // namespace

BENCHMARK(BM_FullRedraw)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellsRedraw)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
