// The view's own tools.
#include "app/ViewTools.h"

#include "app/DemoGridView.h"
#include "app/GroupLegend.h"
#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/GroupColours.h"
#include "design/ViewZoom.h"
#include "design/WiringSession.h"
#include "link/PointIndication.h"
#include "picture/Picture.h"
#include "settings/ViewSwitches.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kOpacities[] = {100, 80, 60, 40, 20};
constexpr int kWheelNotch = 120;

} // namespace

TViewTools::TViewTools(TWiringSession& session, TDemoGridView& grid, TPrompts& prompts,
                       QWidget* window, QObject* parent)
    : QObject(parent), FSession(session), FGrid(grid), FPrompts(prompts), FWindow(window)
{
    setObjectName(QStringLiteral("ViewTools"));
    FStored = std::clamp(session.Step(), kMinStep, kMaxStep);
    QMenu* menu = new QMenu(QStringLiteral("视图"), window);
    menu->setObjectName(QStringLiteral("MenuView"));
    MenuView = menu;
    auto add = [&](QMenu* to, const char* name, const char* caption, void (TViewTools::*slot)(),
                   const QList<QKeySequence>& keys) {
        QAction* action = to->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    MenuZoomIn =
        add(menu, "MenuZoomIn", "放大", &TViewTools::MenuZoomInClick,
            {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    MenuZoomOut = add(menu, "MenuZoomOut", "缩小", &TViewTools::MenuZoomOutClick,
                      {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    MenuZoomFit = add(menu, "MenuZoomFit", "适合窗口", &TViewTools::MenuZoomFitClick,
                      {QKeySequence(Qt::CTRL | Qt::Key_0)});
    menu->addSeparator();
    MenuWholeScreen = add(menu, "MenuWholeScreen", "显示整屏", &TViewTools::MenuWholeScreenClick,
                          {QKeySequence(Qt::CTRL | Qt::Key_G)});
    MenuWholeScreen->setCheckable(true);
    menu->addSeparator();
    MenuPicture = add(menu, "MenuPicture", "底图照片...", &TViewTools::MenuPictureClick, {});
    MenuPictureShown =
        add(menu, "MenuPictureShown", "显示底图照片", &TViewTools::MenuPictureShownClick,
            {QKeySequence(Qt::CTRL | Qt::Key_B)});
    MenuPictureShown->setCheckable(true);
    MenuPictureOpacity = menu->addMenu(QStringLiteral("底图不透明度"));
    MenuPictureOpacity->setObjectName(QStringLiteral("MenuPictureOpacity"));
    FOpacities = new QActionGroup(this);
    for (int percent : kOpacities) {
        QAction* action = MenuPictureOpacity->addAction(QStringLiteral("%1%").arg(percent));
        action->setObjectName(QStringLiteral("MenuPictureOpacity%1").arg(percent));
        action->setCheckable(true);
        action->setData(percent);
        FOpacities->addAction(action);
        connect(action, &QAction::triggered, this, [this, percent] { SetPictureOpacity(percent); });
    }
    MenuPictureRemove =
        add(menu, "MenuPictureRemove", "去掉底图照片", &TViewTools::MenuPictureRemoveClick, {});

    DlgPicture.Kind = TFileDialog::Open;
    DlgPicture.Title = QStringLiteral("选择底图照片");
    DlgPicture.Filter = QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp;*.png");

    Legend = new TGroupLegend(session.Document(), window);
    Legend->hide();
    PointerNote = new QLabel(window);
    PointerNote->setObjectName(QStringLiteral("PointerNote"));
    PointerNote->setContentsMargins(4, 0, 4, 0);
    PointerNote->hide();
    // Never the reason the window cannot be made narrower.
    PointerNote->setMinimumWidth(1);

    connect(&session, &TWiringSession::StepChanged, this, [this](int step) {
        if (step >= kMinStep && step <= kMaxStep)
            FStored = step;
    });
    // A plain double click on a numbered cell that is not the current point makes it current; on
    // an empty cell or the current point the clicks keep their own meaning, and so do the
    // gestures with Ctrl or Shift.
    connect(&grid, &TDemoGridView::CellDoubleClicked, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& cell) {
                const TDesignDocument& document = FSession.Document();
                const int index = document.CellIndex(cell.x(), cell.y());
                if (button != Qt::LeftButton || (modifiers & ~Qt::KeypadModifier) != 0 ||
                    index < 0 || document.CellValue(FSession.Group(), index) == FSession.Point())
                    return;
                if (PointAtCell(cell))
                    FGrid.SkipRelease(button);
            });
    connect(&grid, &TGridViewInterface::CellPressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& cell) {
                if (button == Qt::LeftButton &&
                    (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier && PointAtCell(cell))
                    FGrid.SkipRelease(button);
            });
    connect(&session, &TWiringSession::PointerCellChanged, this, &TViewTools::UpdatePointerNote);
    connect(&session, &TWiringSession::GroupChanged, this, &TViewTools::UpdatePointerNote);
    TDesignDocument* document = &session.Document();
    connect(document, &TDesignDocument::CellsChanged, this, &TViewTools::UpdatePointerNote);
    connect(document, &TDesignDocument::FileNameChanged, this, &TViewTools::DesignNamed);
    // A new design read in is followed by its name at once; the name of a design that stays
    // (Save As) comes later.
    connect(document, &TDesignDocument::DesignReset, this, [this] {
        FReset = true;
        QTimer::singleShot(0, this, [this] { FReset = false; });
    });
    FDesign = document->FileName();
    if (QScrollArea* box = grid.ScrollBox())
        box->viewport()->installEventFilter(this);
    ApplyPicture();
}

int TViewTools::StoredStep() const
{
    const int step = FSession.Step();
    return step >= kMinStep && step <= kMaxStep ? step : FStored;
}

void TViewTools::LoadSettings(FMyRegistry& registry)
{
    FStored = StoredStep();
    const int step = registry.LoadViewStep();
    if (step > kMaxStep && step <= kMaxViewStep)
        FSession.SetStep(step);
    if (LoadViewSwitches(registry).WholeScreen != WholeScreen()) {
        MenuWholeScreen->setChecked(!WholeScreen());
        ApplyWholeScreen();
    }
}

QString TViewTools::SaveSettings(FMyRegistry& registry) const
{
    const int step = FSession.Step();
    return registry.SaveViewStep(step > kMaxStep ? step : 0);
}

// ---- zoom ----------------------------------------------------------------------------------

void TViewTools::ZoomTo(int step, const QPoint* pointer)
{
    step = std::clamp(step, kMinStep, kMaxViewStep);
    const int from = FSession.Step();
    if (step == from)
        return;
    QScrollArea* box = FGrid.ScrollBox();
    TImageView& view = FGrid.View();
    QPoint anchor;
    QPointF on;
    if (box) {
        anchor = pointer ? *pointer : box->viewport()->rect().center();
        // The middle of the view's pixel under the anchor.
        on = QPointF(box->horizontalScrollBar()->value() + anchor.x() - view.x() + 0.5,
                     box->verticalScrollBar()->value() + anchor.y() - view.y() + 0.5);
    }
    FSession.SetStep(step);
    FGrid.Draw(true);
    FGrid.Centre();
    if (box) {
        const QPointF after = ZoomedPosition(on, from, step) - QPointF(0.5, 0.5);
        box->horizontalScrollBar()->setValue(int(std::lround(after.x() + view.x() - anchor.x())));
        box->verticalScrollBar()->setValue(int(std::lround(after.y() + view.y() - anchor.y())));
    }
}

int TViewTools::FitStep() const
{
    QScrollArea* box = FGrid.ScrollBox();
    if (!box)
        return FSession.Step();
    // Room for the view with at least a pixel to spare, so that no scroll bar shows.
    const QSize room = box->contentsRect().size() - QSize(2, 2);
    return ::FitStep(FSession.Header().Width, FSession.Header().Height, room);
}

void TViewTools::MenuZoomInClick()
{
    ZoomTo(ZoomStepIn(FSession.Step()));
}

void TViewTools::MenuZoomOutClick()
{
    ZoomTo(ZoomStepOut(FSession.Step()));
}

void TViewTools::MenuZoomFitClick()
{
    ZoomTo(FitStep());
}

bool TViewTools::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FNoteRow && event->type() == QEvent::Resize)
        UpdatePointerNote();
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            auto* viewport = static_cast<QWidget*>(watched);
            const QPoint at = viewport->mapFromGlobal(wheel->globalPosition().toPoint());
            FWheel += wheel->angleDelta().y();
            for (; FWheel >= kWheelNotch; FWheel -= kWheelNotch)
                ZoomTo(ZoomStepIn(FSession.Step()), &at);
            for (; FWheel <= -kWheelNotch; FWheel += kWheelNotch)
                ZoomTo(ZoomStepOut(FSession.Step()), &at);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- what the view shows -------------------------------------------------------------------

void TViewTools::Redraw()
{
    FGrid.Draw(true);
}

bool TViewTools::WholeScreen() const
{
    return MenuWholeScreen->isChecked();
}

void TViewTools::MenuWholeScreenClick()
{
    ApplyWholeScreen();
    FMyRegistry registry;
    const QString error = SaveWholeScreenShown(registry, WholeScreen());
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

void TViewTools::ApplyWholeScreen()
{
    const bool shown = WholeScreen();
    FGrid.SetFaintGroups(shown);
    Legend->setVisible(shown);
    Redraw();
    UpdatePointerNote();
}

void TViewTools::UpdatePointerNote()
{
    const QPoint cell = FSession.PointerCell();
    const int group = FGrid.GroupDrawnAt(cell);
    const TDesignDocument& document = FSession.Document();
    const int index = document.CellIndex(cell.x(), cell.y());
    if (group < 0 || index < 0)
        PointerNote->clear();
    else
        PointerNote->setText(QStringLiteral("组号 %1（%2） 点序 %3")
                                 .arg(group + 1)
                                 .arg(GroupColourName(group))
                                 .arg(document.CellValue(group, index)));
    // The note takes no room the others need.
    bool room = !PointerNote->text().isEmpty();
    QWidget* row = PointerNote->parentWidget();
    if (row && row != FNoteRow) {
        // Room is looked for again whenever the row changes its size.
        FNoteRow = row;
        row->installEventFilter(this);
    }
    if (room && row) {
        int used = PointerNote->sizeHint().width();
        for (QWidget* other : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != PointerNote && !other->isHidden())
                used += std::max(other->minimumWidth(), other->sizeHint().width());
        }
        room = used <= row->width();
    }
    PointerNote->setVisible(room);
}

bool TViewTools::PointAtCell(const QPoint& cell)
{
    const TDesignDocument& document = FSession.Document();
    const int index = document.CellIndex(cell.x(), cell.y());
    const int point = index < 0 ? 0 : document.CellValue(FSession.Group(), index);
    if (!PointInRange(point))
        return false;
    FSession.SetPoint(point);
    // Lit at the next tick, even when it was the point last lit.
    FSession.Indication.Restart();
    FSession.Indication.Advanced();
    FGrid.Redraw();
    return true;
}

// ---- the picture under the grid -------------------------------------------------------------

void TViewTools::MenuPictureClick()
{
    if (!FPrompts.Execute(FWindow, DlgPicture))
        return;
    SetPictureFile(DlgPicture.FileName);
}

bool TViewTools::SetPictureFile(const QString& file)
{
    QImage image;
    try {
        image = ReadViewPicture(file);
    } catch (const TPictureError& error) {
        FPrompts.ShowError(FWindow, QString::fromUtf8(error.what()));
        return false;
    }
    FImage = image;
    FPicture.File = file;
    FPicture.Shown = true;
    ApplyPicture();
    StorePicture();
    return true;
}

bool TViewTools::SetPictureImage(const QImage& image)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/pictures");
    // One file per design, so that a design's picture stays while another's is made.
    const QByteArray key =
        QCryptographicHash::hash(FDesign.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString file = folder + QStringLiteral("/camera-%1.png").arg(QString::fromLatin1(key));
    if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
        FPrompts.ShowError(
            FWindow,
            QStringLiteral("无法写入底图文件 \"%1\".").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    return SetPictureFile(file);
}

void TViewTools::SetPictureOpacity(int percent)
{
    FPicture.Opacity = std::clamp(percent, 0, 100);
    ApplyPicture();
    StorePicture();
}

void TViewTools::MenuPictureShownClick()
{
    FPicture.Shown = MenuPictureShown->isChecked();
    ApplyPicture();
    StorePicture();
}

void TViewTools::MenuPictureRemoveClick()
{
    FImage = QImage();
    FPicture.File.clear();
    ApplyPicture();
    StorePicture();
}

void TViewTools::ApplyPicture()
{
    const bool has = !FImage.isNull();
    FGrid.SetPicture(has && FPicture.Shown ? FImage : QImage(), FPicture.Opacity / 100.0);
    MenuPictureShown->setEnabled(has);
    MenuPictureShown->setChecked(has && FPicture.Shown);
    MenuPictureOpacity->setEnabled(has);
    MenuPictureRemove->setEnabled(has);
    for (QAction* action : FOpacities->actions())
        action->setChecked(action->data().toInt() == FPicture.Opacity);
    if (!FGrid.View().Picture.isNull())
        Redraw();
}

void TViewTools::StorePicture()
{
    if (FDesign.isEmpty())
        return;
    FMyRegistry registry;
    const QString error = registry.SaveViewPicture(FDesign, FPicture);
    if (!error.isEmpty())
        FPrompts.ShowError(FWindow, error);
}

// The picture belongs to the design's name: a design read in brings its own (or none), a design
// named anew (Save As, an untitled one saved) takes its picture along.
void TViewTools::DesignNamed(const QString& fileName)
{
    if (fileName == FDesign)
        return;
    FDesign = fileName;
    const bool readIn = FReset;
    FReset = false;
    TViewPictureSettings stored;
    FMyRegistry registry;
    if (!fileName.isEmpty() && registry.LoadViewPicture(fileName, stored)) {
        FPicture = stored;
        FImage = QImage();
        try {
            FImage = ReadViewPicture(stored.File);
        } catch (const TPictureError&) {
            // A picture that is gone shows nothing; its setting stays for when it is back.
        }
        ApplyPicture();
        return;
    }
    if (readIn && !fileName.isEmpty()) {
        FImage = QImage();
        FPicture = TViewPictureSettings();
        ApplyPicture();
        return;
    }
    if (!FImage.isNull())
        StorePicture();
}
