// Renumbering on the document: insert and delete in a full chain and their undo, a fill of 2048
// cells. Each operation is one command on the document's history.
#include "design/DesignDocument.h"
#include "design/RenumberCommands.h"

#include <QUndoStack>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 32; // 2048 cells

// A document whose group 1 holds points 1..count over the 64 x 32 cells in a shuffled order.
void Chain(TDesignDocument& doc, int count)
{
    doc.SetGridSize(kWidth, kHeight);
    std::vector<int> cells(kMaxCells);
    std::iota(cells.begin(), cells.end(), 0);
    std::shuffle(cells.begin(), cells.end(), std::mt19937(12));
    std::vector<std::pair<int, int>> values;
    for (int p = 1; p <= count; ++p)
        values.emplace_back(cells[p - 1], p);
    if (!values.empty())
        doc.EditCells(0, TCellField::Cells, values, 1, 1, QStringLiteral("chain"));
    doc.UndoStack()->clear();
}

using TOperation = TRenumberResult (*)(TDesignDocument&);

TRenumberResult InsertBefore2(TDesignDocument& doc)
{
    return InsertPointBefore(doc, 0, 2, 2);
}
TRenumberResult Delete2(TDesignDocument& doc)
{
    return DeletePoint(doc, 0, 2, 2);
}
TRenumberResult FillAll(TDesignDocument& doc)
{
    TFillRequest request;
    request.Column1 = kWidth - 1;
    request.Row1 = kHeight - 1;
    request.Snake = true;
    request.Corner = TFillCorner::BottomRight;
    return FillRectangle(doc, 0, request, 1);
}

// The operation timed; its undo outside the timed part.
void Run(benchmark::State& state, int points, TOperation operation, size_t changed)
{
    TDesignDocument doc;
    Chain(doc, points);
    QUndoStack* stack = doc.UndoStack();
    for (auto _ : state) {
        const TRenumberResult result = operation(doc);
        state.PauseTiming();
        if (result.Changes.size() != changed || stack->count() != 1) {
            state.SkipWithError("the operation did not change the cells it should");
            break;
        }
        stack->undo();
        state.ResumeTiming();
    }
}

// The undo timed; the operation (its redo) outside the timed part.
void RunUndo(benchmark::State& state, int points, TOperation operation)
{
    TDesignDocument doc;
    Chain(doc, points);
    QUndoStack* stack = doc.UndoStack();
    if (!operation(doc).Ok()) {
        state.SkipWithError("the operation was refused");
        return;
    }
    for (auto _ : state) {
        stack->undo();
        state.PauseTiming();
        stack->redo();
        state.ResumeTiming();
    }
}

// Insert before point 2 of a 2047-point chain (a 2048-point chain has no room): 2046 cells move.
void BM_InsertBefore(benchmark::State& state)
{
    Run(state, kMaxCells - 1, InsertBefore2, kMaxCells - 2);
}
void BM_InsertBeforeUndo(benchmark::State& state)
{
    RunUndo(state, kMaxCells - 1, InsertBefore2);
}
// Delete point 2 of the full 2048-point chain: 2047 cells change.
void BM_DeletePoint(benchmark::State& state)
{
    Run(state, kMaxCells, Delete2, kMaxCells - 1);
}
void BM_DeletePointUndo(benchmark::State& state)
{
    RunUndo(state, kMaxCells, Delete2);
}
// The whole empty 64 x 32 grid filled in snake order from the bottom right: 2048 cells.
void BM_Fill2048(benchmark::State& state)
{
    Run(state, 0, FillAll, kMaxCells);
}
void BM_Fill2048Undo(benchmark::State& state)
{
    RunUndo(state, 0, FillAll);
}

} // namespace

BENCHMARK(BM_InsertBefore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertBeforeUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeletePoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeletePointUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill2048Undo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
