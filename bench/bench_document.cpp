// The design document: undo and redo of a click, the memory a long session's history holds (and
// its bound under whole-chain steps), and the chain findings of a full design.
#include "design/Chains.h"
#include "design/DesignDocument.h"

#include <QGuiApplication>
#include <QUndoStack>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32; // 2048 cells

// Numbers 1 to 2048 in a shuffled order over the cells.
std::vector<int> ShuffledPoints(unsigned seed)
{
    std::vector<int> points(kMaxCells);
    std::iota(points.begin(), points.end(), 1);
    std::shuffle(points.begin(), points.end(), std::mt19937(seed));
    return points;
}

// A document on a 64 x 32 grid whose group 1 is full.
void FillGroup(TDesignDocument& doc)
{
    doc.SetGridSize(kWidth, kHeight);
    const std::vector<int> points = ShuffledPoints(1);
    std::vector<std::pair<int, int>> values;
    for (int k = 0; k < kMaxCells; ++k)
        values.emplace_back(k, points[k]);
    doc.EditCells(0, TCellField::Cells, values, 1, 1, QStringLiteral("fill"));
    doc.UndoStack()->clear();
}

// One click that moves a number (two cells change), undone and redone: the time is per pair.
void BM_UndoRedoClick(benchmark::State& state)
{
    TDesignDocument doc;
    FillGroup(doc);
    const int moved = doc.CellValue(0, 100);
    doc.AssignPoint(0, 2000, moved, moved);
    QUndoStack* stack = doc.UndoStack();
    for (auto _ : state) {
        stack->undo();
        stack->redo();
    }
    if (doc.CellValue(0, 2000) != moved || doc.CellValue(0, 100) != 0) {
        state.SkipWithError("the click's result is not restored");
        return;
    }
    state.SetLabel("undo + redo, 64x32 group full");
}

// 10,000 clicks on one group (assignments and advances in turn, every assignment moving a number
// from another cell): the heap the history holds, from glibc's count of allocated bytes.
void BM_HistoryMemory(benchmark::State& state)
{
    constexpr int kClicks = 10000;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<TDesignDocument>();
        FillGroup(*doc);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        std::mt19937 random(2);
        int point = 1;
        for (int i = 0; i < kClicks; ++i) {
            if (i % 2 == 0) {
                const int cell = int(random() % kMaxCells);
                if (doc->CellValue(0, cell) == point)
                    doc->ClearCell(0, cell, point);
                else
                    doc->AssignPoint(0, cell, point, point);
            } else {
                const int next = point % kMaxCells + 1;
                doc->AdvancePoint(0, point, next);
                point = next;
            }
        }
        state.PauseTiming();
        if (doc->UndoStack()->count() != kClicks) {
            state.SkipWithError("not every click became a command");
            return;
        }
        held = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["held_MiB"] = held;
    state.counters["limit_MiB"] = 10.0 * 1000 * 1000 / (1024.0 * 1024.0);
    state.SetLabel("10000 clicks");
}

// 2,000 whole-chain steps on a full group (every cell renumbered, as a reversal or a shift of the
// whole chain does): the heap the bounded history holds at the end, the steps it kept, and the
// time per step, the copies of a shortened history included.
void BM_HistoryWholeChainSteps(benchmark::State& state)
{
    constexpr int kSteps = 2000;
    double held = 0;
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<TDesignDocument>();
        FillGroup(*doc);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int step = 1; step <= kSteps; ++step) {
            std::vector<std::pair<int, int>> values;
            values.reserve(kMaxCells);
            for (int k = 0; k < kMaxCells; ++k)
                values.emplace_back(k, doc->CellValue(0, k) % kMaxCells + 1);
            doc->EditCells(0, TCellField::Cells, values, 1, 1, QStringLiteral("whole"));
        }
        state.PauseTiming();
        held = double(mallinfo2().uordblks - before) / (1024.0 * 1024.0);
        kept = doc->UndoStack()->count();
        if (doc->HistoryBytes() > doc->HistoryBudget()) {
            state.SkipWithError("the history is over its budget");
            return;
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["held_MiB"] = held;
    state.counters["steps_kept"] = kept;
    state.counters["budget_MiB"] = double(TDesignDocument::kHistoryBudget) / (1024.0 * 1024.0);
    state.counters["limit_MiB"] = 10.0 * 1000 * 1000 / (1024.0 * 1024.0);
    state.counters["s_per_step"] = benchmark::Counter(
        kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("2000 whole-chain steps, 64x32 group full");
}

// Chains and findings of 16 full groups of 2048 cells, each with a few faults.
void BM_DesignFindings(benchmark::State& state)
{
    TDesignHeader header{};
    header.Width = kWidth;
    header.Height = kHeight;
    auto groups = std::make_unique<TDesignGroups>();
    ClearDesign(*groups);
    for (int g = 0; g < kGroupCount; ++g) {
        const std::vector<int> points = ShuffledPoints(unsigned(g + 10));
        for (int k = 0; k < kMaxCells; ++k)
            (*groups)[g].Cells[k] = uint16_t(points[k]);
        (*groups)[g].Cells[g * 7] = (*groups)[g].Cells[g * 7 + 1]; // one number twice, one gone
    }
    size_t findings = 0;
    for (auto _ : state) {
        const TDesignChains chains = DesignChains(header, *groups);
        findings = chains.Findings.size();
        benchmark::DoNotOptimize(chains.Findings.data());
    }
    if (findings != 2 * kGroupCount)
        state.SkipWithError("unexpected findings");
    state.SetLabel("16 groups of 2048 cells");
}

} // namespace

BENCHMARK(BM_UndoRedoClick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryWholeChainSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DesignFindings)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
