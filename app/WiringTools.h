// The wiring views of the main window: the overlay of the chains over the grid
// view, the export of the wiring diagram to a PDF or PNG file, and its
// printing.
#pragma once

#include "app/Prompts.h"
#include "design/WiringOverlay.h"

#include <QObject>

class QAction;
class QMenu;
class TFormMain;

class TWiringTools : public QObject {
    Q_OBJECT
public:
    // Adds its menu before the window's Help menu and follows the window's
    // document.
    TWiringTools(TFormMain& form, TPrompts& prompts);

    QMenu* MenuWiringViews = nullptr;     // the menu of the items below
    QAction* MenuWiring = nullptr;        // the overlay on or off
    QAction* MenuWiringAll = nullptr;     // the overlay of every group instead of the current one
    QAction* MenuDiagramExport = nullptr; // the diagram to a file
    QAction* MenuDiagramPrint = nullptr;  // the diagram to a printer
    TFileDialog DlgSaveDiagram;

    bool OverlayShown() const;
    TWiringScope Scope() const;

public slots:
    void MenuWiringClick();
    void MenuWiringAllClick();
    void MenuDiagramExportClick();
    void MenuDiagramPrintClick();

private:
    void ApplyOverlay();
    void OverlayChanged();

    TFormMain& FForm;
    TPrompts& FPrompts;
};
