#include "app/DemoGridView.h"

#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>

namespace {

// The selected cells at step pixels a cell: their area, and the outline along the edges between
// selected and other cells, each straight run of edge one line.
void SelectionShape(const TCellSelection& cells, int s, QRegion& area, QVector<QLine>& outline)
{
    const int w = cells.Width(), h = cells.Height();
    auto in = [&cells](int c, int r) { return cells.Contains(c, r); };
    QVector<QRect> rows;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w;) {
            if (!in(c, r)) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < w && in(c, r))
                ++c;
            rows.append(QRect(first * s, r * s, (c - first) * s, s));
        }
    }
    area.setRects(rows.constData(), int(rows.size()));
    // Edges above (side 0) and below (side 1) the cells of each row, then left and right of
    // the cells of each column.
    for (int side = 0; side < 2; ++side) {
        const int dr = side == 0 ? -1 : 1;
        for (int r = 0; r < h; ++r) {
            const int y = (r + side) * s;
            for (int c = 0; c < w;) {
                if (!in(c, r) || in(c, r + dr)) {
                    ++c;
                    continue;
                }
                const int first = c;
                while (c < w && in(c, r) && !in(c, r + dr))
                    ++c;
                outline.append(QLine(first * s, y, c * s, y));
            }
        }
        const int dc = dr;
        for (int c = 0; c < w; ++c) {
            const int x = (c + side) * s;
            for (int r = 0; r < h;) {
                if (!in(c, r) || in(c + dc, r)) {
                    ++r;
                    continue;
                }
                const int first = r;
                while (r < h && in(c, r) && !in(c + dc, r))
                    ++r;
                outline.append(QLine(x, first * s, x, r * s));
            }
        }
    }
}

} // namespace

TDemoGridView::TDemoGridView(TImageView& view, QScrollArea* scrollBox, TWiringSession& session,
                             THandlers handlers, QObject* parent)
    : TGridViewInterface(parent), FView(view), FScrollBox(scrollBox), FSession(session),
      FHandlers(std::move(handlers))
{
    connect(&view, &TImageView::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                FPointer = FView.mapToGlobal(QPoint(x, y));
                // A cell pick takes the press; no tool sees it and its release wires nothing.
                if (FSession.CellPick()) {
                    FView.SkipRelease(button);
                    if (button == Qt::LeftButton)
                        FSession.PickCell(FSession.CellAt(x, y));
                    return;
                }
                emit CellPressed(button, modifiers, FSession.CellAt(x, y));
            });
    connect(&view, &TImageView::DoubleClicked, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                if (FSession.CellPick()) {
                    FView.SkipRelease(button);
                    return;
                }
                emit CellDoubleClicked(button, modifiers, FSession.CellAt(x, y));
            });
    connect(&view, &TImageView::MouseMove, this, [this](int x, int y) {
        FPointer = FView.mapToGlobal(QPoint(x, y));
        FMoveWithoutButtons = FView.Buttons() == Qt::NoButton;
        emit PointerMoved(FSession.CellAt(x, y));
        FMoveWithoutButtons = false;
    });
    FFollow = new QTimer(this);
    FFollow->setInterval(40);
    connect(FFollow, &QTimer::timeout, this, &TDemoGridView::FollowPointerStep);
    connect(&session, &TWiringSession::StepChanged, this, &TDemoGridView::UpdateFrames);
    connect(&session, &TWiringSession::SelectionChanged, this, &TDemoGridView::UpdateFrames);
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

QRect TDemoGridView::CellsInSight() const
{
    const TDesignHeader& header = FSession.Header();
    const QRect grid(0, 0, header.Width, header.Height);
    if (!FScrollBox)
        return grid;
    const int s = qMax(1, FSession.Step());
    QWidget* viewport = FScrollBox->viewport();
    const QRect shown =
        QRect(FView.mapFrom(viewport, QPoint(0, 0)), viewport->size()) & FView.rect();
    if (shown.isEmpty())
        return QRect();
    // Wholly shown: from the first cell edge inside to the last one.
    QRect cells(QPoint((shown.left() + s - 1) / s, (shown.top() + s - 1) / s),
                QPoint((shown.right() + 1) / s - 1, (shown.bottom() + 1) / s - 1));
    if (cells.width() <= 0 || cells.height() <= 0)
        cells = QRect(QPoint(shown.left() / s, shown.top() / s),
                      QPoint(shown.right() / s, shown.bottom() / s));
    return cells & grid;
}

void TDemoGridView::SetFollowPointer(bool on)
{
    if (on && FScrollBox)
        FFollow->start();
    else
        FFollow->stop();
}

bool TDemoGridView::FollowPointerStep()
{
    const QRect sight = CellsInSight();
    if (!FScrollBox || sight.isEmpty())
        return false;
    const int s = FSession.Step();
    const QRect shown(sight.left() * s, sight.top() * s, sight.width() * s, sight.height() * s);
    const QPoint at = FView.mapFromGlobal(FPointer);
    // How far the pointer is beyond the cells in sight, along each axis.
    const int dx = at.x() < shown.left()    ? at.x() - shown.left()
                   : at.x() > shown.right() ? at.x() - shown.right()
                                            : 0;
    const int dy = at.y() < shown.top()      ? at.y() - shown.top()
                   : at.y() > shown.bottom() ? at.y() - shown.bottom()
                                             : 0;
    if (dx == 0 && dy == 0)
        return false;
    // A cell a step at least, faster the farther the pointer is, never more than half the room.
    auto amount = [s](int beyond, int room) {
        const int a = qMin(qMax(std::abs(beyond), s), qMax(1, room / 2));
        return beyond < 0 ? -a : a;
    };
    const QSize room = FScrollBox->viewport()->size();
    QScrollBar* across = FScrollBox->horizontalScrollBar();
    QScrollBar* down = FScrollBox->verticalScrollBar();
    const QPoint before(across->value(), down->value());
    if (dx != 0)
        across->setValue(across->value() + amount(dx, room.width()));
    if (dy != 0)
        down->setValue(down->value() + amount(dy, room.height()));
    if (QPoint(across->value(), down->value()) == before)
        return false;
    const QPoint now = FView.mapFromGlobal(FPointer);
    emit PointerMoved(FSession.CellAt(now.x(), now.y()));
    return true;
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
    // A rectangle shows as its frame, cells of another shape by their outline; both tinted.
    QRegion area;
    QVector<QLine> outline;
    const bool rect = FSession.SelectionIsRect();
    if (FSession.HasSelection()) {
        if (rect) {
            const QRect cells = FSession.SelectedCells().Bounds();
            if (!cells.isNull())
                area = QRegion(cells.left() * s, cells.top() * s, cells.width() * s,
                               cells.height() * s);
        } else {
            SelectionShape(FSession.SelectedCells(), s, area, outline);
        }
    }
    FView.SetSelectionShape(area, outline);
    FView.SetFrames(pixels(FCursor), rect ? pixels(FSelection) : QRect());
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
