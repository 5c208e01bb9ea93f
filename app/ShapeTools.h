// The shape tools: selections of the current group's cells, the whole group's or the screen's;
// moving, mirroring and rotating the selected block (or the whole group), moving it to another
// group, stamping a wired module again and filling a selection of any shape. Each change is one
// command of the session's document; a refusal is told and changes nothing. Works on the
// session, the grid view's interface and the prompts.
#pragma once

#include "design/Shapes.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TGridViewInterface;
class TPrompts;
class TWiringSession;

class TShapeTools : public QObject {
    Q_OBJECT
public:
    // window owns the dialogs and the menu; the arrow keys are taken from the grid view's widget.
    TShapeTools(TWiringSession& session, TGridViewInterface& grid, TPrompts& prompts,
                QWidget* window, QObject* parent = nullptr);

    QMenu* MenuShapes = nullptr; // 形状
    QAction* MenuSelectGroup = nullptr;
    QAction* MenuSelectScreen = nullptr;
    QAction* MenuSelectCamera = nullptr; // the current group's cells the last camera run placed
    QAction* MenuSelectNone = nullptr;
    QAction* MenuMove = nullptr;
    QAction* MenuMirrorX = nullptr;  // left and right
    QAction* MenuMirrorY = nullptr;  // top and bottom
    QAction* MenuRotate90 = nullptr; // clockwise
    QAction* MenuRotate180 = nullptr;
    QAction* MenuRotate270 = nullptr;
    QAction* MenuToGroup = nullptr;
    QAction* MenuStamp = nullptr;
    QAction* MenuFillShape = nullptr;
    QAction* MenuClearSelection = nullptr; // 清除所选单元, also Delete on the grid
    QAction* MenuClearGroup = nullptr;     // 清空本组

    // A selection made gives the grid view the keys, so that the arrow keys move the block; the
    // keys go back where they came from when the selection goes (to pointBox when that is gone).
    void SetPointBox(QWidget* pointBox) { FPointBox = pointBox; }
    // While this holds, the arrow keys are another tool's (keyboard wiring's cursor).
    void SetArrowKeysTaken(std::function<bool()> taken) { FArrowKeysTaken = std::move(taken); }

    // The cells the transforms work on: the selection, or the current group's points when
    // nothing is selected.
    TCellSelection Target() const;
    // The operations; each tells a refusal and returns whether the design changed. The
    // selection follows the block it holds.
    bool Transform(const TShapeTransform& transform);
    bool Stamp(const TStampRequest& request);
    bool Fill(const TFillRequest& request);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Tell(const TShapeResult& result);
    void RunMoveDialog();
    void RunToGroupDialog();
    void RunStampDialog();
    void RunFillDialog();
    void SelectionChanged();

    TWiringSession& FSession;
    TGridViewInterface& FGrid;
    TPrompts& FPrompts;
    QWidget* FWindow;
    std::function<bool()> FArrowKeysTaken;
    QWidget* FPointBox = nullptr;
    QPointer<QWidget> FKeysFrom; // the window's focus before the selection took it
    bool FSelected = false;      // a selection was held at the last change
};
