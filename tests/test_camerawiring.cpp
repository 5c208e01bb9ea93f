// The camera wiring dialog alone, on a document and a session: a recorded run replayed from a
// folder of pictures (the frames a simulated camera saw of the plan), its progress, the stop
// that leaves the design as it was, the review's marks and its list of points left, the one
// click for the offset, and apply as one step of the history that undo takes back to the bytes.
#include "app/CameraWiringFrm.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"
#include "tests/CameraScene.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUndoStack>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

bool WaitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

constexpr int kLedColumns = 12;
constexpr int kLedRows = 8;
constexpr int kPoints = kLedColumns * kLedRows;

class CameraWiringTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TDesignDocument Doc;
    TWiringSession Session{Doc};
    TScriptedPrompts Prompts;
    std::unique_ptr<TCameraScene> Scene;
    int Files = 0;

    // A design of gridWidth x gridHeight whose group 2 holds point 5 in its last cell, where
    // the camera will not see it.
    void MakeDesign(int gridWidth, int gridHeight)
    {
        TDesignHeader header{};
        header.Width = gridWidth;
        header.Height = gridHeight;
        auto groups = NewGroups();
        (*groups)[1].Cells[gridWidth * gridHeight - 1] = 5;
        Doc.SetDesign(header, *groups);
        Session.SetGroup(1);
    }

    // Group 2 as a serpentine over 12 x 8 cells from (left, top) of the design's grid, seen by
    // a camera of 160 x 120; hidden: LEDs that do not light; reflected: LEDs seen twice.
    void RecordRun(int left, int top, const std::vector<int>& hidden,
                   const std::vector<int>& reflected)
    {
        TSceneOptions o;
        o.GridWidth = kLedColumns;
        // A row without LEDs below them, where a glass edge mirrors some.
        o.GridHeight = kLedRows + 1;
        std::vector<TSceneLed> leds = SerpentineLeds(1, kLedColumns, kLedRows);
        for (int point : hidden)
            leds[size_t(point - 1)].Brightness = 0;
        Scene = std::make_unique<TCameraScene>(o, leds);
        for (size_t i = 0; i < reflected.size(); ++i)
            Scene->Reflections().push_back({size_t(reflected[i] - 1),
                                            Scene->View().Map(QPointF(3.5 + 4 * i, kLedRows + 0.5)),
                                            0.5});
        TPatternOptions po;
        po.Groups = {1};
        po.MaxPoints = kPoints;
        const TPatternPlan plan(po);
        const std::vector<QImage> frames = Scene->RenderPlan(plan);
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_TRUE(frames[i].save(Dir.filePath(QStringLiteral("frame-%1.png").arg(i))));
        Left = left;
        Top = top;
    }

    std::unique_ptr<TFormCameraWiring> OpenDialog(int intervalMs = 0)
    {
        auto form = std::make_unique<TFormCameraWiring>(Session, Prompts, nullptr, QString());
        form->ReplayIntervalMs = intervalMs;
        const int folder = form->CbSource->findData(int(TFormCameraWiring::Folder));
        EXPECT_GE(folder, 0);
        form->ChooseSource(folder);
        Prompts.Folders = {Dir.path()};
        form->BtnFolder->click(); // the folder chosen opens at once
        EXPECT_TRUE(WaitUntil([&] { return form->BtnStart->isEnabled(); }, 5000))
            << form->LblStatus->text().toStdString();
        form->SpMaxPoints->setValue(kPoints);
        return form;
    }

    QByteArray SavedBytes()
    {
        return SavedDocumentBytes(Doc, Dir.filePath(QStringLiteral("design%1.wzd").arg(++Files)));
    }

    int Cell(int column, int row) const
    {
        return Doc.CellValue(1, column + row * Doc.Header().Width);
    }

    const TSceneLed& Led(int point) const { return Scene->Leds()[size_t(point - 1)]; }

    // A click in the review near LED point, "this LED is its cell" (counted from 0).
    void ClickLed(TFormCameraWiring& form, int point)
    {
        form.resize(900, 600);
        form.Review->resize(480, 360);
        const QPointF at = form.Review->ToWidget(Led(point).Camera + QPointF(1, 1));
        QTest::mouseClick(form.Review, Qt::LeftButton, {}, at.toPoint());
        ASSERT_TRUE(form.BtnOffset->isEnabled());
        EXPECT_EQ(form.LblClick->text(), QStringLiteral("点击的LED: 组 2 点 %1").arg(point));
        form.SpColumn->setValue(Led(point).Column + Left);
        form.SpRow->setValue(Led(point).Row + Top);
        form.OffsetClick();
    }

    int Left = 0;
    int Top = 0;
};

TEST_F(CameraWiringTest, ReplayedRunIsReviewedAndAppliedAsOneStep)
{
    MakeDesign(kLedColumns, kLedRows);
    RecordRun(0, 0, {30}, {60});
    const QByteArray before = SavedBytes();
    const int steps = Doc.UndoStack()->count();

    auto form = OpenDialog();
    form->StartClick();
    EXPECT_EQ(form->Page(), TFormCameraWiring::RunPage);
    ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
    ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage) << form->LblStatus->text().toStdString();
    EXPECT_EQ(form->Progress->value(), form->Progress->maximum());
    EXPECT_GT(form->Progress->maximum(), 2);
    EXPECT_EQ(SavedBytes(), before) << "the run alone changes nothing";

    // Every LED seen is marked where the camera saw it: sure, the reflected one as a conflict.
    const TCameraResult* result = form->Result();
    ASSERT_NE(result, nullptr);
    // The LEDs span the grid upright or upside down: the click tells.
    ASSERT_FALSE(result->OffsetKnown);
    EXPECT_TRUE(form->OffsetBox->isVisibleTo(form.get()));
    EXPECT_FALSE(form->BtnApply->isEnabled());
    ClickLed(*form, 40);
    result = form->Result();
    ASSERT_TRUE(result->OffsetKnown);
    EXPECT_FALSE(form->OffsetBox->isVisibleTo(form.get()));
    EXPECT_TRUE(form->BtnApply->isEnabled());
    const auto marks = form->Review->Marks();
    EXPECT_EQ(int(marks.size()), kPoints - 1);
    int sure = 0;
    for (const auto& m : marks) {
        int nearest = 1;
        for (int p = 2; p <= kPoints; ++p)
            if (QLineF(Led(p).Camera, m.Camera).length() <
                QLineF(Led(nearest).Camera, m.Camera).length())
                nearest = p;
        EXPECT_LT(QLineF(Led(nearest).Camera, m.Camera).length(), 2.0);
        EXPECT_NE(nearest, 30) << "a hidden LED is not marked";
        if (nearest == 60) {
            EXPECT_EQ(m.Mark, TCameraMark::Conflict) << "the reflected LED";
        }
        sure += m.Mark == TCameraMark::Sure;
    }
    EXPECT_GE(sure, kPoints - 4);
    // The marks are drawn in their colours.
    form->resize(900, 600);
    form->Review->resize(480, 360);
    const QImage shown = form->Review->grab().toImage();
    for (const auto& m : marks) {
        if (m.Mark != TCameraMark::Sure)
            continue;
        const QPointF ring =
            form->Review->ToWidget(m.Camera) + QPointF(form->Review->MarkRadius(), 0);
        bool found = false;
        for (int dx = -1; dx <= 1 && !found; ++dx)
            found = QColor(shown.pixel(qRound(ring.x()) + dx, qRound(ring.y()))) ==
                    CameraMarkColour(TCameraMark::Sure);
        EXPECT_TRUE(found) << "no sure ring at " << ring.x() << ", " << ring.y();
        break;
    }

    // The hidden LED is listed; a click on it makes it the current point.
    QListWidgetItem* unfound = nullptr;
    for (int i = 0; i < form->ListLeft->count(); ++i)
        if (form->ListLeft->item(i)->text().contains(QStringLiteral("点 30  未找到")))
            unfound = form->ListLeft->item(i);
    ASSERT_NE(unfound, nullptr);
    form->LeftItemClicked(unfound);
    EXPECT_EQ(Session.Group(), 1);
    EXPECT_EQ(Session.Point(), 30);

    // Point 5, wired in the design's last cell, is flagged; applied with the unsure ones it
    // moves: one step; each sure point in its cell, the cell point 5 left emptied.
    for (const TCameraPlacement& p : result->Groups.at(0).Points)
        EXPECT_EQ(p.Point == 5, bool(p.Flags & kPlacementWired)) << "point " << p.Point;
    form->ChkUnsure->setChecked(true);
    form->ApplyClick();
    EXPECT_TRUE(form->Applied());
    EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('|').toStdString();
    EXPECT_EQ(Doc.UndoStack()->count(), steps + 1);
    for (const TCameraGroupResult& g : result->Groups)
        for (const TCameraPlacement& p : g.Points)
            if (p.Sure()) {
                EXPECT_EQ(p.Column, Led(p.Point).Column) << "point " << p.Point;
                EXPECT_EQ(p.Row, Led(p.Point).Row) << "point " << p.Point;
                EXPECT_EQ(Cell(p.Column, p.Row), p.Point);
            }
    EXPECT_EQ(Cell(Led(5).Column, Led(5).Row), 5);
    EXPECT_NE(Cell(kLedColumns - 1, kLedRows - 1), 5) << "the cell point 5 left";
    EXPECT_FALSE(form->BtnApply->isEnabled());

    Doc.UndoStack()->undo();
    EXPECT_EQ(SavedBytes(), before);
}

TEST_F(CameraWiringTest, StopLeavesTheDesignAsItWasAndAnotherRunCanStart)
{
    MakeDesign(kLedColumns, kLedRows);
    RecordRun(0, 0, {}, {});
    const QByteArray before = SavedBytes();
    const int steps = Doc.UndoStack()->count();

    auto form = OpenDialog(60);
    form->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Progress->value() >= 3; }, 10000));
    EXPECT_LT(form->Progress->value(), form->Progress->maximum());
    EXPECT_TRUE(form->LblLeft->text().startsWith(QStringLiteral("剩余时间: 约 ")))
        << form->LblLeft->text().toStdString();
    form->StopClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Page() == TFormCameraWiring::SetupPage; }, 5000));
    EXPECT_EQ(form->Result(), nullptr);
    EXPECT_EQ(Doc.UndoStack()->count(), steps);
    EXPECT_EQ(SavedBytes(), before);
    ASSERT_TRUE(WaitUntil([&] { return form->BtnStart->isEnabled(); }, 5000));
    EXPECT_TRUE(form->LblStatus->text().startsWith(QStringLiteral("已停止, 设计未改变.")))
        << form->LblStatus->text().toStdString();

    // The folder opened again from its first picture: a whole run replays.
    form->ReplayIntervalMs = 0;
    form->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
    EXPECT_EQ(form->Page(), TFormCameraWiring::ReviewPage);
}

TEST_F(CameraWiringTest, OneClickGivesTheOffsetWhenTheLedsDoNotSpanTheGrid)
{
    // The LEDs cover 12 x 8 cells of a 15 x 10 grid, from column 2, row 1.
    MakeDesign(15, 10);
    RecordRun(2, 1, {}, {});
    auto form = OpenDialog();
    form->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
    ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage);
    const TCameraResult* result = form->Result();
    ASSERT_FALSE(result->OffsetKnown);
    EXPECT_TRUE(form->OffsetBox->isVisibleTo(form.get()));
    EXPECT_FALSE(form->BtnOffset->isEnabled());
    EXPECT_FALSE(form->BtnApply->isEnabled()) << "applied only once the LEDs' place is known";
    form->ApplyClick();
    EXPECT_FALSE(form->Applied()) << "no cell is known yet";
    EXPECT_EQ(Prompts.Errors.size(), 1);

    // A click beside the LEDs is refused and says so.
    form->resize(900, 600);
    form->Review->resize(480, 360);
    const QPointF between = (Led(20).Camera + Led(21).Camera + Led(5).Camera + Led(4).Camera) / 4;
    QTest::mouseClick(form->Review, Qt::LeftButton, {}, form->Review->ToWidget(between).toPoint());
    EXPECT_FALSE(form->BtnOffset->isEnabled());
    EXPECT_EQ(form->LblClick->text(),
              QStringLiteral("此处半个LED间距之内没有找到的LED, 请点在一个标出的LED上."));
    // A click near LED 20, "this LED is cell column, row"; the LEDs fit the grid upright and
    // turned about it, so a second one, far from it, settles the turn.
    ClickLed(*form, 20);
    result = form->Result();
    if (!result->OffsetKnown) {
        EXPECT_EQ(result->ClicksNeeded, 2);
        EXPECT_TRUE(form->LblClickHint->text().contains(QStringLiteral("请再点一个")));
        ClickLed(*form, 90);
        result = form->Result();
    }
    ASSERT_TRUE(result->OffsetKnown);
    EXPECT_FALSE(form->OffsetBox->isVisibleTo(form.get()));
    int placed = 0;
    for (const TCameraPlacement& p : result->Groups.at(0).Points)
        if (p.Placed()) {
            ++placed;
            EXPECT_EQ(p.Column, Led(p.Point).Column + Left) << "point " << p.Point;
            EXPECT_EQ(p.Row, Led(p.Point).Row + Top) << "point " << p.Point;
        }
    EXPECT_EQ(placed, kPoints);
    form->ApplyClick();
    EXPECT_TRUE(form->Applied());
    EXPECT_EQ(Cell(Left, Top), 1);
}

// What the run leaves for the window: its picture warped onto the grid (each LED lit in its
// cell, the hidden one dark), offered once a sink takes it, and the cells it placed per group.
TEST_F(CameraWiringTest, TheRunLeavesItsPictureOnTheGridAndTheCellsItPlaced)
{
    MakeDesign(kLedColumns, kLedRows);
    RecordRun(0, 0, {30}, {});
    auto form = OpenDialog();
    form->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
    ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage);
    ClickLed(*form, 40);
    ASSERT_TRUE(form->Result()->OffsetKnown);
    EXPECT_FALSE(form->BtnPicture->isEnabled()) << "nowhere to put the picture";
    std::vector<QImage> taken;
    form->SetPictureSink([&](const QImage& image) {
        taken.push_back(image);
        return true;
    });
    ASSERT_TRUE(form->BtnPicture->isEnabled());
    form->BtnPicture->click();
    ASSERT_EQ(taken.size(), 1u);
    const QImage& grid = taken[0];
    ASSERT_FALSE(grid.isNull());
    const int k = grid.width() / kLedColumns;
    ASSERT_GE(k, 4);
    ASSERT_EQ(grid.size(), QSize(kLedColumns * k, kLedRows * k));
    auto centre = [&](int point) {
        return qGray(grid.pixel(Led(point).Column * k + k / 2, Led(point).Row * k + k / 2));
    };
    int dimmest = 255;
    for (int point = 1; point <= kPoints; ++point)
        if (point != 30)
            dimmest = std::min(dimmest, centre(point));
    EXPECT_GT(dimmest, centre(30) + 15) << "every lit LED in its cell, the hidden one dark";
    // Between four LEDs the picture is darker than at them.
    EXPECT_LT(qGray(grid.pixel(Led(1).Column * k + k, Led(1).Row * k + k)), dimmest);

    EXPECT_FALSE(Session.HasCameraCells());
    form->ApplyClick();
    ASSERT_TRUE(form->Applied());
    EXPECT_TRUE(Session.CameraCells(0).empty());
    std::vector<QPoint> sure;
    for (const TCameraPlacement& p : form->Result()->Groups.at(0).Points)
        if (p.Sure())
            sure.emplace_back(p.Column, p.Row);
    EXPECT_EQ(int(sure.size()), kPoints - 2) << "the hidden one, point 5 wired elsewhere";
    EXPECT_EQ(Session.CameraCells(1), sure);
}

} // namespace
