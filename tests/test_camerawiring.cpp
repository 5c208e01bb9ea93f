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
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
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

    // Every LED of the run placed, each in its true cell.
    void ExpectEveryLedInItsCell(const TCameraResult& result)
    {
        int placed = 0;
        for (const TCameraPlacement& p : result.Groups.at(0).Points)
            if (p.Placed()) {
                ++placed;
                EXPECT_EQ(p.Column, Led(p.Point).Column + Left) << "point " << p.Point;
                EXPECT_EQ(p.Row, Led(p.Point).Row + Top) << "point " << p.Point;
            }
        EXPECT_EQ(placed, kPoints);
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
    // One click alone cannot be checked: every LED stays unsure until a second one agrees.
    ClickLed(*form, 20);
    result = form->Result();
    ASSERT_TRUE(!result->OffsetKnown || result->ClickUnconfirmed);
    EXPECT_EQ(result->ClicksNeeded, 2);
    EXPECT_EQ(result->Sure(), 0);
    EXPECT_TRUE(form->OffsetBox->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LblClickHint->text().contains(QStringLiteral("请再点一个")));
    // Before anything is applied the review marks the LED taken for the click, with its point
    // and the cell it gives, and the LED the run asks the second click on.
    ASSERT_EQ(result->Taken.size(), 1u);
    EXPECT_EQ(result->Taken[0].Point, 20);
    EXPECT_EQ(result->Taken[0].Column, Led(20).Column + Left);
    ASSERT_FALSE(result->Suggested.empty());
    const auto suggested = form->Review->SuggestedMark();
    ASSERT_TRUE(suggested.has_value());
    EXPECT_EQ(suggested->Point, result->Suggested.front().Point);
    EXPECT_TRUE(
        form->LblClickHint->text().contains(QStringLiteral("组 2 点 %1").arg(suggested->Point)));
    {
        const QImage shown = form->Review->grab().toImage();
        // Pixels of colour in a box about a camera place.
        const auto count = [&](const QPointF& camera, const QColor& colour) {
            const QPoint at = form->Review->ToWidget(camera).toPoint();
            const int reach = int(form->Review->MarkRadius()) + 8;
            int n = 0;
            for (int y = at.y() - reach; y <= at.y() + reach; ++y)
                for (int x = at.x() - reach; x <= at.x() + reach; ++x)
                    n += shown.rect().contains(x, y) && QColor(shown.pixel(x, y)) == colour;
            return n;
        };
        EXPECT_GT(count(suggested->Camera, TCameraPictureView::SuggestedColour()), 10);
        EXPECT_EQ(count(Led(20).Camera, TCameraPictureView::SuggestedColour()), 0);
        EXPECT_GT(count(result->Taken[0].Camera, QColor(Qt::white)), 10);
    }
    EXPECT_FALSE(form->Applied());
    // Nothing rests on more than the one click: 应用 would place nothing, unless the unsure
    // points are asked for.
    EXPECT_FALSE(form->BtnApply->isEnabled());
    form->ChkUnsure->setChecked(true);
    EXPECT_TRUE(form->BtnApply->isEnabled());
    form->ChkUnsure->setChecked(false);
    EXPECT_FALSE(form->BtnApply->isEnabled());
    ClickLed(*form, 90);
    EXPECT_FALSE(form->Review->SuggestedMark().has_value()) << "settled: no second click asked";
    result = form->Result();
    ASSERT_TRUE(result->OffsetKnown);
    EXPECT_FALSE(result->ClickUnconfirmed);
    EXPECT_FALSE(form->OffsetBox->isVisibleTo(form.get()));
    ExpectEveryLedInItsCell(*result);
    form->ApplyClick();
    EXPECT_TRUE(form->Applied());
    EXPECT_EQ(Cell(Left, Top), 1);
}

TEST_F(CameraWiringTest, AMistakenFirstClickIsTakenBackAndTheRightOnesPlaceEveryLed)
{
    MakeDesign(15, 10);
    RecordRun(2, 1, {}, {});
    auto form = OpenDialog();
    form->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
    ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage);
    EXPECT_FALSE(form->BtnClearClicks->isEnabled()) << "no click to take back yet";

    // LED 20 given the cell one column left of its own: alone it cannot be checked.
    form->resize(900, 600);
    form->Review->resize(480, 360);
    QTest::mouseClick(form->Review, Qt::LeftButton, {},
                      form->Review->ToWidget(Led(20).Camera + QPointF(1, 1)).toPoint());
    form->SpColumn->setValue(Led(20).Column + Left - 1);
    form->SpRow->setValue(Led(20).Row + Top);
    form->OffsetClick();
    ASSERT_EQ(form->Result()->Taken.size(), 1u);
    EXPECT_EQ(form->Result()->Sure(), 0);
    EXPECT_TRUE(form->BtnClearClicks->isEnabled());

    // A right click far from it disagrees and is refused; the mistaken one stays until taken back.
    ClickLed(*form, 90);
    EXPECT_TRUE(form->LblClick->text().startsWith(QStringLiteral("两次点击不一致")))
        << form->LblClick->text().toStdString();
    EXPECT_EQ(form->Result()->Sure(), 0);
    form->BtnClearClicks->click();
    EXPECT_TRUE(form->Result()->Taken.empty());
    EXPECT_TRUE(form->LblClick->text().isEmpty());
    EXPECT_FALSE(form->BtnClearClicks->isEnabled());

    ClickLed(*form, 20);
    ClickLed(*form, 90);
    const TCameraResult* result = form->Result();
    ASSERT_TRUE(result->OffsetKnown);
    EXPECT_FALSE(result->ClickUnconfirmed);
    ExpectEveryLedInItsCell(*result);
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

// The cell given by a click on the window's grid (the session's pick, as the grid gives it): it
// fills the column and row, wires nothing, and Esc, the cell settled or the dialog's close ends
// it.
TEST_F(CameraWiringTest, TheCellIsPickedOnTheGrid)
{
    MakeDesign(15, 10);
    RecordRun(2, 1, {}, {});
    auto form = OpenDialog();
    form->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
    ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage);
    ASSERT_FALSE(form->Result()->OffsetKnown);
    form->show();
    const QByteArray before = SavedBytes();

    // Esc in the dialog ends the pick and leaves the dialog open.
    form->BtnPickCell->click();
    EXPECT_TRUE(Session.CellPick());
    QTest::keyClick(form->SpColumn, Qt::Key_Escape);
    EXPECT_FALSE(Session.CellPick());
    EXPECT_FALSE(form->BtnPickCell->isChecked());
    EXPECT_TRUE(form->isVisible());

    form->resize(900, 600);
    form->Review->resize(480, 360);
    const auto pick = [&](int point) {
        const QPointF at = form->Review->ToWidget(Led(point).Camera + QPointF(1, 1));
        QTest::mouseClick(form->Review, Qt::LeftButton, {}, at.toPoint());
        ASSERT_TRUE(form->BtnOffset->isEnabled());
        if (!form->BtnPickCell->isChecked())
            form->BtnPickCell->click();
        ASSERT_TRUE(Session.CellPick());
        // Outside the grid: nothing is given.
        EXPECT_TRUE(Session.PickCell(QPoint(15, 0)));
        const QPoint cell(Led(point).Column + Left, Led(point).Row + Top);
        EXPECT_TRUE(Session.PickCell(cell));
        EXPECT_EQ(form->SpColumn->value(), cell.x());
        EXPECT_EQ(form->SpRow->value(), cell.y());
        form->BtnOffset->click();
    };
    pick(20);
    if (!form->Result()->OffsetKnown || form->Result()->ClickUnconfirmed) {
        EXPECT_TRUE(Session.CellPick()) << "the second click is asked; the pick stays";
        pick(90);
    }
    const TCameraResult* result = form->Result();
    ASSERT_TRUE(result->OffsetKnown);
    EXPECT_FALSE(Session.CellPick()) << "settled, the pick ends";
    EXPECT_EQ(SavedBytes(), before) << "the picks wired nothing";
    for (const TCameraPlacement& p : result->Groups.at(0).Points)
        if (p.Placed()) {
            EXPECT_EQ(p.Column, Led(p.Point).Column + Left) << "point " << p.Point;
            EXPECT_EQ(p.Row, Led(p.Point).Row + Top) << "point " << p.Point;
        }

    // Closed while picking, the pick ends with the dialog.
    auto other = OpenDialog();
    other->StartClick();
    ASSERT_TRUE(WaitUntil([&] { return other->Page() != TFormCameraWiring::RunPage; }, 20000));
    other->show();
    other->BtnPickCell->click();
    EXPECT_TRUE(Session.CellPick());
    other->close();
    EXPECT_FALSE(Session.CellPick());
    other->BtnPickCell->click();
    other.reset();
    EXPECT_FALSE(Session.CellPick());
}

// Where the review asks for the click there is a place to give it (the picture with its LEDs,
// the cell by typing or on the grid) and 应用 waits for it; where the LEDs make no grid nothing
// is asked and nothing can be applied, and the summary says why.
TEST_F(CameraWiringTest, TheClickIsAskedOnlyWhereItCanBeGiven)
{
    const auto check = [](TFormCameraWiring& form) {
        const TCameraResult* result = form.Result();
        ASSERT_NE(result, nullptr);
        const bool asking =
            result->Fit.Ok && (!result->OffsetKnown || result->ClickUnconfirmed) && !form.Applied();
        EXPECT_EQ(asking, form.OffsetBox->isVisibleTo(&form));
        // 应用 only where it would place a point.
        bool places = false;
        for (const TCameraGroupResult& g : result->Groups)
            for (const TCameraPlacement& p : g.Points)
                places = places || (p.Placed() && (p.Sure() || form.ChkUnsure->isChecked()));
        EXPECT_EQ(result->OffsetKnown && places && !form.Applied(), form.BtnApply->isEnabled());
        if (asking) {
            EXPECT_FALSE(form.Review->Marks().empty()) << "no LED to click";
            EXPECT_TRUE(form.BtnPickCell->isEnabled());
            EXPECT_TRUE(form.SpColumn->isEnabled());
        }
    };
    const struct {
        const char* Name;
        std::vector<int> Hidden;
        bool Fits;
    } cases[] = {
        {"the LEDs make a grid", {}, true},
        {"three LEDs alone",
         [] {
             std::vector<int> hidden;
             for (int p = 1; p <= kPoints; ++p)
                 if (p != 1 && p != 2 && p != 30)
                     hidden.push_back(p);
             return hidden;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeDesign(15, 10);
        RecordRun(2, 1, c.Hidden, {});
        auto form = OpenDialog();
        form->StartClick();
        ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
        ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage)
            << form->LblStatus->text().toStdString();
        check(*form);
        EXPECT_EQ(c.Fits, form->Result()->Fit.Ok);
        if (!c.Fits) {
            EXPECT_FALSE(form->Result()->Error.isEmpty());
            EXPECT_TRUE(form->LblSummary->text().contains(form->Result()->Error));
            continue;
        }
        ClickLed(*form, 20);
        check(*form);
        if (!form->Result()->OffsetKnown) {
            ClickLed(*form, 90);
            check(*form);
        }
        ASSERT_TRUE(form->Result()->OffsetKnown);
        form->ApplyClick();
        EXPECT_TRUE(form->Applied());
        check(*form);
    }
}

// A point the run did not find that the design holds in an old cell is listed with that cell;
// kept (the default) it stays and is marked on the grid, emptied it goes in the same step. The
// dialog's choices come back the next time it opens.
TEST_F(CameraWiringTest, OldCellsOfPointsNotFoundAreKeptOrEmptiedAndTheChoicesRemembered)
{
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "emptied" : "kept");
        MakeDesign(kLedColumns, kLedRows);
        RecordRun(0, 0, {30}, {});
        // Point 30, hidden from the camera, was wired before in its cell.
        const QPoint old(Led(30).Column, Led(30).Row);
        Doc.AssignPoint(1, old.x() + old.y() * kLedColumns, 30, 1);
        const int steps = Doc.UndoStack()->count();
        auto form = OpenDialog();
        form->StartClick();
        ASSERT_TRUE(WaitUntil([&] { return form->Page() != TFormCameraWiring::RunPage; }, 20000));
        ASSERT_EQ(form->Page(), TFormCameraWiring::ReviewPage);
        ClickLed(*form, 40);
        ASSERT_TRUE(form->Result()->OffsetKnown);
        EXPECT_TRUE(form->OldBox->isVisibleTo(form.get()));
        EXPECT_TRUE(form->RbKeepOld->isChecked()) << "kept by default";
        if (empty)
            form->RbEmptyOld->setChecked(true);
        const QString listed =
            QStringLiteral("组号 2  点 30  未找到, 旧单元 (%1, %2) %3")
                .arg(old.x())
                .arg(old.y())
                .arg(empty ? QStringLiteral("将清空") : QStringLiteral("保留待查"));
        EXPECT_FALSE(form->ListLeft->findItems(listed, Qt::MatchExactly).isEmpty())
            << listed.toStdString();
        form->ApplyClick();
        ASSERT_TRUE(form->Applied());
        EXPECT_EQ(Doc.UndoStack()->count(), steps + 1) << "one step";
        EXPECT_EQ(Cell(old.x(), old.y()), empty ? 0 : 30);
        EXPECT_EQ(Session.SelectedCells().Contains(old.x(), old.y()), !empty)
            << "a kept old cell is marked on the grid";
        // The current point, lit before the run, lights again at the next tick after it.
        Session.Indication.FShownPoint = Session.PointText();
        Session.Indication.FIdleTicks = 0;
        form->close();
        EXPECT_TRUE(Session.Indication.Tick(Session.PointText()));
    }

    // The choices of the last run: the folder, the groups, the most points.
    auto again = std::make_unique<TFormCameraWiring>(Session, Prompts, nullptr, QString());
    EXPECT_EQ(again->SourceKind(), TFormCameraWiring::Folder);
    EXPECT_EQ(QDir::fromNativeSeparators(again->EdFolder->text()), Dir.path());
    EXPECT_EQ(again->SpMaxPoints->value(), kPoints);
    EXPECT_TRUE(again->RbCurrent->isChecked());
}

// The review's picture zooms about the pointer and keeps its marks on the LEDs; a click on the
// zoomed picture names the camera pixel under it.
TEST(CameraPictureViewTest, ZoomKeepsThePointUnderThePointerAndClicksTheRightPixel)
{
    TCameraPictureView view;
    view.Zoomable = true;
    view.resize(320, 240);
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    view.SetPicture(picture);
    const QPointF about(200, 90);
    const QPointF under = view.ToCamera(about);
    view.SetZoom(4, about);
    EXPECT_DOUBLE_EQ(view.Zoom(), 4);
    EXPECT_NEAR(view.ToCamera(about).x(), under.x(), 1e-9);
    EXPECT_NEAR(view.ToCamera(about).y(), under.y(), 1e-9);
    // A camera point 10 pixels on is 4 times as far on the screen as unzoomed (2 px a pixel).
    EXPECT_NEAR(view.ToWidget(under + QPointF(10, 0)).x() - about.x(), 80, 1e-9);
    QSignalSpy clicked(&view, &TCameraPictureView::Clicked);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 50));
    ASSERT_EQ(clicked.count(), 1);
    const QPointF at = clicked.at(0).at(0).toPointF();
    EXPECT_NEAR(at.x(), view.ToCamera(QPointF(100, 50)).x(), 0.5);
    EXPECT_NEAR(at.y(), view.ToCamera(QPointF(100, 50)).y(), 0.5);
    // Bounded both ways; back at 1 the whole picture is in view again.
    view.SetZoom(100, about);
    EXPECT_DOUBLE_EQ(view.Zoom(), TCameraPictureView::kMaxZoom);
    view.SetZoom(0.2, about);
    EXPECT_DOUBLE_EQ(view.Zoom(), 1);
    EXPECT_NEAR(view.ToWidget(QPointF(0, 0)).x(), 0, 1e-9);
    EXPECT_NEAR(view.ToWidget(QPointF(160, 120)).y(), 240, 1e-9);
}

// The settling judged on frames' mean levels: a still picture is steady, one whose light moves
// (an exposure pulled back a tenth a frame, or a flicker) settles until eight frames agree.
TEST(CameraSettleWatchTest, SettlingLastsWhileTheLightMovesAndEndsWhenItHolds)
{
    const struct {
        const char* What;
        std::vector<double> Means;
        bool Settling;
    } cases[] = {
        {"a still picture", std::vector<double>(12, 80.0), false},
        {"too few frames to tell", {200, 150, 110, 90}, false},
        {"noise of a level", {80, 81, 79, 80, 82, 80, 79, 81, 80}, false},
        {"an exposure pulled back", {200, 180, 164, 150, 139, 130, 123, 118, 114}, true},
        {"a flicker", {80, 80, 80, 80, 96, 80, 80, 80}, true},
        {"pulled back, then held eight frames",
         {200, 180, 164, 150, 139, 130, 110, 110, 110, 110, 110, 110, 110, 110},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSettleWatch watch;
        bool last = false;
        for (double m : c.Means)
            last = watch.Add(m);
        EXPECT_EQ(last, c.Settling);
        EXPECT_EQ(watch.Settling(), c.Settling);
        watch.Clear();
        EXPECT_FALSE(watch.Settling());
    }
    QImage grey(8, 8, QImage::Format_RGB32);
    grey.fill(QColor(100, 100, 100));
    EXPECT_NEAR(TSettleWatch::MeanLevel(grey), 100, 0.5);
}

namespace {

// A camera whose picture darkens 3 % a frame for its first frames, then holds.
class TAdjustingSource : public TFrameSource {
public:
    explicit TAdjustingSource(int adjustingFrames) : FAdjusting(adjustingFrames) {}
    bool Open(QString*) override { return true; }
    void Close() override {}
    bool NextFrame(TCameraFrame* frame, int, QString*) override
    {
        QThread::msleep(30);
        const int level = int(220 * std::pow(0.97, std::min(FIndex, FAdjusting)));
        frame->Image = QImage(64, 48, QImage::Format_RGB32);
        frame->Image.fill(QColor(level, level, level));
        frame->Index = FIndex++;
        frame->ReceivedUs = CameraClockUs();
        return true;
    }
    QString Description() const override { return QStringLiteral("adjusting"); }

private:
    int FAdjusting;
    int FIndex = 0;
};

} // namespace

// The window says while the camera's picture is still adjusting itself, and what to do: in the
// preview while its light moves, in the run while the run reports it; the text goes after.
TEST_F(CameraWiringTest, TheWindowSaysWhileThePictureSettlesAndClearsItAfter)
{
    MakeDesign(12, 8);
    TFormCameraWiring form(Session, Prompts, nullptr, QString());
    form.show();
    EXPECT_FALSE(form.LblSettling->isVisible());
    form.Runner().Open(std::make_unique<TAdjustingSource>(60), false);
    ASSERT_TRUE(WaitUntil([&] { return form.LblSettling->isVisible(); }, 3000));
    // A camera whose exposure the dialog cannot fix is asked to settle, or to be locked.
    EXPECT_EQ(form.LblSettling->text(),
              QStringLiteral("相机画面的亮度还在变化 (相机在自动调整曝光, 白平衡或对焦). "
                             "请等画面稳定后再按 开始, 或在相机上锁定曝光."));
    // Held still: eight steady frames clear it.
    ASSERT_TRUE(WaitUntil([&] { return !form.LblSettling->isVisible(); }, 5000));
    form.Runner().Close();

    // A run started while the preview settles says so from its start, until its reports tell.
    MakeDesign(kLedColumns, kLedRows);
    RecordRun(0, 0, {}, {});
    {
        auto replay = OpenDialog(40);
        replay->show();
        emit replay->Runner().PreviewSettling(true);
        EXPECT_TRUE(replay->LblSettling->isVisible());
        replay->StartClick();
        ASSERT_EQ(replay->Page(), TFormCameraWiring::RunPage);
        EXPECT_TRUE(replay->LblRunSettling->isVisible());
        // A replay's frames were recorded settled.
        ASSERT_TRUE(WaitUntil([&] { return replay->Progress->value() >= 3; }, 10000));
        EXPECT_FALSE(replay->LblRunSettling->isVisible());
        replay->StopClick();
        ASSERT_TRUE(
            WaitUntil([&] { return replay->Page() == TFormCameraWiring::SetupPage; }, 5000));
    }

    // The run's reports.
    form.Pages->setCurrentIndex(TFormCameraWiring::RunPage);
    emit form.Runner().Progress(3, 40, 5000000, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.LblRunSettling->isVisible());
    EXPECT_EQ(form.LblLeft->text(), QStringLiteral("剩余时间: 约 5 秒"));
    emit form.Runner().Progress(4, 40, 4000000, false);
    EXPECT_FALSE(form.LblRunSettling->isVisible());
    emit form.Runner().Progress(5, 40, 3000000, true);
    EXPECT_TRUE(form.LblRunSettling->isVisible());
    // The run's end takes it away with the page.
    emit form.Runner().Finished(false, QStringLiteral("已停止."));
    EXPECT_EQ(form.Page(), TFormCameraWiring::SetupPage);
    EXPECT_FALSE(form.LblRunSettling->isVisible());
}

namespace {

// A camera that delivers a few frames, then fails (or only falls silent).
class TFailingSource : public TFrameSource {
public:
    TFailingSource(int frames, QString failure) : FFrames(frames), FFailure(std::move(failure)) {}
    bool Open(QString*) override { return true; }
    void Close() override {}
    bool NextFrame(TCameraFrame* frame, int timeoutMs, QString* error) override
    {
        if (FIndex >= FFrames) {
            QThread::msleep(FFailure.isEmpty() ? timeoutMs : 5);
            *error = FFailure.isEmpty() ? QStringLiteral("%1 毫秒内没有新的相机画面").arg(timeoutMs)
                                        : FFailure;
            return false;
        }
        QThread::msleep(30);
        frame->Image = QImage(64, 48, QImage::Format_RGB32);
        frame->Image.fill(Qt::darkGray);
        frame->Index = FIndex++;
        frame->ReceivedUs = CameraClockUs();
        return true;
    }
    QString Description() const override { return QStringLiteral("failing"); }

private:
    int FFrames;
    QString FFailure;
    int FIndex = 0;
};

} // namespace

// A source that fails in the preview says so wholly in Chinese and disables 开始: at once where
// it names its failure, after the silence a run would wait where it only falls silent.
TEST_F(CameraWiringTest, APreviewThatFailsSaysWhyAndDisablesStart)
{
    MakeDesign(12, 8);
    const struct {
        const char* What;
        QString Failure;
        int WithinMs;
        QString Text;
    } cases[] = {
        {"a stream that closes", QStringLiteral("相机视频流已断开: 127.0.0.1:9"), 1500,
         QStringLiteral("相机画面中断 (相机视频流已断开: 127.0.0.1:9).")},
        {"a camera that falls silent", QString(), 6000, QStringLiteral("相机 3 秒内没有送来画面.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFormCameraWiring form(Session, Prompts, nullptr, QString());
        form.Runner().Open(std::make_unique<TFailingSource>(10, c.Failure), false);
        ASSERT_TRUE(WaitUntil([&] { return form.BtnStart->isEnabled(); }, 3000));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(WaitUntil([&] { return !form.BtnStart->isEnabled(); }, c.WithinMs));
        EXPECT_LT(clock.elapsed(), c.WithinMs);
        EXPECT_EQ(form.LblStatus->text(), c.Text);
        form.StartClick();
        EXPECT_EQ(form.Page(), TFormCameraWiring::SetupPage) << "no run on a failed source";
    }
}
