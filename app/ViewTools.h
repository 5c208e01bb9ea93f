// The view's own tools: zoom (Ctrl + wheel about the pointer, keys, fit), the other groups drawn
// faintly under the current one with a legend of their colours, a picture under the grid kept
// per design in the tool's settings, a point made current by pointing at its cell, and the group
// and point under the pointer named in the status bar. Works on the session and the window's
// grid view; the window places the menu, the legend and the pointer's note.
#pragma once

#include "app/Prompts.h"
#include "settings/MyRegistry.h"

#include <QImage>
#include <QObject>
#include <QPoint>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QWidget;
class TDemoGridView;
class TGroupLegend;
class TWiringSession;

class TViewTools : public QObject {
    Q_OBJECT
public:
    // window owns the menu, the legend and the note.
    TViewTools(TWiringSession& session, TDemoGridView& grid, TPrompts& prompts, QWidget* window,
               QObject* parent = nullptr);

    QMenu* MenuView = nullptr; // 视图, placed by the window
    QAction* MenuZoomIn = nullptr;
    QAction* MenuZoomOut = nullptr;
    QAction* MenuZoomFit = nullptr;
    QAction* MenuWholeScreen = nullptr;  // the other groups faintly
    QAction* MenuPicture = nullptr;      // choose the picture under the grid
    QAction* MenuPictureShown = nullptr; // the picture shown or hidden
    QMenu* MenuPictureOpacity = nullptr; // 100 % down to 20 %
    QAction* MenuPictureRemove = nullptr;
    TGroupLegend* Legend = nullptr; // shown with the other groups
    // "组号 n（色） 点序 k" of the cell under the pointer, among widgets side by side (the status
    // bar's): shown only when the others leave it room.
    QLabel* PointerNote = nullptr;
    TFileDialog DlgPicture;

    // The magnification the settings and the setup dialog hold (kMinStep to kMaxStep): the
    // view's when it lies in that range, else the last one there.
    int StoredStep() const;
    // ViewStep of the settings: a zoom beyond the stored magnification shown from the start.
    void LoadSettings(FMyRegistry& registry);
    QString SaveSettings(FMyRegistry& registry) const;

    // Zooms to step (bounded to kMinStep to kMaxViewStep), keeping the view's point at pointer
    // (in the scrolling area's viewport) under it; without one, the viewport's centre.
    void ZoomTo(int step, const QPoint* pointer = nullptr);
    // The largest step at which the whole grid fits the scrolling area.
    int FitStep() const;

    bool WholeScreen() const;
    // The picture under the grid and its settings (File empty: none).
    const TViewPictureSettings& Picture() const { return FPicture; }
    // Reads file as the picture under the grid of the present design; false (after the error
    // box) when it cannot be read.
    bool SetPictureFile(const QString& file);
    void SetPictureOpacity(int percent);
    // Keeps image (the camera's picture of the grid) as a file of the tool's data folder and
    // shows it as the picture under the grid; false (after the error box) when it cannot be
    // written.
    bool SetPictureImage(const QImage& image);

    // Makes the point of the current group's cell current and lights it at once; false (and
    // nothing changed) when the cell holds no point.
    bool PointAtCell(const QPoint& cell);

public slots:
    void MenuZoomInClick();
    void MenuZoomOutClick();
    void MenuZoomFitClick();
    void MenuWholeScreenClick();
    void ApplyWholeScreen();
    void MenuPictureClick();
    void MenuPictureShownClick();
    void MenuPictureRemoveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Redraw();
    void ApplyPicture();
    void StorePicture();
    void DesignNamed(const QString& fileName);
    void UpdatePointerNote();

    TWiringSession& FSession;
    TDemoGridView& FGrid;
    TPrompts& FPrompts;
    QWidget* FWindow;
    QActionGroup* FOpacities = nullptr;
    int FStored = 8; // the last magnification in the stored range
    int FWheel = 0;  // wheel turn not yet taken (1/8 degree)
    QImage FImage;   // the picture read from FPicture.File
    TViewPictureSettings FPicture;
    QString FDesign;             // the design's name the picture belongs to
    QWidget* FNoteRow = nullptr; // PointerNote's parent, watched for its size
    bool FReset = false;         // a design was read in and its name is still to come
};
