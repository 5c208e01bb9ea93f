// The wiring views: the overlay of the chains over the grid view, the export of
// the wiring diagram to a PDF or PNG file, and its printing. Works on the session,
// the grid view's interface and the prompts; the window places the menu.
#pragma once

#include "app/Prompts.h"
#include "design/WiringOverlay.h"

#include <QObject>

class QAction;
class QMenu;
class QWidget;
class FMyRegistry;
struct TDiagramChoices;
class TGridViewInterface;
class TWiringSession;

class TWiringTools : public QObject {
    Q_OBJECT
public:
    // window owns the menu and the dialogs; follows the session's document.
    TWiringTools(TWiringSession& session, TGridViewInterface& grid, TPrompts& prompts,
                 QWidget* window, QObject* parent = nullptr);

    QMenu* MenuWiringViews = nullptr;     // the menu of the items below
    QAction* MenuWiring = nullptr;        // the overlay on or off
    QAction* MenuWiringAll = nullptr;     // the overlay of every group instead of the current one
    QAction* MenuDiagramExport = nullptr; // the diagram to a file
    QAction* MenuDiagramPrint = nullptr;  // the diagram to a printer
    TFileDialog DlgSaveDiagram;

    bool OverlayShown() const;
    TWiringScope Scope() const;
    // The overlay as the last run left it.
    void LoadSettings(FMyRegistry& registry);

public slots:
    void MenuWiringClick();
    void MenuWiringAllClick();
    void MenuDiagramExportClick();
    void MenuDiagramPrintClick();

private:
    void ApplyOverlay();
    // Remembers the overlay's switches; a refused write is reported.
    void SaveOverlay();
    void OverlayChanged();
    // Remembers the diagram dialog's choices; a refused write is reported.
    void SaveChoices(FMyRegistry& registry, const TDiagramChoices& choices);

    TWiringSession& FSession;
    TGridViewInterface& FGrid;
    TPrompts& FPrompts;
    QWidget* FWindow;
};
