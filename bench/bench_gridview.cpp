// Grid view: a full redraw and a redraw of the cells for the largest bitmaps.
#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/WiringOverlay.h"

#include <QApplication>
#include <array>
#include <QUndoStack>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

struct TGrid {
    int Width, Height, Step;
};

const TGrid kGrids[] = {{45, 45, 16}, {512, 4, 16}, {4, 512, 2}, {64, 32, 16}, {64, 32, 64}};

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

// A full 64 x 32 group at the view's largest zoom with everything the view can show: a picture
// under the grid and the other groups faintly where the group is empty. The layer under the
// grid (the picture at its opacity, and the lines) is made once per zoom, opacity or picture
// (BM_PictureLayer); a full redraw starts from a copy of it.
struct TWholeLook {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = std::make_unique<TDesignGroups>();
    QImage Scaled;
    std::array<int8_t, kMaxCells> Faint;

    TWholeLook()
    {
        Header.Width = 64;
        Header.Height = 32;
        for (TGroupBlock& block : *Groups)
            std::memset(&block, 0, sizeof block);
        Fill((*Groups)[0], Header);
        for (int i = 0; i < kMaxCells; i += 3)
            (*Groups)[1 + i % 5].Cells[i] = uint16_t(i / 3 + 1);
        QImage photo(1600, 800, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x)
                line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
        }
        Scaled = ScaledGridPicture(photo, 64, 32, kMaxViewStep);
        Faint = FaintGroupCells(Header, *Groups, 0);
    }
};

void BM_PictureLayer(benchmark::State& state)
{
    const TWholeLook w;
    QImage under;
    DrawGridBackground(under, 64, 32, kMaxViewStep, &w.Scaled, 0.6);
    for (auto _ : state) {
        DrawGridBackground(under, 64, 32, kMaxViewStep, &w.Scaled, 0.6);
        benchmark::DoNotOptimize(under.constBits());
    }
    state.SetLabel("64x32 at 64, picture at 60 %");
}

void BM_FullRedrawPictureAndFaintGroups(benchmark::State& state)
{
    const TWholeLook w;
    QImage under;
    DrawGridBackground(under, 64, 32, kMaxViewStep, &w.Scaled, 0.6);
    TGridLook look;
    look.Under = &under;
    look.Faint = w.Faint.data();
    QImage image;
    CopyGridLayer(image, under);
    for (auto _ : state) {
        CopyGridLayer(image, under);
        DrawGridCells(image, (*w.Groups)[0], w.Header, kMaxViewStep, 7, look);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("64x32 at 64, picture, faint groups");
}

// The other groups' cells, found again at every change of group or design.
void BM_FaintGroupCells(benchmark::State& state)
{
    const TWholeLook w;
    for (auto _ : state) {
        const auto cells = FaintGroupCells(w.Header, *w.Groups, 0);
        benchmark::DoNotOptimize(cells.data());
    }
}

// Scaling a picture to the view of a 64 x 32 grid at 64: done once per zoom.
void BM_ScalePicture(benchmark::State& state)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(qRgb(90, 120, 150));
    for (auto _ : state) {
        const QImage scaled = ScaledGridPicture(photo, 64, 32, kMaxViewStep);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.SetLabel("4000x3000 to 4096x2048");
}

// A click on a full 64 x 32 group at magnification 16, from the document's command to the
// repainted cells: the clicked number moves between two cells (both change) each time.
void BM_ClickRepaint(benchmark::State& state)
{
    TDesignDocument doc;
    doc.SetGridSize(64, 32);
    std::vector<std::pair<int, int>> values;
    for (int k = 0; k < kMaxCells; ++k)
        values.emplace_back(k, k + 1);
    doc.EditCells(0, TCellField::Cells, values, 1, 1, QStringLiteral("fill"));
    const int step = 16;
    QImage image;
    DrawGridBackground(image, 64, 32, step);
    TGridRepaint repaint;
    QObject::connect(&doc, &TDesignDocument::CellsChanged, &doc,
                     [&repaint](int, const QList<int>& cells) {
                         repaint.CellsChanged(cells.constData(), size_t(cells.size()));
                     });
    const int point = 700;
    repaint.Redraw(image, doc.Group(0), doc.Header(), step, point);
    int painted = 0;
    int cell = 1500;
    for (auto _ : state) {
        doc.AssignPoint(0, cell, point, point);
        painted = repaint.Redraw(image, doc.Group(0), doc.Header(), step, point);
        cell = cell == 1500 ? 699 : 1500;
        if (doc.UndoStack()->count() > 10000) {
            state.PauseTiming();
            doc.UndoStack()->clear();
            state.ResumeTiming();
        }
    }
    // The reference: every cell drawn afresh.
    QImage full;
    DrawGridBackground(full, 64, 32, step);
    DrawGridCells(full, doc.Group(0), doc.Header(), step, point);
    if (full != image)
        state.SkipWithError("the repainted view differs from a full redraw");
    state.SetLabel("64x32 at 16, " + std::to_string(painted) + " cells painted");
}

} // namespace

BENCHMARK(BM_ClickRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedraw)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
// A click with the wiring overlay on, a full 64 x 32 group at 64 pixels a cell: the clicked cell
// is drawn again and the control makes what it shows (the bitmap with the overlay) once more.
// 0: the control's own buffer, kept from paint to paint; 1: a new copy of the bitmap each time.
void BM_OverlayAfterClick(benchmark::State& state)
{
    const TWholeLook w;
    TImageView view;
    DrawGridBackground(view.Picture, 64, 32, kMaxViewStep);
    DrawGridCells(view.Picture, (*w.Groups)[0], w.Header, kMaxViewStep, 7);
    auto overlay = [&w](QImage& image) {
        DrawWiringOverlay(image, w.Header, *w.Groups, kMaxViewStep, TWiringScope::Group, 0, 7);
    };
    view.SetOverlay(overlay);
    QImage fresh;
    int cell = 0;
    for (auto _ : state) {
        DrawGridCellList(view.Picture, (*w.Groups)[0], w.Header, kMaxViewStep, 7, {cell});
        cell = (cell + 97) % kMaxCells;
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(view.Shown().constBits());
        } else {
            fresh = view.Picture.copy();
            overlay(fresh);
            benchmark::DoNotOptimize(fresh.constBits());
        }
    }
    state.SetLabel(state.range(0) == 0 ? "64x32 at 64, one buffer" : "64x32 at 64, a new copy");
}

BENCHMARK(BM_OverlayAfterClick)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellsRedraw)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedrawPictureAndFaintGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaintGroupCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScalePicture)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
