// The commands of the 工具 menu that change the design: 装入背景 and 设置. Questions and errors
// go through the prompts, owned by parent.
#pragma once

#include <cstdint>
#include <functional>

class QWidget;
class TDesignDocument;
class TPrompts;
struct TFileDialog;

// The open dialog of 装入背景 (JPEG and BMP pictures).
void SetUpPictureDialog(TFileDialog& dialog);

// 装入背景: the picture chosen in dialog, fitted to the grid, becomes the shade of group in one
// undoable step (point: the current point it keeps). True when the shade was taken.
bool LoadBackground(QWidget* parent, TPrompts& prompts, TFileDialog& dialog,
                    TDesignDocument& document, int group, int point);

// 设置: the grid's size, the spacing, the card's kind and the view's step (pixels per cell).
// The spacing and kind are taken as they are; a new grid size only after confirmSave agreed
// (it may fail, which ends the command); redraw runs after the grid or the step changed.
void RunSetup(QWidget* parent, TPrompts& prompts, TDesignDocument& document, int32_t& step,
              const std::function<bool(bool* failed)>& confirmSave,
              const std::function<void()>& redraw);
