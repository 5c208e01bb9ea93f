// Renumbering: insert and delete in a full chain and their undo, a fill of 2048 cells.
#include "design/Renumber.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>

namespace {

constexpr int kWidth = 64, kHeight = 32; // 2048 cells

// A chain of points 1..count over the cells in a shuffled order.
std::unique_ptr<TGroupBlock> Chain(int count)
{
    auto block = std::make_unique<TGroupBlock>();
    std::memset(block.get(), 0, sizeof(TGroupBlock));
    std::vector<int> cells(kWidth * kHeight);
    for (int i = 0; i < int(cells.size()); ++i)
        cells[i] = i;
    std::shuffle(cells.begin(), cells.end(), std::mt19937(12));
    for (int p = 1; p <= count; ++p)
        block->Cells[cells[p - 1]] = uint16_t(p);
    return block;
}

// Insert before point 2 of a 2047-point chain (a 2048-point chain has no room): 2046 cells move.
void BM_InsertBefore(benchmark::State& state)
{
    auto block = Chain(kMaxCells - 1);
    for (auto _ : state) {
        TRenumberResult result = PlanInsertBefore(*block, kWidth, kHeight, 2);
        ApplyChanges(*block, result.Changes);
        state.PauseTiming();
        RevertChanges(*block, result.Changes);
        state.ResumeTiming();
    }
}

void BM_InsertBeforeUndo(benchmark::State& state)
{
    auto block = Chain(kMaxCells - 1);
    const TRenumberResult result = PlanInsertBefore(*block, kWidth, kHeight, 2);
    for (auto _ : state) {
        state.PauseTiming();
        ApplyChanges(*block, result.Changes);
        state.ResumeTiming();
        RevertChanges(*block, result.Changes);
        benchmark::DoNotOptimize(block->Cells);
    }
}

// Delete point 2 of the full 2048-point chain: 2047 cells change.
void BM_DeletePoint(benchmark::State& state)
{
    auto block = Chain(kMaxCells);
    for (auto _ : state) {
        TRenumberResult result = PlanDeletePoint(*block, kWidth, kHeight, 2);
        ApplyChanges(*block, result.Changes);
        state.PauseTiming();
        RevertChanges(*block, result.Changes);
        state.ResumeTiming();
    }
}

void BM_DeletePointUndo(benchmark::State& state)
{
    auto block = Chain(kMaxCells);
    const TRenumberResult result = PlanDeletePoint(*block, kWidth, kHeight, 2);
    for (auto _ : state) {
        state.PauseTiming();
        ApplyChanges(*block, result.Changes);
        state.ResumeTiming();
        RevertChanges(*block, result.Changes);
        benchmark::DoNotOptimize(block->Cells);
    }
}

// Fill the whole empty 64 x 32 grid in snake order from the bottom right: 2048 cells.
void BM_Fill2048(benchmark::State& state)
{
    auto block = Chain(0);
    TFillRequest request;
    request.Column1 = kWidth - 1;
    request.Row1 = kHeight - 1;
    request.Snake = true;
    request.Corner = TFillCorner::BottomRight;
    for (auto _ : state) {
        TRenumberResult result = PlanFill(*block, kWidth, kHeight, request);
        if (result.Changes.size() != kMaxCells)
            state.SkipWithError("the fill did not number every cell");
        ApplyChanges(*block, result.Changes);
        state.PauseTiming();
        RevertChanges(*block, result.Changes);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_InsertBefore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertBeforeUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeletePoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeletePointUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill2048)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
