#include "app/DemoGridView.h"

#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"

#include <QScrollArea>

TDemoGridView::TDemoGridView(TImageView& view, QScrollArea* scrollBox, TWiringSession& session,
                             THandlers handlers, QObject* parent)
    : TGridViewInterface(parent), FView(view), FScrollBox(scrollBox), FSession(session),
      FHandlers(std::move(handlers))
{
    connect(&view, &TImageView::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                emit CellPressed(button, modifiers, FSession.CellAt(x, y));
            });
    connect(&view, &TImageView::DoubleClicked, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                emit CellDoubleClicked(button, modifiers, FSession.CellAt(x, y));
            });
    connect(&view, &TImageView::MouseMove, this,
            [this](int x, int y) { emit PointerMoved(FSession.CellAt(x, y)); });
    connect(&session, &TWiringSession::StepChanged, this, &TDemoGridView::UpdateFrames);
    TDesignDocument* document = &session.Document();
    connect(document, &TDesignDocument::CellsChanged, this,
            [this](int group, const QList<int>& cells) {
                // Another group's cells show under the current one's when drawn faintly.
                if (group == FDrawnGroup || FFaintShown)
                    FRepaint.CellsChanged(cells.constData(), size_t(cells.size()));
            });
    connect(document, &TDesignDocument::DesignReset, this, [this] { FRepaint.Invalidate(); });
}

void TDemoGridView::Draw(bool full)
{
    const TDesignHeader& header = FSession.Header();
    const int step = FSession.Step();
    if (full) {
        FView.resize(header.Width * step, header.Height * step);
        if (FPicture.isNull()) {
            DrawGridBackground(FView.Picture, header.Width, header.Height, step);
        } else {
            const QSize size(header.Width * step, header.Height * step);
            if (FScaled.size() != size) {
                FScaled = ScaledGridPicture(FPicture, header.Width, header.Height, step);
                FLayerStale = true;
            }
            if (FLayerStale || FLayer.size() != size)
                DrawGridBackground(FLayer, header.Width, header.Height, step, &FScaled, FOpacity);
            FLayerStale = false;
            CopyGridLayer(FView.Picture, FLayer);
        }
        if (FScrollBox)
            FScrollBox->widget()->resize(FView.x() + FView.width(), FView.y() + FView.height());
        UpdateFrames();
        FRepaint.Invalidate();
    } else if (FView.Picture.isNull()) {
        FView.Picture = QImage(FView.size(), QImage::Format_RGB32);
        FView.Picture.fill(Qt::white);
        FRepaint.Invalidate();
    }
    if (FDrawnGroup != FSession.Group() || FDrawnStep != step)
        FRepaint.Invalidate();
    FDrawnGroup = FSession.Group();
    FDrawnStep = step;
    FRepaint.Redraw(FView.Picture, FSession.CurrentBlock(), header, step, FSession.Point(), Look());
    FView.update();
}

TGridLook TDemoGridView::Look()
{
    TGridLook look;
    if (!FPicture.isNull() && FLayer.size() == FView.Picture.size())
        look.Under = &FLayer;
    if (FFaintShown) {
        FFaint = FaintGroupCells(FSession.Header(), FSession.Document().Groups(), FSession.Group());
        look.Faint = FFaint.data();
    }
    return look;
}

void TDemoGridView::SetFaintGroups(bool shown)
{
    FFaintShown = shown;
    FRepaint.Invalidate();
}

void TDemoGridView::SetPicture(const QImage& picture, double opacity)
{
    FPicture = picture;
    FOpacity = opacity;
    FScaled = QImage();
    FLayer = QImage();
    FLayerStale = true;
    FRepaint.Invalidate();
}

int TDemoGridView::GroupDrawnAt(const QPoint& cell) const
{
    const TDesignDocument& document = FSession.Document();
    const int index = document.CellIndex(cell.x(), cell.y());
    if (index < 0)
        return -1;
    if (document.CellValue(FSession.Group(), index) != 0)
        return FSession.Group();
    if (!FFaintShown)
        return -1;
    return FaintGroupCells(FSession.Header(), document.Groups(), FSession.Group())[size_t(index)];
}

void TDemoGridView::SkipRelease(Qt::MouseButton button)
{
    FView.SkipRelease(button);
}

void TDemoGridView::Centre()
{
    if (!FScrollBox)
        return;
    const QSize client = FScrollBox->viewport()->size();
    const int left = client.width() > FView.width() ? (client.width() - FView.width()) / 2 : 4;
    const int top = client.height() > FView.height() ? (client.height() - FView.height()) / 2 : 4;
    FView.move(left, top);
    FScrollBox->widget()->resize(left + FView.width(), top + FView.height());
}

QWidget* TDemoGridView::Widget() const
{
    return &FView;
}

QPoint TDemoGridView::CellCentre(const QPoint& cell) const
{
    const int s = FSession.Step();
    return QPoint(cell.x() * s + s / 2, cell.y() * s + s / 2);
}

QPoint TDemoGridView::CellCorner(const QPoint& cell) const
{
    const int s = FSession.Step();
    return QPoint((cell.x() + 1) * s, (cell.y() + 1) * s);
}

QPoint TDemoGridView::CellUnder(const QPoint& global) const
{
    const QPoint at = FView.mapFromGlobal(global);
    return FSession.CellAt(at.x(), at.y());
}

void TDemoGridView::EnsureVisible(const QPoint& cell)
{
    if (!FScrollBox)
        return;
    const int s = FSession.Step();
    const QPoint centre = CellCentre(cell);
    FScrollBox->ensureVisible(FView.x() + centre.x(), FView.y() + centre.y(), s, s);
}

void TDemoGridView::SetFrames(const QRect& cursorCell, const QRect& selectedCells)
{
    FCursor = cursorCell;
    FSelection = selectedCells;
    UpdateFrames();
}

void TDemoGridView::UpdateFrames()
{
    const int s = FSession.Step();
    auto pixels = [s](const QRect& cells) {
        return cells.isNull() ? QRect()
                              : QRect(cells.left() * s, cells.top() * s, cells.width() * s + 1,
                                      cells.height() * s + 1);
    };
    FView.SetFrames(pixels(FCursor), pixels(FSelection));
}

void TDemoGridView::SetOverlay(std::function<void(QImage& picture, int step)> overlay)
{
    if (!overlay) {
        FView.SetOverlay(nullptr);
        return;
    }
    FView.SetOverlay([this, overlay = std::move(overlay)](QImage& picture) {
        overlay(picture, FSession.Step());
    });
}

void TDemoGridView::OverlayChanged()
{
    FView.OverlayChanged();
}

void TDemoGridView::Redraw()
{
    if (FHandlers.Redraw)
        FHandlers.Redraw();
}

void TDemoGridView::PointAt(const QPoint& cell)
{
    if (FHandlers.Move) {
        const QPoint at = CellCentre(cell);
        FHandlers.Move(at.x(), at.y());
    }
}

void TDemoGridView::ClickAt(Qt::MouseButton button, const QPoint& cell)
{
    if (FHandlers.Up) {
        const QPoint at = CellCentre(cell);
        FHandlers.Up(button, at.x(), at.y());
    }
}
