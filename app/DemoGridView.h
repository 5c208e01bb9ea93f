// The window's grid view behind the tools' grid-view interface: the image control in its
// scrolling area, drawing the session's current group at the session's magnification and
// repainting from the document's announcements. The pointer's effect, a click and the redraw
// the tools ask for are the window's handlers, handed in as functions.
#pragma once

#include "app/GridViewInterface.h"
#include "design/GridView.h"

class QScrollArea;
class QTimer;
class TImageView;
class TWiringSession;

class TDemoGridView : public TGridViewInterface {
    Q_OBJECT
public:
    struct THandlers {
        std::function<void()> Redraw;                          // redraws the cells
        std::function<void(int x, int y)> Move;                // a pointer move, view pixels
        std::function<void(Qt::MouseButton, int x, int y)> Up; // a release, view pixels
    };
    // scrollBox: the area that shows view (null: no scrolling).
    TDemoGridView(TImageView& view, QScrollArea* scrollBox, TWiringSession& session,
                  THandlers handlers, QObject* parent = nullptr);

    QWidget* Widget() const override;
    QPoint CellCorner(const QPoint& cell) const override;
    QPoint CellUnder(const QPoint& global) const override;
    void EnsureVisible(const QPoint& cell) override;
    void SetFrames(const QRect& cursorCell, const QRect& selectedCells) override;
    void SetOverlay(std::function<void(QImage& picture, int step)> overlay) override;
    void OverlayChanged() override;
    void Redraw() override;
    QRect CellsInSight() const override;
    void SetFollowPointer(bool on) override;
    bool MoveWithoutButtons() const override { return FMoveWithoutButtons; }
    void PointAt(const QPoint& cell) override;
    void ClickAt(Qt::MouseButton button, const QPoint& cell) override;

    // Draws the current group: in full (the view sized to the grid at the magnification, the
    // background, every cell) or only the cells that changed since the last drawing (the cells
    // announced, the old and the new current point): the same pixels either way.
    void Draw(bool full);
    // Centres the view in the scrolling area's free room, or 4 pixels in where there is none.
    void Centre();
    // Draws the frames and the session's selected cells again at the present magnification.
    void UpdateFrames();
    // One step of following the pointer (the timer's, while SetFollowPointer is on): scrolls
    // toward a pointer held beyond the cells in sight; true when the view scrolled.
    bool FollowPointerStep();

    // What the view draws besides the current group, each off by default: the other groups'
    // numbered cells faintly, a picture under the grid (null: none) with opacity 0 to 1. Both
    // take effect at the next full drawing.
    void SetFaintGroups(bool shown);
    bool FaintGroups() const { return FFaintShown; }
    void SetPicture(const QImage& picture, double opacity);
    // The group whose number is drawn in the cell: the current group's, else (with the faint
    // groups shown) the group drawn faintly there; -1 when none.
    int GroupDrawnAt(const QPoint& cell) const;

    QScrollArea* ScrollBox() const { return FScrollBox; }
    TImageView& View() const { return FView; }
    // The release that ends the present press is not taken for a click.
    void SkipRelease(Qt::MouseButton button);

signals:
    // The second press of a double click on the view, after its CellPressed.
    void CellDoubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                           const QPoint& cell);

private:
    TGridLook Look();

    QPoint CellCentre(const QPoint& cell) const;

    TImageView& FView;
    QScrollArea* FScrollBox;
    TWiringSession& FSession;
    THandlers FHandlers;
    QRect FCursor, FSelection; // in cells
    TGridRepaint FRepaint;     // what the next drawing of the cells must paint
    int FDrawnGroup = -1;      // the group and magnification the view shows
    int FDrawnStep = 0;
    bool FFaintShown = false;
    std::array<int8_t, kMaxCells> FFaint{};
    QImage FPicture, FScaled, FLayer; // the picture, at the view's size, and under the grid
    double FOpacity = 1;
    bool FLayerStale = true;
    QTimer* FFollow = nullptr;
    QPoint FPointer; // on the screen, at the last press or move over the view
    bool FMoveWithoutButtons = false;
};
