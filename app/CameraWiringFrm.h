// The camera wiring dialog: the source (a camera found, a URL, a folder of a recorded run, the
// practice card's camera) with its live preview and exposure, the groups and the most points of
// a chain, the run with its progress and stop, then the review: the camera's picture with the
// fitted grid and every LED marked, the one click for the offset, the points left to place by
// hand, and apply (one undo step) or discard.
#pragma once

#include "app/CameraRunner.h"

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TLinkWorker;
class TPrompts;
class TWiringSession;

// How the review marks an LED.
enum class TCameraMark { Sure, Unsure, Conflict };
TCameraMark CameraMarkOf(const TCameraPlacement& placement);
QColor CameraMarkColour(TCameraMark mark);

// The camera's picture scaled into the widget, with the fitted grid and the LEDs' marks over it.
class TCameraPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TCameraPictureView(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    // Not owned; null shows the picture alone.
    void SetResult(const TCameraResult* result);
    // The place last clicked for the offset, drawn as a cross, with a ring on the LED it takes.
    void SetClick(const std::optional<QPointF>& camera);

    struct TMarkAt {
        QPointF Camera;
        TCameraMark Mark;
    };
    // The marks drawn, one per LED found.
    std::vector<TMarkAt> Marks() const;
    // The LED marked for the second click where the result asks one (the first it suggests).
    std::optional<TCameraClickTaken> SuggestedMark() const;
    static QColor SuggestedColour() { return QColor(255, 0, 255); }
    QPointF ToCamera(const QPointF& widget) const;
    QPointF ToWidget(const QPointF& camera) const;
    // The radius of a mark's ring in widget pixels.
    double MarkRadius() const;

    QSize sizeHint() const override;

    // Whether the wheel zooms (about the pointer) and a drag pans the zoomed picture.
    bool Zoomable = false;
    static constexpr double kMaxZoom = 16;
    double Zoom() const { return FZoom; }
    // zoom: 1 (the whole picture) to kMaxZoom; the camera point under about stays under it.
    void SetZoom(double zoom, const QPointF& about);
    void ResetZoom();

signals:
    // A left click (not a drag) on the picture.
    void Clicked(const QPointF& camera);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double FitScale() const;
    double Scale() const;
    QPointF CentredOrigin(double scale) const;
    QPointF Origin() const;
    void ClampPan();
    void DrawLabel(QPainter& painter, const QPointF& at, double dx, double dy,
                   const QString& text) const;

    double FZoom = 1;
    QPointF FPan; // widget pixels from the centred place
    QPointF FPressAt;
    QPointF FPanFrom;
    Qt::MouseButton FPressButton = Qt::NoButton;
    bool FDragging = false;
    QImage FPicture;
    const TCameraResult* FResult = nullptr;
    std::optional<QPointF> FClick;
};

class TFormCameraWiring : public QDialog {
    Q_OBJECT
public:
    // worker: the card's link (null: only a recorded run can be replayed); virtualCameraUrl: the
    // practice card's camera, offered when not empty.
    TFormCameraWiring(TWiringSession& session, TPrompts& prompts, TLinkWorker* worker,
                      const QString& virtualCameraUrl, QWidget* parent = nullptr);
    ~TFormCameraWiring() override;

    enum TSourceKind { Device, Url, Folder, Virtual };
    // The kind of the source chosen.
    TSourceKind SourceKind() const;

    // The setup.
    QComboBox* CbSource = nullptr;
    QLineEdit* EdUrl = nullptr;
    QLineEdit* EdFolder = nullptr;
    QPushButton* BtnFolder = nullptr;
    QPushButton* BtnOpen = nullptr;
    TCameraPictureView* Preview = nullptr;
    QCheckBox* ChkExposure = nullptr;
    QSpinBox* SpExposure = nullptr;
    QRadioButton* RbCurrent = nullptr;
    QRadioButton* RbChosen = nullptr;
    QRadioButton* RbAll = nullptr;
    QCheckBox* ChkGroups[16] = {};
    QSpinBox* SpMaxPoints = nullptr;
    QPushButton* BtnStart = nullptr;
    QLabel* LblStatus = nullptr;
    // Shown while the camera's picture is still adjusting itself, with what to do.
    QLabel* LblSettling = nullptr;
    // The run.
    TCameraPictureView* RunPicture = nullptr; // the camera's picture live
    QProgressBar* Progress = nullptr;
    QLabel* LblLeft = nullptr;
    QLabel* LblRunSettling = nullptr; // as LblSettling, while the run reports it
    QPushButton* BtnStop = nullptr;
    // The review.
    TCameraPictureView* Review = nullptr;
    QLabel* LblSummary = nullptr;
    QGroupBox* OffsetBox = nullptr;
    QSpinBox* SpColumn = nullptr;
    QSpinBox* SpRow = nullptr;
    QPushButton* BtnOffset = nullptr;
    QPushButton* BtnClearClicks = nullptr;
    // While down, a click on the window's grid gives the column and row (the session's cell
    // pick); Esc over the grid or the dialog, or the dialog's close, ends it.
    QPushButton* BtnPickCell = nullptr;
    QLabel* LblClickHint = nullptr; // what the click box asks
    QLabel* LblClick = nullptr;     // the LED the click takes, or why it is refused
    QCheckBox* ChkUnsure = nullptr;
    QListWidget* ListLeft = nullptr;
    // Points not found that the design holds in an old cell: kept (marked) or emptied.
    QGroupBox* OldBox = nullptr;
    QRadioButton* RbKeepOld = nullptr;
    QRadioButton* RbEmptyOld = nullptr;
    QPushButton* BtnPicture = nullptr; // the camera's picture under the grid
    QPushButton* BtnApply = nullptr;
    QPushButton* BtnDiscard = nullptr;

    QStackedWidget* Pages = nullptr;
    enum TPage { SetupPage, RunPage, ReviewPage };
    TPage Page() const;

    // The time between the pictures of a replayed run, as the camera delivered them.
    int ReplayIntervalMs = 0;

    TCameraRunner& Runner() { return FRunner; }
    // The review's result (empty before a run ended).
    const TCameraResult* Result() const;
    bool Applied() const { return FApplied; }

    // Takes the camera's picture rectified to the grid for the picture under the grid; without
    // one the review offers no picture.
    void SetPictureSink(std::function<bool(const QImage&)> sink);

    // The handlers the buttons call.
    void ChooseSource(int index);
    void OpenSource();
    void StartClick();
    void StopClick();
    void OffsetClick();
    void ClearClicksClick();
    void ApplyClick();
    void PictureClick();
    void DiscardClick();
    void LeftItemClicked(QListWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void CreateSetupPage();
    void CreateRunPage();
    void CreateReviewPage();
    static QString KindName(TSourceKind kind);
    // Keeps the source, its address and the groups in the tool's settings.
    void SaveChoices();
    std::vector<int> ChosenGroups() const;
    void SourceOpened(bool ok, const QString& error, bool exposure, int minUs, int maxUs);
    void RunProgressed(int done, int total, qint64 leftUs, bool settling);
    void PreviewSettling(bool settling);
    void RunFinished(bool ok, const QString& error);
    void ShowReview();
    void UpdateReview();
    void PictureClicked(const QPointF& camera);
    void SetCellPick(bool on);
    void CellPicked(const QPoint& cell);
    void SetPage(TPage page);
    bool IsOldPoint(int group, int point) const;
    QPoint OldCellOf(int group, int point) const;
    void MarkOldCells();
    void LightCurrentPoint();

    TWiringSession& FSession;
    TPrompts& FPrompts;
    TLinkWorker* FWorker;
    QString FVirtualUrl;
    TCameraRunner FRunner;
    std::shared_ptr<TCameraOutcome> FOutcome;
    int FGridWidth = 0;
    int FGridHeight = 0;
    std::optional<QPointF> FClick;
    std::vector<TCameraClick> FClicks; // the clicks taken
    bool FApplied = false;
    bool FPicking = false; // the session's cell pick is this dialog's
    bool FSourceReady = false;
    bool FPreviewSettling = false; // the preview's picture was settling when last judged
    std::function<bool(const QImage&)> FPictureSink;
    QString FRunMessage; // why the last run ended without a result
    struct TOldCell {
        int Group = 0;
        int Point = 0;
        QPoint Cell;
    };
    std::vector<TOldCell> FOldCells; // as they were before 应用
    bool FOldEmptied = false;
    bool FOldMarked = false; // the old cells kept are the grid's selection
    bool FRan = false;       // a run started since the card last lit the current point
};
