// The selection over the grid view: a selection of the worst shape (a checkerboard of 2048 cells,
// every cell its own outline) at 64 pixels a cell, from its change to the frames the view draws,
// and the paint of a window-sized part of the view with it.
#include "app/DemoGridView.h"
#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/WiringSession.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

struct TBench {
    TDesignDocument Document;
    TWiringSession Session{Document};
    TImageView View;
    TDemoGridView Grid{View, nullptr, Session, {}};
    TCellSelection Board{64, 32}, Other{64, 32};

    TBench()
    {
        Document.SetGridSize(64, 32);
        Session.SetStep(64);
        DrawGridBackground(View.Picture, 64, 32, 64);
        View.resize(View.Picture.size());
        for (int r = 0; r < 32; ++r) {
            for (int c = 0; c < 64; ++c)
                ((c + r) % 2 ? Board : Other).Add(c, r);
        }
    }
};

void BM_CheckerboardSelectionChangedAt64px(benchmark::State& state)
{
    TBench bench;
    bool board = false;
    for (auto _ : state) {
        bench.Session.SetSelectedCells((board = !board) ? bench.Board : bench.Other);
        benchmark::DoNotOptimize(bench.View.SelectionOutline.constData());
    }
    if (bench.View.SelectionOutline.size() != 4 * 1024)
        state.SkipWithError("not every cell outlined");
}

void BM_CheckerboardSelectionPaintedAt64px(benchmark::State& state)
{
    TBench bench;
    bench.Session.SetSelectedCells(bench.Board);
    QImage target(800, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        bench.View.render(&target, QPoint(), QRegion(1000, 500, 800, 600));
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(BM_CheckerboardSelectionChangedAt64px)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckerboardSelectionPaintedAt64px)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
