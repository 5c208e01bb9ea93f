#include "app/ToolCommands.h"

#include "app/Prompts.h"
#include "app/SpinEdit.h"
#include "design/DesignDocument.h"
#include "picture/Picture.h"
#include "app/SetupFrm.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <memory>

void SetUpPictureDialog(TFileDialog& dialog)
{
    dialog.Kind = TFileDialog::Open;
    dialog.Filter = QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp");
}

bool LoadBackground(QWidget* parent, TPrompts& prompts, TFileDialog& dialog,
                    TDesignDocument& document, int group, int point)
{
    if (!prompts.Execute(parent, dialog))
        return false;
    const TDesignHeader& header = document.Header();
    QImage grid;
    try {
        LoadPicture(dialog.FileName, grid, header.Width, header.Height);
    } catch (const TPictureError& error) {
        prompts.ShowError(parent, QString::fromUtf8(error.what()));
        return false;
    }
    auto block = std::make_unique<TGroupBlock>(document.Group(group));
    StoreShade(grid, header.Width, header.Height, *block);
    document.ImportShade(group, block->Shade, point);
    return true;
}

void RunSetup(QWidget* parent, TPrompts& prompts, TDesignDocument& document, int32_t& step,
              const std::function<bool(bool* failed)>& confirmSave,
              const std::function<void()>& redraw)
{
    const TDesignHeader& header = document.Header();
    TFormSetup setup(parent, prompts);
    setup.spWidth->SetValue(header.Width);
    setup.spHeight->SetValue(header.Height);
    setup.spSpace->SetValue(header.Space);
    setup.P08P16->setCurrentIndex(header.P08P16 == 0 || header.P08P16 == 1 ? header.P08P16 : -1);
    setup.spStep->SetValue(step);
    if (prompts.ExecDialog(setup) != QDialog::Accepted)
        return;

    const int width = setup.spWidth->Value();
    const int height = setup.spHeight->Value();
    const int space = setup.spSpace->Value();
    const int hardware = setup.P08P16->currentIndex();
    const int newStep = setup.spStep->Value();
    if (space != header.Space || hardware != header.P08P16 || width != header.Width ||
        height != header.Height)
        document.SetModified(true);
    document.SetSpacing(space, hardware);
    if (width != header.Width || height != header.Height) {
        bool failed = false;
        if (confirmSave(&failed)) {
            document.SetGridSize(width, height);
            redraw();
        } else if (failed) {
            return; // the save's error ends the command; Cancel only keeps the grid
        }
    }
    if (newStep != step) {
        step = newStep;
        redraw();
    }
}
