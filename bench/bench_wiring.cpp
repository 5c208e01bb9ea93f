// Wiring views: the overlay of 16 full groups over the grid view, and the diagram's PDF and PNG.
#include "design/GridView.h"
#include "design/WiringDiagram.h"
#include "files/DiagramFile.h"
#include "design/WiringOverlay.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 64, kHeight = 32, kStep = 16;

// 16 full groups of 2048 points on a 64 x 32 grid: each a chain through every cell, going
// along rows or columns in turns, and starting at another corner.
struct TFullDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = std::make_unique<TDesignGroups>();

    TFullDesign()
    {
        Header.Width = kWidth;
        Header.Height = kHeight;
        ClearDesign(*Groups);
        for (int g = 0; g < kGroupCount; ++g) {
            std::vector<int> order;
            const bool byColumns = g % 2 == 1;
            const int outer = byColumns ? kWidth : kHeight, inner = byColumns ? kHeight : kWidth;
            for (int i = 0; i < outer; ++i) {
                for (int j = 0; j < inner; ++j) {
                    const int k = i % 2 ? inner - 1 - j : j; // snake
                    const int c = byColumns ? i : k, r = byColumns ? k : i;
                    order.push_back(c + r * kWidth);
                }
            }
            if (g & 2)
                std::reverse(order.begin(), order.end());
            if (g & 4) { // a few long jumps across the grid too
                std::mt19937 random(g);
                for (int n = 0; n < 8; ++n)
                    std::swap(order[random() % order.size()], order[random() % order.size()]);
            }
            for (size_t p = 0; p < order.size(); ++p)
                (*Groups)[g].Cells[order[p]] = uint16_t(p + 1);
        }
    }
};

void BM_WiringOverlay(benchmark::State& state)
{
    const TFullDesign design;
    const auto scope = state.range(0) ? TWiringScope::AllGroups : TWiringScope::Group;
    QImage grid;
    DrawGridBackground(grid, kWidth, kHeight, kStep);
    DrawGridCells(grid, (*design.Groups)[0], design.Header, kStep, 1);
    for (auto _ : state) {
        // As the window does: the grid view's image, copied, with the overlay over it.
        QImage image = grid.copy();
        DrawWiringOverlay(image, design.Header, *design.Groups, kStep, scope, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(state.range(0) ? "16 groups" : "1 group") +
                   ", 2048 points each, numbers of group 1, 64x32 at 16");
}

void BM_DiagramFile(benchmark::State& state, const char* name)
{
    const TFullDesign design;
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(name));
    TDiagramOptions options;
    options.FileName = QStringLiteral("full.wzd");
    options.Date = QDate(2026, 1, 1);
    for (auto _ : state) {
        const QString error = WriteDiagram(file, design.Header, *design.Groups, options);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    state.SetLabel(QStringLiteral("%1: 16 groups of 2048 points, 64x32, A4")
                       .arg(QString::fromLatin1(name))
                       .toStdString());
}

void BM_DiagramPdf(benchmark::State& state)
{
    BM_DiagramFile(state, "diagram.pdf"); // 16 pages
}
void BM_DiagramPng(benchmark::State& state)
{
    BM_DiagramFile(state, "diagram.png"); // every group on one page
}

} // namespace

BENCHMARK(BM_WiringOverlay)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagramPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagramPng)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
