// The camera wiring dialog.
#include "app/CameraWiringFrm.h"

#include "app/Prompts.h"
#include "camera/ImageFolderSource.h"
#include "camera/MjpegHttpSource.h"
#include "camera/V4l2Source.h"
#include "design/DesignDocument.h"
#include "design/Shapes.h"
#include "design/WiringSession.h"
#include "link/LinkWorker.h"
#include "settings/CameraSettings.h"
#include "settings/MyRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <cmath>

// ---- the marks -------------------------------------------------------------------------

TCameraMark CameraMarkOf(const TCameraPlacement& placement)
{
    if (placement.Flags &
        (kPlacementConflict | kPlacementDuplicate | kPlacementOutside | kPlacementHeld))
        return TCameraMark::Conflict;
    // Before the offset is known no LED has its cell yet; the flags alone tell.
    return placement.Flags == 0 ? TCameraMark::Sure : TCameraMark::Unsure;
}

QColor CameraMarkColour(TCameraMark mark)
{
    switch (mark) {
    case TCameraMark::Sure:
        return QColor(0, 220, 0);
    case TCameraMark::Unsure:
        return QColor(255, 200, 0);
    case TCameraMark::Conflict:
        break;
    }
    return QColor(255, 40, 40);
}

// ---- the picture view ------------------------------------------------------------------

TCameraPictureView::TCameraPictureView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize TCameraPictureView::sizeHint() const
{
    return QSize(640, 360);
}

void TCameraPictureView::SetPicture(const QImage& picture)
{
    // A picture of another size starts at the whole picture again.
    if (picture.size() != FPicture.size()) {
        FZoom = 1;
        FPan = QPointF();
    }
    FPicture = picture;
    update();
}

void TCameraPictureView::SetResult(const TCameraResult* result)
{
    FResult = result;
    update();
}

void TCameraPictureView::SetClick(const std::optional<QPointF>& camera)
{
    FClick = camera;
    update();
}

double TCameraPictureView::FitScale() const
{
    if (FPicture.isNull())
        return 1;
    return std::min(double(width()) / FPicture.width(), double(height()) / FPicture.height());
}

double TCameraPictureView::Scale() const
{
    return FitScale() * FZoom;
}

QPointF TCameraPictureView::CentredOrigin(double scale) const
{
    return QPointF((width() - FPicture.width() * scale) / 2,
                   (height() - FPicture.height() * scale) / 2);
}

QPointF TCameraPictureView::Origin() const
{
    return CentredOrigin(Scale()) + FPan;
}

void TCameraPictureView::SetZoom(double zoom, const QPointF& about)
{
    const QPointF camera = ToCamera(about);
    FZoom = std::clamp(zoom, 1.0, kMaxZoom);
    // The point under the pointer stays under it.
    FPan = about - camera * Scale() - CentredOrigin(Scale());
    ClampPan();
    update();
}

void TCameraPictureView::ClampPan()
{
    // The picture keeps the view covered where it can, and centred where it is smaller.
    const double s = Scale();
    const double spareX = std::max(0.0, FPicture.width() * s - width()) / 2;
    const double spareY = std::max(0.0, FPicture.height() * s - height()) / 2;
    FPan.setX(std::clamp(FPan.x(), -spareX, spareX));
    FPan.setY(std::clamp(FPan.y(), -spareY, spareY));
}

void TCameraPictureView::ResetZoom()
{
    FZoom = 1;
    FPan = QPointF();
    update();
}

QPointF TCameraPictureView::ToCamera(const QPointF& widget) const
{
    return (widget - Origin()) / Scale();
}

QPointF TCameraPictureView::ToWidget(const QPointF& camera) const
{
    return Origin() + camera * Scale();
}

double TCameraPictureView::MarkRadius() const
{
    const double spacing = FResult ? FResult->Fit.Spacing : 0;
    return std::max(3.0, 0.35 * spacing * Scale());
}

std::vector<TCameraPictureView::TMarkAt> TCameraPictureView::Marks() const
{
    std::vector<TMarkAt> marks;
    if (!FResult)
        return marks;
    for (const TCameraGroupResult& g : FResult->Groups)
        for (const TCameraPlacement& p : g.Points)
            marks.push_back({p.Camera, CameraMarkOf(p)});
    return marks;
}

// A mark's text beside its ring, at (dx, dy) from its centre, on the ring's other side where
// it would leave the view.
void TCameraPictureView::DrawLabel(QPainter& painter, const QPointF& at, double dx, double dy,
                                   const QString& text) const
{
    const QFontMetricsF metrics(painter.font());
    const double w = metrics.horizontalAdvance(text);
    QPointF p = at + QPointF(dx, dy);
    if (p.x() + w > width())
        p.setX(std::max(0.0, at.x() - dx - w));
    if (p.y() - metrics.ascent() < 0 || p.y() + metrics.descent() > height())
        p.setY(at.y() - dy);
    p.setY(std::clamp(p.y(), metrics.ascent(),
                      std::max(metrics.ascent(), height() - metrics.descent())));
    painter.drawText(p, text);
}

std::optional<TCameraClickTaken> TCameraPictureView::SuggestedMark() const
{
    if (!FResult || !FResult->ClickUnconfirmed || FResult->Suggested.empty())
        return std::nullopt;
    return FResult->Suggested.front();
}

void TCameraPictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (FPicture.isNull())
        return;
    // Only the part of the picture in view is drawn, however far it is zoomed.
    const QRectF seen = QRectF(ToCamera(QPointF(0, 0)), ToCamera(QPointF(width(), height())))
                            .intersected(QRectF(QPointF(0, 0), QSizeF(FPicture.size())));
    if (!seen.isEmpty())
        painter.drawImage(QRectF(ToWidget(seen.topLeft()), ToWidget(seen.bottomRight())), FPicture,
                          seen);
    if (FResult && FResult->Fit.Ok) {
        // The grid's cell borders: the whole grid once the offset is known, else the cells the
        // LEDs cover.
        const THomography& h = FResult->Fit.ToCamera;
        QRect cells = FResult->Fit.Span;
        if (FResult->OffsetKnown)
            cells = QRect(-FResult->Offset, QSize(FResult->GridWidth, FResult->GridHeight));
        const auto at = [&](double column, double row) {
            return ToWidget(h.Map(QPointF(column, row)));
        };
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(0, 170, 255, 150), 1));
        const double left = cells.left() - 0.5, right = cells.right() + 0.5;
        const double top = cells.top() - 0.5, bottom = cells.bottom() + 0.5;
        for (int c = 0; c <= cells.width(); ++c)
            painter.drawLine(at(left + c, top), at(left + c, bottom));
        for (int r = 0; r <= cells.height(); ++r)
            painter.drawLine(at(left, top + r), at(right, top + r));
    }
    const double radius = MarkRadius();
    painter.setBrush(Qt::NoBrush);
    for (const TMarkAt& m : Marks()) {
        painter.setPen(QPen(CameraMarkColour(m.Mark), 2));
        painter.drawEllipse(ToWidget(m.Camera), radius, radius);
    }
    // The LEDs the clicks were taken for: a white ring, the point and the cell it gives.
    if (FResult) {
        painter.setPen(QPen(Qt::white, 2));
        for (const TCameraClickTaken& t : FResult->Taken) {
            const QPointF c = ToWidget(t.Camera);
            painter.drawEllipse(c, radius + 4, radius + 4);
            DrawLabel(painter, c, radius + 7, -radius - 4,
                      QStringLiteral("组 %1 点 %2 → 列 %3, 行 %4")
                          .arg(t.Group + 1)
                          .arg(t.Point)
                          .arg(t.Column)
                          .arg(t.Row));
        }
    }
    // The LED the run asks the second click on: its point only, so that its cell is read off
    // the screen rather than taken from the first click.
    if (const auto suggested = SuggestedMark()) {
        const QPointF c = ToWidget(suggested->Camera);
        painter.setPen(QPen(SuggestedColour(), 2, Qt::DashLine));
        painter.drawEllipse(c, radius + 5, radius + 5);
        DrawLabel(painter, c, radius + 8, radius + 14,
                  QStringLiteral("再点这个LED: 组 %1 点 %2")
                      .arg(suggested->Group + 1)
                      .arg(suggested->Point));
    }
    if (FClick) {
        const QPointF c = ToWidget(*FClick);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(c - QPointF(8, 0), c + QPointF(8, 0));
        painter.drawLine(c - QPointF(0, 8), c + QPointF(0, 8));
        TCameraClickTaken led;
        if (FResult && CameraLedAt(*FResult, *FClick, &led)) {
            const QPointF at = ToWidget(led.Camera);
            painter.setPen(QPen(QColor(0, 200, 255), 2, Qt::DashLine));
            painter.drawEllipse(at, radius + 4, radius + 4);
            DrawLabel(painter, at, radius + 7, radius + 14,
                      QStringLiteral("组 %1 点 %2").arg(led.Group + 1).arg(led.Point));
        }
    }
}

void TCameraPictureView::mousePressEvent(QMouseEvent* event)
{
    if (FPicture.isNull())
        return;
    FPressAt = event->position();
    FPanFrom = FPan;
    FDragging = false;
    FPressButton = event->button();
}

void TCameraPictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (FPressButton == Qt::NoButton || FZoom <= 1)
        return;
    const QPointF moved = event->position() - FPressAt;
    if (!FDragging && moved.manhattanLength() < 5)
        return;
    FDragging = true;
    setCursor(Qt::ClosedHandCursor);
    FPan = FPanFrom + moved;
    ClampPan();
    update();
}

void TCameraPictureView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        FPressButton == Qt::LeftButton && !FDragging && event->button() == Qt::LeftButton;
    FPressButton = Qt::NoButton;
    if (FDragging)
        unsetCursor();
    FDragging = false;
    if (!click || FPicture.isNull())
        return;
    const QPointF camera = ToCamera(event->position());
    if (camera.x() >= 0 && camera.y() >= 0 && camera.x() < FPicture.width() &&
        camera.y() < FPicture.height())
        emit Clicked(camera);
}

void TCameraPictureView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click with the middle or right button shows the whole picture again.
    if (event->button() != Qt::LeftButton)
        ResetZoom();
    else
        mousePressEvent(event);
}

void TCameraPictureView::wheelEvent(QWheelEvent* event)
{
    if (FPicture.isNull() || !Zoomable)
        return;
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    SetZoom(FZoom * std::pow(1.25, steps), event->position());
    event->accept();
}

void TCameraPictureView::resizeEvent(QResizeEvent*)
{
    ClampPan();
}

// ---- the dialog ------------------------------------------------------------------------

namespace {

QString LegendText()
{
    const auto entry = [](TCameraMark mark, const char* text) {
        return QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
            .arg(CameraMarkColour(mark).name(), QString::fromUtf8(text));
    };
    return entry(TCameraMark::Sure, "确定") + QStringLiteral("&nbsp;&nbsp;&nbsp;") +
           entry(TCameraMark::Unsure, "不确定") + QStringLiteral("&nbsp;&nbsp;&nbsp;") +
           entry(TCameraMark::Conflict, "冲突 (反光或两点同一单元)");
}

} // namespace

TFormCameraWiring::TFormCameraWiring(TWiringSession& session, TPrompts& prompts,
                                     TLinkWorker* worker, const QString& virtualCameraUrl,
                                     QWidget* parent)
    : QDialog(parent), FSession(session), FPrompts(prompts), FWorker(worker),
      FVirtualUrl(virtualCameraUrl)
{
    setObjectName(QStringLiteral("FormCameraWiring"));
    setWindowTitle(QStringLiteral("相机连线"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);
    CreateSetupPage();
    CreateRunPage();
    CreateReviewPage();

    connect(&FRunner, &TCameraRunner::Opened, this, &TFormCameraWiring::SourceOpened);
    connect(&FRunner, &TCameraRunner::PreviewFrame, this, [this](const QImage& image) {
        (Page() == RunPage ? RunPicture : Preview)->SetPicture(image);
    });
    connect(&FRunner, &TCameraRunner::PreviewSettling, this, &TFormCameraWiring::PreviewSettling);
    connect(&FRunner, &TCameraRunner::PreviewFailed, this, [this](const QString& error) {
        FSourceReady = false;
        BtnStart->setEnabled(false);
        LblStatus->setText(error);
    });
    connect(&FRunner, &TCameraRunner::ExposureSet, this, [this](bool ok, const QString&) {
        if (!ok)
            LblStatus->setText(QStringLiteral("此相机不能设定曝光."));
    });
    connect(&FRunner, &TCameraRunner::Progress, this, &TFormCameraWiring::RunProgressed);
    connect(&FRunner, &TCameraRunner::Decoding, this,
            [this] { LblLeft->setText(QStringLiteral("正在解码...")); });
    connect(&FRunner, &TCameraRunner::Finished, this, &TFormCameraWiring::RunFinished);
    connect(&FSession, &TWiringSession::CellPicked, this, &TFormCameraWiring::CellPicked);
    // Whoever ends the session's pick ends this one.
    connect(&FSession, &TWiringSession::CellPickChanged, this, [this](bool on) {
        if (!on)
            SetCellPick(false);
    });
    SetPage(SetupPage);
    // The choices as the technician left them.
    FMyRegistry registry;
    const TCameraDialogSettings saved = LoadCameraDialogSettings(registry);
    EdUrl->setText(saved.Url);
    EdFolder->setText(saved.Folder);
    SpMaxPoints->setValue(saved.MaxPoints);
    for (int g = 0; g < 16; ++g)
        ChkGroups[g]->setChecked(saved.Chosen & (1u << g));
    (saved.Groups == QLatin1String("all")      ? RbAll
     : saved.Groups == QLatin1String("chosen") ? RbChosen
                                               : RbCurrent)
        ->setChecked(true);
    int source = 0;
    for (int i = 0; i < CbSource->count(); ++i)
        if (KindName(TSourceKind(CbSource->itemData(i).toInt())) == saved.Source) {
            source = i;
            break;
        }
    ChooseSource(source);
}

QString TFormCameraWiring::KindName(TSourceKind kind)
{
    switch (kind) {
    case Device:
        return QStringLiteral("device");
    case Url:
        return QStringLiteral("url");
    case Folder:
        return QStringLiteral("folder");
    case Virtual:
        break;
    }
    return QStringLiteral("virtual");
}

void TFormCameraWiring::SaveChoices()
{
    TCameraDialogSettings s;
    s.Source = KindName(SourceKind());
    s.Url = EdUrl->text().trimmed();
    s.Folder = EdFolder->text();
    s.Groups = RbAll->isChecked()      ? QStringLiteral("all")
               : RbChosen->isChecked() ? QStringLiteral("chosen")
                                       : QStringLiteral("current");
    for (int g = 0; g < 16; ++g)
        if (ChkGroups[g]->isChecked())
            s.Chosen |= 1u << g;
    s.MaxPoints = SpMaxPoints->value();
    FMyRegistry registry;
    SaveCameraDialogSettings(registry, s);
}

TFormCameraWiring::~TFormCameraWiring()
{
    SetCellPick(false);
}

void TFormCameraWiring::CreateSetupPage()
{
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);

    auto* sourceBox = new QGroupBox(QStringLiteral("相机"), page);
    auto* form = new QFormLayout(sourceBox);
    CbSource = new QComboBox(sourceBox);
    CbSource->setObjectName(QStringLiteral("CbSource"));
    if (!FVirtualUrl.isEmpty())
        CbSource->addItem(QStringLiteral("练习卡的虚拟相机"), int(Virtual));
    for (const TV4l2Device& d : ListV4l2Devices()) {
        CbSource->addItem(QStringLiteral("摄像头 %1 (%2)").arg(d.Name, d.Path), int(Device));
        CbSource->setItemData(CbSource->count() - 1, d.Path, Qt::UserRole + 1);
    }
    CbSource->addItem(QStringLiteral("网络视频流 (MJPEG 网址)"), int(Url));
    CbSource->addItem(QStringLiteral("图片文件夹 (重放记录的连线)"), int(Folder));
    connect(CbSource, QOverload<int>::of(&QComboBox::activated), this,
            &TFormCameraWiring::ChooseSource);
    auto* sourceLabel = new QLabel(QStringLiteral("来源(&C)"), sourceBox);
    sourceLabel->setBuddy(CbSource);
    form->addRow(sourceLabel, CbSource);
#ifndef __linux__
    // USB cameras are reached through Video4Linux, which only Linux has.
    auto* usbNote = new QLabel(QStringLiteral("USB 摄像头只在 Linux 上可用; 在这里请用手机或网络"
                                              "相机的视频流 (MJPEG 网址), 或图片文件夹."),
                               sourceBox);
    usbNote->setObjectName(QStringLiteral("LbUsbNote"));
    usbNote->setWordWrap(true);
    form->addRow(QString(), usbNote);
#endif

    EdUrl = new QLineEdit(sourceBox);
    EdUrl->setObjectName(QStringLiteral("EdUrl"));
    EdUrl->setPlaceholderText(QStringLiteral("http://手机或网络相机的地址/video"));
    connect(EdUrl, &QLineEdit::returnPressed, this, &TFormCameraWiring::OpenSource);
    form->addRow(QStringLiteral("网址"), EdUrl);
    auto* folderRow = new QHBoxLayout;
    EdFolder = new QLineEdit(sourceBox);
    EdFolder->setObjectName(QStringLiteral("EdFolder"));
    BtnFolder = new QPushButton(QStringLiteral("浏览..."), sourceBox);
    BtnFolder->setObjectName(QStringLiteral("BtnFolder"));
    connect(BtnFolder, &QPushButton::clicked, this, [this] {
        const QString folder =
            FPrompts.ChooseFolder(this, QStringLiteral("选择图片文件夹"), EdFolder->text());
        if (!folder.isEmpty()) {
            EdFolder->setText(QDir::toNativeSeparators(folder));
            OpenSource();
        }
    });
    folderRow->addWidget(EdFolder);
    folderRow->addWidget(BtnFolder);
    form->addRow(QStringLiteral("文件夹"), folderRow);

    BtnOpen = new QPushButton(QStringLiteral("打开(&O)"), sourceBox);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    connect(BtnOpen, &QPushButton::clicked, this, &TFormCameraWiring::OpenSource);
    form->addRow(QString(), BtnOpen);

    Preview = new TCameraPictureView(sourceBox);
    Preview->setObjectName(QStringLiteral("Preview"));
    form->addRow(Preview);

    auto* exposureRow = new QHBoxLayout;
    ChkExposure = new QCheckBox(QStringLiteral("固定曝光(&E)"), sourceBox);
    ChkExposure->setObjectName(QStringLiteral("ChkExposure"));
    SpExposure = new QSpinBox(sourceBox);
    SpExposure->setObjectName(QStringLiteral("SpExposure"));
    SpExposure->setRange(100, 200000);
    SpExposure->setSingleStep(1000);
    SpExposure->setValue(20000);
    SpExposure->setSuffix(QStringLiteral(" 微秒"));
    const auto applyExposure = [this] {
        if (ChkExposure->isChecked())
            FRunner.SetExposure(SpExposure->value());
    };
    connect(ChkExposure, &QCheckBox::toggled, this, applyExposure);
    connect(SpExposure, &QSpinBox::editingFinished, this, applyExposure);
    exposureRow->addWidget(ChkExposure);
    exposureRow->addWidget(SpExposure);
    exposureRow->addStretch();
    form->addRow(exposureRow);
    layout->addWidget(sourceBox);

    auto* groupBox = new QGroupBox(QStringLiteral("连线的组"), page);
    auto* groups = new QGridLayout(groupBox);
    RbCurrent = new QRadioButton(QStringLiteral("当前组 (组号 %1)(&U)").arg(FSession.Group() + 1),
                                 groupBox);
    RbCurrent->setObjectName(QStringLiteral("RbCurrent"));
    RbChosen = new QRadioButton(QStringLiteral("选定的组(&H)"), groupBox);
    RbChosen->setObjectName(QStringLiteral("RbChosen"));
    RbAll = new QRadioButton(QStringLiteral("全部 16 组(&L)"), groupBox);
    RbAll->setObjectName(QStringLiteral("RbAll"));
    RbCurrent->setChecked(true);
    groups->addWidget(RbCurrent, 0, 0, 1, 8);
    groups->addWidget(RbChosen, 1, 0, 1, 8);
    for (int g = 0; g < 16; ++g) {
        ChkGroups[g] = new QCheckBox(QString::number(g + 1), groupBox);
        ChkGroups[g]->setObjectName(QStringLiteral("ChkGroup%1").arg(g + 1));
        groups->addWidget(ChkGroups[g], 2 + g / 8, g % 8);
        // Ticking a group chooses the chosen groups.
        connect(ChkGroups[g], &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                RbChosen->setChecked(true);
        });
    }
    groups->addWidget(RbAll, 4, 0, 1, 8);
    auto* maxLabel = new QLabel(QStringLiteral("每组最多点数(&M)"), groupBox);
    SpMaxPoints = new QSpinBox(groupBox);
    SpMaxPoints->setObjectName(QStringLiteral("SpMaxPoints"));
    SpMaxPoints->setRange(1, 2048);
    SpMaxPoints->setValue(2048);
    maxLabel->setBuddy(SpMaxPoints);
    groups->addWidget(maxLabel, 5, 0, 1, 4);
    groups->addWidget(SpMaxPoints, 5, 4, 1, 4);
    // Tab runs from the chosen groups through their boxes.
    QWidget::setTabOrder(RbCurrent, RbChosen);
    QWidget::setTabOrder(RbChosen, ChkGroups[0]);
    for (int g = 1; g < 16; ++g)
        QWidget::setTabOrder(ChkGroups[g - 1], ChkGroups[g]);
    QWidget::setTabOrder(ChkGroups[15], RbAll);
    QWidget::setTabOrder(RbAll, SpMaxPoints);
    layout->addWidget(groupBox);

    LblStatus = new QLabel(page);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    LblStatus->setWordWrap(true);
    layout->addWidget(LblStatus);
    LblSettling = new QLabel(page);
    LblSettling->setObjectName(QStringLiteral("LblSettling"));
    LblSettling->setWordWrap(true);
    LblSettling->setStyleSheet(QStringLiteral("color: #b05000"));
    LblSettling->hide();
    layout->addWidget(LblSettling);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnStart = new QPushButton(QStringLiteral("开始(&S)"), page);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->setEnabled(false);
    connect(BtnStart, &QPushButton::clicked, this, &TFormCameraWiring::StartClick);
    auto* cancel = new QPushButton(QStringLiteral("取消"), page);
    connect(cancel, &QPushButton::clicked, this, &TFormCameraWiring::DiscardClick);
    buttons->addWidget(BtnStart);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    Pages->addWidget(page);
}

void TFormCameraWiring::CreateRunPage()
{
    auto* page = new QWidget(Pages);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(
        new QLabel(QStringLiteral("控制卡正在点亮编码, 相机正在拍摄. 请不要移动相机."), page));
    RunPicture = new TCameraPictureView(page);
    RunPicture->setObjectName(QStringLiteral("RunPicture"));
    layout->addWidget(RunPicture, 1);
    Progress = new QProgressBar(page);
    Progress->setObjectName(QStringLiteral("Progress"));
    layout->addWidget(Progress);
    LblLeft = new QLabel(page);
    LblLeft->setObjectName(QStringLiteral("LblLeft"));
    layout->addWidget(LblLeft);
    LblRunSettling = new QLabel(
        QStringLiteral("拍摄开始时相机画面的亮度还在变化 (相机在自动调整曝光, 白平衡或对焦), "
                       "读数可能较弱. 请不要移动相机; 结果不好时请锁定曝光, 等画面稳定后再拍."),
        page);
    LblRunSettling->setObjectName(QStringLiteral("LblRunSettling"));
    LblRunSettling->setWordWrap(true);
    LblRunSettling->setStyleSheet(QStringLiteral("color: #b05000"));
    LblRunSettling->hide();
    layout->addWidget(LblRunSettling);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnStop = new QPushButton(QStringLiteral("停止(&T)"), page);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    connect(BtnStop, &QPushButton::clicked, this, &TFormCameraWiring::StopClick);
    buttons->addWidget(BtnStop);
    layout->addLayout(buttons);
    layout->addStretch();
    Pages->addWidget(page);
}

void TFormCameraWiring::CreateReviewPage()
{
    auto* page = new QWidget(Pages);
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    Review = new TCameraPictureView(page);
    Review->setObjectName(QStringLiteral("Review"));
    Review->Zoomable = true;
    Review->setToolTip(QStringLiteral("滚轮缩放, 拖动平移, 右键双击显示整张照片"));
    connect(Review, &TCameraPictureView::Clicked, this, &TFormCameraWiring::PictureClicked);
    left->addWidget(Review, 1);
    auto* legend = new QLabel(LegendText(), page);
    legend->setObjectName(QStringLiteral("LblLegend"));
    left->addWidget(legend);
    LblSummary = new QLabel(page);
    LblSummary->setObjectName(QStringLiteral("LblSummary"));
    LblSummary->setWordWrap(true);
    left->addWidget(LblSummary);
    layout->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    OffsetBox = new QGroupBox(QStringLiteral("LED在网格中的位置"), page);
    OffsetBox->setObjectName(QStringLiteral("OffsetBox"));
    auto* offset = new QFormLayout(OffsetBox);
    LblClickHint = new QLabel(OffsetBox);
    LblClickHint->setObjectName(QStringLiteral("LblClickHint"));
    LblClickHint->setWordWrap(true);
    offset->addRow(LblClickHint);
    SpColumn = new QSpinBox(OffsetBox);
    SpColumn->setObjectName(QStringLiteral("SpColumn"));
    SpRow = new QSpinBox(OffsetBox);
    SpRow->setObjectName(QStringLiteral("SpRow"));
    auto* columnLabel = new QLabel(QStringLiteral("列(&N)"), OffsetBox);
    columnLabel->setBuddy(SpColumn);
    auto* rowLabel = new QLabel(QStringLiteral("行(&W)"), OffsetBox);
    rowLabel->setBuddy(SpRow);
    offset->addRow(columnLabel, SpColumn);
    offset->addRow(rowLabel, SpRow);
    BtnPickCell = new QPushButton(QStringLiteral("在网格中点选(&G)"), OffsetBox);
    BtnPickCell->setObjectName(QStringLiteral("BtnPickCell"));
    BtnPickCell->setCheckable(true);
    BtnPickCell->setToolTip(
        QStringLiteral("按下后在主窗口的网格中单击LED所在的单元, 列和行随之填好; Esc 结束"));
    connect(BtnPickCell, &QPushButton::toggled, this, &TFormCameraWiring::SetCellPick);
    offset->addRow(BtnPickCell);
    BtnOffset = new QPushButton(QStringLiteral("这个LED在此单元(&K)"), OffsetBox);
    BtnOffset->setObjectName(QStringLiteral("BtnOffset"));
    connect(BtnOffset, &QPushButton::clicked, this, &TFormCameraWiring::OffsetClick);
    offset->addRow(BtnOffset);
    BtnClearClicks = new QPushButton(QStringLiteral("重新点击(&R)"), OffsetBox);
    BtnClearClicks->setObjectName(QStringLiteral("BtnClearClicks"));
    BtnClearClicks->setToolTip(QStringLiteral("去掉已采用的点击, 从第一个点击重新开始"));
    connect(BtnClearClicks, &QPushButton::clicked, this, &TFormCameraWiring::ClearClicksClick);
    offset->addRow(BtnClearClicks);
    LblClick = new QLabel(OffsetBox);
    LblClick->setObjectName(QStringLiteral("LblClick"));
    LblClick->setWordWrap(true);
    offset->addRow(LblClick);
    right->addWidget(OffsetBox);

    ChkUnsure = new QCheckBox(QStringLiteral("也应用不确定的点(&I)"), page);
    ChkUnsure->setObjectName(QStringLiteral("ChkUnsure"));
    connect(ChkUnsure, &QCheckBox::toggled, this, &TFormCameraWiring::UpdateReview);
    right->addWidget(ChkUnsure);
    auto* listLabel = new QLabel(
        QStringLiteral("未放置的点 (单击一项, 控制卡点亮该点, 再在网格中单击放置):"), page);
    listLabel->setWordWrap(true);
    right->addWidget(listLabel);
    ListLeft = new QListWidget(page);
    ListLeft->setObjectName(QStringLiteral("ListLeft"));
    connect(ListLeft, &QListWidget::itemClicked, this, &TFormCameraWiring::LeftItemClicked);
    right->addWidget(ListLeft, 1);
    OldBox = new QGroupBox(QStringLiteral("未找到的点在设计中的旧单元"), page);
    OldBox->setObjectName(QStringLiteral("OldBox"));
    auto* old = new QVBoxLayout(OldBox);
    RbKeepOld = new QRadioButton(QStringLiteral("保留, 在网格中标为待查(&B)"), OldBox);
    RbKeepOld->setObjectName(QStringLiteral("RbKeepOld"));
    RbEmptyOld = new QRadioButton(QStringLiteral("清空(&Y)"), OldBox);
    RbEmptyOld->setObjectName(QStringLiteral("RbEmptyOld"));
    RbKeepOld->setChecked(true);
    connect(RbKeepOld, &QRadioButton::toggled, this, &TFormCameraWiring::UpdateReview);
    old->addWidget(RbKeepOld);
    old->addWidget(RbEmptyOld);
    right->addWidget(OldBox);
    auto* buttons = new QHBoxLayout;
    BtnApply = new QPushButton(QStringLiteral("应用(&A)"), page);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    connect(BtnApply, &QPushButton::clicked, this, &TFormCameraWiring::ApplyClick);
    BtnDiscard = new QPushButton(QStringLiteral("放弃(&D)"), page);
    BtnDiscard->setObjectName(QStringLiteral("BtnDiscard"));
    connect(BtnDiscard, &QPushButton::clicked, this, &TFormCameraWiring::DiscardClick);
    BtnPicture = new QPushButton(QStringLiteral("用作底图(&P)"), page);
    BtnPicture->setObjectName(QStringLiteral("BtnPicture"));
    BtnPicture->setToolTip(QStringLiteral("把相机照片按网格校正后显示在网格下"));
    connect(BtnPicture, &QPushButton::clicked, this, &TFormCameraWiring::PictureClick);
    buttons->addWidget(BtnPicture);
    buttons->addStretch();
    buttons->addWidget(BtnApply);
    buttons->addWidget(BtnDiscard);
    right->addLayout(buttons);
    layout->addLayout(right, 2);
    Pages->addWidget(page);
}

TFormCameraWiring::TPage TFormCameraWiring::Page() const
{
    return TPage(Pages->currentIndex());
}

void TFormCameraWiring::SetPage(TPage page)
{
    // What the picture's settling said holds for the source and the run it was seen in.
    LblSettling->hide();
    LblRunSettling->hide();
    Pages->setCurrentIndex(int(page));
    static const char* const titles[] = {"相机连线", "相机连线 - 拍摄中", "相机连线 - 审核"};
    setWindowTitle(QString::fromUtf8(titles[page]));
}

const TCameraResult* TFormCameraWiring::Result() const
{
    return FOutcome ? &FOutcome->Result : nullptr;
}

TFormCameraWiring::TSourceKind TFormCameraWiring::SourceKind() const
{
    return TSourceKind(CbSource->currentData().toInt());
}

void TFormCameraWiring::ChooseSource(int index)
{
    CbSource->setCurrentIndex(index);
    const TSourceKind kind = SourceKind();
    EdUrl->setEnabled(kind == Url);
    EdFolder->setEnabled(kind == Folder);
    BtnFolder->setEnabled(kind == Folder);
    FRunner.Close();
    FSourceReady = false;
    BtnStart->setEnabled(false);
    LblSettling->hide();
    FPreviewSettling = false;
    Preview->SetPicture(QImage());
    ChkExposure->setEnabled(false);
    SpExposure->setEnabled(false);
    LblStatus->clear();
    FRunMessage.clear();
    if (kind == Virtual || kind == Device)
        OpenSource();
}

void TFormCameraWiring::OpenSource()
{
    std::unique_ptr<TFrameSource> source;
    QString error;
    bool replay = false;
    switch (SourceKind()) {
    case Virtual:
        source = std::make_unique<TMjpegHttpSource>(FVirtualUrl);
        break;
    case Url: {
        const QString url = EdUrl->text().trimmed();
        if (!TMjpegHttpSource::CheckUrl(url, &error)) {
            LblStatus->setText(error);
            return;
        }
        source = std::make_unique<TMjpegHttpSource>(url);
        break;
    }
    case Folder:
        source = std::make_unique<TImageFolderSource>(QDir::fromNativeSeparators(EdFolder->text()),
                                                      ReplayIntervalMs);
        replay = true;
        break;
    case Device:
        source = std::make_unique<TV4l2Source>(CbSource->currentData(Qt::UserRole + 1).toString());
        break;
    }
    FSourceReady = false;
    BtnStart->setEnabled(false);
    SaveChoices();
    LblStatus->setText(QStringLiteral("正在打开 %1 ...").arg(source->Description()));
    // A new source is judged afresh.
    LblSettling->hide();
    FPreviewSettling = false;
    FRunner.Open(std::move(source), replay);
}

void TFormCameraWiring::SourceOpened(bool ok, const QString& error, bool exposure, int minUs,
                                     int maxUs)
{
    FSourceReady = ok;
    BtnStart->setEnabled(ok);
    ChkExposure->setEnabled(ok && exposure);
    SpExposure->setEnabled(ok && exposure);
    if (exposure && maxUs > minUs)
        SpExposure->setRange(minUs, maxUs);
    QString text;
    if (!ok)
        text = QStringLiteral("相机打不开: %1").arg(error);
    else if (!FRunMessage.isEmpty())
        text = QStringLiteral("排除原因后可以再按 开始.");
    else if (SourceKind() == Folder)
        text = QStringLiteral("已打开图片文件夹, 按 开始 重放其中的连线.");
    else if (exposure)
        text = QStringLiteral("相机已打开. 请固定曝光, 让屏的LED不过亮.");
    else
        text = QStringLiteral("相机已打开 (此相机不能设定曝光).");
    // What ended the last run stays in view.
    if (!FRunMessage.isEmpty())
        text = FRunMessage + QLatin1Char(' ') + text;
    LblStatus->setText(text);
}

std::vector<int> TFormCameraWiring::ChosenGroups() const
{
    std::vector<int> groups;
    if (RbCurrent->isChecked())
        groups.push_back(FSession.Group());
    for (int g = 0; g < 16; ++g)
        if (RbAll->isChecked() || (RbChosen->isChecked() && ChkGroups[g]->isChecked()))
            groups.push_back(g);
    return groups;
}

void TFormCameraWiring::StartClick()
{
    if (!FSourceReady || FRunner.Running())
        return;
    TPatternOptions options;
    options.Groups = ChosenGroups();
    options.MaxPoints = SpMaxPoints->value();
    options.P08P16 = FSession.Header().P08P16;
    if (options.Groups.empty()) {
        LblStatus->setText(QStringLiteral("请选定要连线的组."));
        return;
    }
    std::unique_ptr<TCaptureCard> card;
    if (SourceKind() != Folder) {
        if (!FWorker) {
            LblStatus->setText(CameraErrorText(QStringLiteral("the link to the card is not open")));
            return;
        }
        card = std::make_unique<TLinkWorkerCard>(*FWorker);
    }
    SaveChoices();
    FGridWidth = FSession.Header().Width;
    FGridHeight = FSession.Header().Height;
    Progress->setRange(0, 1);
    Progress->setValue(0);
    LblLeft->setText(QStringLiteral("正在测量相机的延迟..."));
    SetPage(RunPage);
    // A picture still settling in the preview is said at once; the run's reports follow.
    LblRunSettling->setVisible(FPreviewSettling);
    FRan = true;
    FRunner.Start(options, FGridWidth, FGridHeight, std::move(card));
}

void TFormCameraWiring::StopClick()
{
    BtnStop->setEnabled(false);
    LblLeft->setText(QStringLiteral("正在停止..."));
    FRunner.Stop();
}

void TFormCameraWiring::PreviewSettling(bool settling)
{
    // What to do depends on whether this dialog can fix the camera's exposure.
    LblSettling->setText(
        ChkExposure->isEnabled()
            ? QStringLiteral("相机画面的亮度还在变化 (相机在自动调整曝光, 白平衡或对焦). "
                             "请固定曝光, 或等画面稳定后再按 开始.")
            : QStringLiteral("相机画面的亮度还在变化 (相机在自动调整曝光, 白平衡或对焦). "
                             "请等画面稳定后再按 开始, 或在相机上锁定曝光."));
    LblSettling->setVisible(settling);
    FPreviewSettling = settling;
}

void TFormCameraWiring::RunProgressed(int done, int total, qint64 leftUs, bool settling)
{
    LblRunSettling->setVisible(settling);
    Progress->setRange(0, total);
    Progress->setValue(done);
    LblLeft->setText(QStringLiteral("剩余时间: 约 %1 秒").arg((leftUs + 999999) / 1000000));
}

void TFormCameraWiring::RunFinished(bool ok, const QString& error)
{
    BtnStop->setEnabled(true);
    FRunner.Close();
    if (!ok) {
        // A run stopped half way leaves its last pattern lit.
        if (FWorker && SourceKind() != Folder) {
            TLinkRequest clear;
            clear.Kind = QStringLiteral("camera");
            clear.Calls = {TLinkCall::MakeClrScr()};
            FWorker->Post(std::move(clear));
        }
        SetPage(SetupPage);
        // The source opens again, ready for another start.
        FRunMessage = error;
        OpenSource();
        return;
    }
    FRunMessage.clear();
    FOutcome = FRunner.Outcome();
    ShowReview();
}

void TFormCameraWiring::ShowReview()
{
    FClick.reset();
    FClicks.clear();
    FApplied = false;
    // The result checked against the design: its wired points and the cells other groups hold.
    FOutcome->Result = BuildCameraResult(*FOutcome->Plan, FOutcome->Decoded, FGridWidth,
                                         FGridHeight, CameraContextOf(FSession.Document()));
    if (!FOutcome->Result.Error.isEmpty())
        FOutcome->Result.Error = CameraErrorText(FOutcome->Result.Error);
    LblClick->clear();
    Review->SetPicture(FOutcome->Picture);
    Review->SetClick(FClick);
    // Columns and rows from 0, as the status bar counts them.
    SpColumn->setRange(0, std::max(0, FGridWidth - 1));
    SpRow->setRange(0, std::max(0, FGridHeight - 1));
    BtnDiscard->setText(QStringLiteral("放弃(&D)"));
    SetPage(ReviewPage);
    // The review leaves the window free, so that the points left are placed by the usual click.
    if (isVisible() && windowModality() != Qt::NonModal) {
        hide();
        setWindowModality(Qt::NonModal);
        show();
    }
    UpdateReview();
}

void TFormCameraWiring::UpdateReview()
{
    if (!FOutcome)
        return;
    const TCameraResult& result = FOutcome->Result;
    Review->SetResult(&result);
    const bool asking =
        (!result.OffsetKnown || result.ClickUnconfirmed) && result.Fit.Ok && !FApplied;
    OffsetBox->setVisible(asking);
    if (!asking)
        SetCellPick(false);
    TCameraClickTaken pending;
    const bool onLed = FClick && CameraLedAt(result, *FClick, &pending);
    BtnOffset->setEnabled(onLed);
    BtnClearClicks->setEnabled(!FClicks.empty());
    if (FClicks.empty() && result.Candidates.size() > 1)
        LblClickHint->setText(
            QStringLiteral("画面可以有 %1 种方向, 位置未定: 在图上点一个LED, "
                           "填它所在的列和行 (从 0 数起, 同状态栏), 或在网格中点选它的单元.")
                .arg(result.Candidates.size()));
    else if (FClicks.empty())
        LblClickHint->setText(
            QStringLiteral("LED在网格中的位置未定: 在图上点一个LED, 填它所在的列和"
                           "行 (从 0 数起, 同状态栏), 或在网格中点选它的单元."));
    else if (result.ClickUnconfirmed && !result.Suggested.empty())
        LblClickHint->setText(
            QStringLiteral("一个点击无从核对, 各LED暂标为不确定: 请再点一个离第一个远的LED "
                           "(例如组 %1 点 %2), 填它所在的列和行.")
                .arg(result.Suggested.front().Group + 1)
                .arg(result.Suggested.front().Point));
    else if (result.ClickUnconfirmed)
        LblClickHint->setText(QStringLiteral("一个点击无从核对, 各LED暂标为不确定: 请再点一个离"
                                             "第一个远的LED, 填它所在的列和行."));
    else
        LblClickHint->setText(QStringLiteral("一个点击定不出画面的方向: 请再点一个离第一个远的LED, "
                                             "填它所在的列和行."));
    if (FClick && !onLed)
        LblClick->setText(
            QStringLiteral("此处半个LED间距之内没有找到的LED, 请点在一个标出的LED上."));
    else if (onLed)
        LblClick->setText(
            QStringLiteral("点击的LED: 组 %1 点 %2").arg(pending.Group + 1).arg(pending.Point));
    BtnPicture->setEnabled(FPictureSink && result.Fit.Ok && result.OffsetKnown &&
                           !FOutcome->Picture.isNull());
    const bool unsure = ChkUnsure->isChecked();
    int sure = 0, doubtful = 0, conflicts = 0, unfound = 0;
    int applicable = 0; // the points 应用 would place
    ListLeft->clear();
    if (!FApplied)
        FOldCells.clear();
    const TDesignHeader& header = FSession.Header();
    for (const TCameraGroupResult& g : result.Groups) {
        // Where the design holds each point of the group now (before 应用: the old cells).
        std::map<int, QPoint> heldAt;
        const TGroupBlock& block = FSession.Document().Group(g.Group);
        for (int row = 0; row < header.Height; ++row)
            for (int column = 0; column < header.Width; ++column) {
                const int cell = row * header.Width + column;
                if (cell < kMaxCells && block.Cells[cell] != 0)
                    heldAt.emplace(block.Cells[cell], QPoint(column, row));
            }
        std::vector<std::pair<int, QString>> left;
        int lastSure = 0;
        for (const TCameraPlacement& p : g.Points) {
            const TCameraMark mark = CameraMarkOf(p);
            sure += mark == TCameraMark::Sure;
            doubtful += mark == TCameraMark::Unsure;
            conflicts += mark == TCameraMark::Conflict;
            if (mark == TCameraMark::Sure)
                lastSure = std::max(lastSure, p.Point);
            applicable += p.Placed() && (p.Sure() || unsure);
            if (!result.OffsetKnown)
                continue;
            if (!p.Placed() || (!p.Sure() && !unsure))
                left.emplace_back(p.Point,
                                  p.Flags & kPlacementOutside ? QStringLiteral("超出网格")
                                  : p.Flags & kPlacementHeld ? QStringLiteral("单元属于其他组")
                                  : mark == TCameraMark::Conflict ? QStringLiteral("冲突")
                                  : p.Flags & kPlacementWired ? QStringLiteral("与已连的单元不同")
                                  : p.Flags & kPlacementClick ? QStringLiteral("只凭一个点击")
                                                              : QStringLiteral("不确定"));
        }
        // Codes past the last sure point are a stray reading more likely than the chain's end.
        for (int point : g.Unfound)
            if (point < lastSure) {
                ++unfound;
                const auto held = heldAt.find(point);
                if (!FApplied && held != heldAt.end())
                    FOldCells.push_back({g.Group, point, held->second});
                if (!IsOldPoint(g.Group, point)) {
                    left.emplace_back(point, QStringLiteral("未找到"));
                    continue;
                }
                const QPoint at = OldCellOf(g.Group, point);
                const QString where = QStringLiteral("旧单元 (%1, %2)").arg(at.x()).arg(at.y());
                left.emplace_back(
                    point, QStringLiteral("未找到, %1 %2")
                               .arg(where, FApplied ? (FOldEmptied ? QStringLiteral("已清空")
                                                                   : QStringLiteral("保留待查"))
                                           : RbEmptyOld->isChecked() ? QStringLiteral("将清空")
                                                                     : QStringLiteral("保留待查")));
            }
        std::sort(left.begin(), left.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& l : left) {
            auto* item = new QListWidgetItem(
                QStringLiteral("组号 %1  点 %2  %3").arg(g.Group + 1).arg(l.first).arg(l.second),
                ListLeft);
            item->setData(Qt::UserRole, g.Group);
            item->setData(Qt::UserRole + 1, l.first);
            if (l.second.contains(QLatin1String("旧单元")))
                item->setBackground(QColor(255, 235, 150));
        }
    }
    // 应用 once the proposal places points: not while every one rests on a click unchecked,
    // unless the unsure ones are asked for too.
    BtnApply->setEnabled(result.OffsetKnown && !FApplied && applicable > 0);
    OldBox->setVisible(!FOldCells.empty());
    OldBox->setEnabled(!FApplied);
    MarkOldCells();
    QString summary = QStringLiteral("找到 %1 点: 确定 %2, 不确定 %3, 冲突 %4; 未找到 %5 点.")
                          .arg(result.Found())
                          .arg(sure)
                          .arg(doubtful)
                          .arg(conflicts)
                          .arg(unfound);
    if (!result.Error.isEmpty())
        summary += QLatin1Char(' ') + result.Error;
    if (!result.FitDoubt.isEmpty())
        summary += QLatin1Char(' ') + result.FitDoubt + QStringLiteral(" 所有点都标为不确定.");
    if (FApplied)
        summary += QStringLiteral(" 已应用 (可以撤销).");
    LblSummary->setText(summary);
}

void TFormCameraWiring::PictureClicked(const QPointF& camera)
{
    if (!FOutcome || (FOutcome->Result.OffsetKnown && !FOutcome->Result.ClickUnconfirmed) ||
        FApplied)
        return;
    FClick = camera;
    LblClick->clear();
    Review->SetClick(FClick);
    UpdateReview();
}

void TFormCameraWiring::SetCellPick(bool on)
{
    // Another tool's pick stays its own.
    if (on && !FPicking && FSession.CellPick())
        on = false;
    {
        const QSignalBlocker blocker(BtnPickCell);
        BtnPickCell->setChecked(on);
    }
    if (on == FPicking)
        return;
    FPicking = on;
    FSession.SetCellPick(on);
    if (on) {
        qApp->installEventFilter(this);
        LblClick->setText(QStringLiteral("请在主窗口的网格中单击此LED所在的单元 (Esc 结束点选)."));
    } else {
        qApp->removeEventFilter(this);
        LblClick->clear();
    }
}

void TFormCameraWiring::CellPicked(const QPoint& cell)
{
    if (!FPicking)
        return;
    SpColumn->setValue(cell.x());
    SpRow->setValue(cell.y());
    LblClick->setText(QStringLiteral("网格中点选的单元: 列 %1, 行 %2").arg(cell.x()).arg(cell.y()));
    // Back to the dialog, where the cell is confirmed.
    if (isVisible()) {
        activateWindow();
        if (BtnOffset->isEnabled())
            BtnOffset->setFocus();
    }
}

bool TFormCameraWiring::eventFilter(QObject* watched, QEvent* event)
{
    // Esc over the window or this dialog ends the pick (and only the pick).
    if (FPicking && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()) {
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window == this || (parentWidget() && window == parentWidget()->window())) {
            SetCellPick(false);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormCameraWiring::ClearClicksClick()
{
    if (!FOutcome || FClicks.empty())
        return;
    // A mistaken first click would refuse every right one after it: start again without it.
    FClicks.clear();
    FClick.reset();
    Review->SetClick(FClick);
    FOutcome->Result = BuildCameraResult(*FOutcome->Plan, FOutcome->Decoded, FGridWidth,
                                         FGridHeight, CameraContextOf(FSession.Document()));
    if (!FOutcome->Result.Error.isEmpty())
        FOutcome->Result.Error = CameraErrorText(FOutcome->Result.Error);
    LblClick->clear();
    UpdateReview();
}

void TFormCameraWiring::OffsetClick()
{
    if (!FOutcome || !FClick)
        return;
    TCameraClick click;
    click.Camera = *FClick;
    click.Column = SpColumn->value();
    click.Row = SpRow->value();
    TCameraContext context = CameraContextOf(FSession.Document());
    context.Clicks = FClicks;
    context.Clicks.push_back(click);
    TCameraResult result =
        BuildCameraResult(*FOutcome->Plan, FOutcome->Decoded, FGridWidth, FGridHeight, context);
    FClick.reset();
    Review->SetClick(FClick);
    if (!result.ClickError.isEmpty()) {
        // A refused click changes nothing; the reason stays in view.
        UpdateReview();
        LblClick->setText(result.ClickError);
        return;
    }
    if (!result.Error.isEmpty())
        result.Error = CameraErrorText(result.Error);
    FClicks = context.Clicks;
    FOutcome->Result = std::move(result);
    LblClick->clear();
    UpdateReview();
}

void TFormCameraWiring::ApplyClick()
{
    if (!FOutcome || FApplied)
        return;
    QString message;
    const int group = FSession.Group();
    std::vector<std::pair<int, int>> emptied;
    if (RbEmptyOld->isChecked())
        for (const TOldCell& o : FOldCells)
            emptied.emplace_back(o.Group, o.Point);
    if (!ApplyCameraResult(FSession.Document(), FOutcome->Result, ChkUnsure->isChecked(),
                           FSession.Point(), &message, &emptied)) {
        FPrompts.ShowError(this, message);
        return;
    }
    // The view stays on the group the technician was on.
    if (FSession.Group() != group)
        FSession.ChooseGroup(group);
    FApplied = true;
    FOldEmptied = !emptied.empty();
    std::vector<std::vector<QPoint>> cells;
    for (int g = 0; g < kGroupCount; ++g)
        cells.push_back(CameraPlacedCells(FOutcome->Result, g, ChkUnsure->isChecked()));
    FSession.SetCameraCells(std::move(cells));
    BtnApply->setEnabled(false);
    BtnDiscard->setText(QStringLiteral("关闭(&X)"));
    UpdateReview();
}

bool TFormCameraWiring::IsOldPoint(int group, int point) const
{
    return std::any_of(FOldCells.begin(), FOldCells.end(),
                       [&](const TOldCell& o) { return o.Group == group && o.Point == point; });
}

QPoint TFormCameraWiring::OldCellOf(int group, int point) const
{
    for (const TOldCell& o : FOldCells)
        if (o.Group == group && o.Point == point)
            return o.Cell;
    return QPoint(-1, -1);
}

// The old cells kept of the current group are selected on the grid, so that they stand out
// until the technician checks them.
void TFormCameraWiring::MarkOldCells()
{
    if (FOldCells.empty() || (FApplied && FOldEmptied) || (!FApplied && RbEmptyOld->isChecked())) {
        // The mark goes with the cells it marked.
        if (FOldMarked)
            FSession.SetSelection(QRect());
        FOldMarked = false;
        return;
    }
    const TDesignHeader& header = FSession.Header();
    TCellSelection cells(header.Width, header.Height);
    for (const TOldCell& o : FOldCells)
        if (o.Group == FSession.Group())
            cells.Add(o.Cell.x(), o.Cell.y());
    if (!cells.Empty()) {
        FSession.SetSelectedCells(cells);
        FOldMarked = true;
    }
}

void TFormCameraWiring::SetPictureSink(std::function<bool(const QImage&)> sink)
{
    FPictureSink = std::move(sink);
    UpdateReview();
}

void TFormCameraWiring::PictureClick()
{
    if (!FOutcome || !FPictureSink)
        return;
    const TCameraResult& result = FOutcome->Result;
    // About the camera's own resolution at the LEDs, within what the view needs.
    const int cellPixels = std::clamp(int(std::lround(result.Fit.Spacing)), 4, 32);
    const QImage picture = RectifyCameraPicture(FOutcome->Picture, result, cellPixels);
    if (picture.isNull())
        return;
    FPictureSink(picture);
}

void TFormCameraWiring::DiscardClick()
{
    close();
}

void TFormCameraWiring::LeftItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    const int group = item->data(Qt::UserRole).toInt();
    if (group != FSession.Group())
        FSession.ChooseGroup(group);
    FSession.SetPoint(item->data(Qt::UserRole + 1).toInt());
}

void TFormCameraWiring::reject()
{
    SetCellPick(false);
    FRunner.Stop();
    FRunner.Close();
    LightCurrentPoint();
    QDialog::reject();
}

void TFormCameraWiring::closeEvent(QCloseEvent* event)
{
    SetCellPick(false);
    FRunner.Stop();
    FRunner.Close();
    LightCurrentPoint();
    QDialog::closeEvent(event);
}

// A run leaves the card's screen dark: the current point lights again as soon as the
// window's indication ticks.
void TFormCameraWiring::LightCurrentPoint()
{
    if (!FRan)
        return;
    FRan = false;
    FSession.Indication.Restart();
    FSession.Indication.Advanced();
}
