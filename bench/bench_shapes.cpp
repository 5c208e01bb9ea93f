// Shapes on the document: a rotation, a move to another group and a fill of 2048 cells, each
// timed together with its undo (one command and its undo on the document's history).
#include "design/DesignDocument.h"
#include "design/ShapeCommands.h"

#include <QUndoStack>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 32; // 2048 cells

// A document whose group 1 holds points 1..2048 over the 64 x 32 cells in a shuffled order.
void FullChain(TDesignDocument& doc)
{
    doc.SetGridSize(kWidth, kHeight);
    std::vector<int> cells(kMaxCells);
    std::iota(cells.begin(), cells.end(), 0);
    std::shuffle(cells.begin(), cells.end(), std::mt19937(12));
    std::vector<std::pair<int, int>> values;
    for (int p = 1; p <= kMaxCells; ++p)
        values.emplace_back(cells[p - 1], p);
    doc.EditCells(0, TCellField::Cells, values, 1, 1, QStringLiteral("chain"));
    doc.UndoStack()->clear();
}

TCellSelection WholeGrid()
{
    TCellSelection selection(kWidth, kHeight);
    selection.AddRect(0, 0, kWidth - 1, kHeight - 1);
    return selection;
}

using TOperation = TShapeResult (*)(TDesignDocument&, const TCellSelection&);

TShapeResult Rotate180(TDesignDocument& doc, const TCellSelection& selection)
{
    return TransformSelection(doc, 0, selection, {TShapeKind::Rotate180, 0, 0, 0}, 1);
}
TShapeResult ToGroup2(TDesignDocument& doc, const TCellSelection& selection)
{
    return TransformSelection(doc, 0, selection, {TShapeKind::ToGroup, 0, 0, 1}, 1);
}
// Every cell numbered afresh, a snake in columns from the bottom right.
TShapeResult FillSnake(TDesignDocument& doc, const TCellSelection& selection)
{
    TFillRequest request;
    request.Order = TFillOrder::Columns;
    request.Snake = true;
    request.Corner = TFillCorner::BottomRight;
    request.Replace = true;
    return FillSelection(doc, 0, selection, request, 1);
}

// The operation and its undo, both timed.
void Run(benchmark::State& state, TOperation operation)
{
    TDesignDocument doc;
    FullChain(doc);
    const TCellSelection selection = WholeGrid();
    QUndoStack* stack = doc.UndoStack();
    for (auto _ : state) {
        const TShapeResult result = operation(doc, selection);
        if (!result.Ok() || result.Points != kMaxCells || stack->count() != 1) {
            state.SkipWithError("the operation did not move the cells it should");
            break;
        }
        stack->undo();
        state.PauseTiming();
        stack->clear();
        state.ResumeTiming();
    }
}

void BM_Rotate2048WithUndo(benchmark::State& state)
{
    Run(state, Rotate180);
}
void BM_ToGroup2048WithUndo(benchmark::State& state)
{
    Run(state, ToGroup2);
}
void BM_FillOutline2048WithUndo(benchmark::State& state)
{
    Run(state, FillSnake);
}

} // namespace

BENCHMARK(BM_Rotate2048WithUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToGroup2048WithUndo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillOutline2048WithUndo)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
