// The view's own tools in the main window: zoom by wheel, keys and fit, with clicks landing in
// the cell under them at every zoom; the other groups drawn faintly with their legend; a picture
// under the grid kept per design; a point made current by pointing at its cell; the file keys,
// the title's mark; and the image control's overlay buffer.
#include "app/DemoGridView.h"
#include "app/GroupLegend.h"
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "app/ViewTools.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/GroupColours.h"
#include "design/ViewZoom.h"
#include "link/PointIndication.h"
#include "app/SetupFrm.h"
#include "tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>

namespace {

class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDllCalls.clear();
        gDllInitResult = 0;
        PutSettings(QStringLiteral("Halvora"),
                    {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}, {"UDPPort", "6000"}});
        Open();
    }
    void TearDown() override
    {
        form.reset();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", "Halvora").clear();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", "Tessaline").clear();
    }
    void Open(int width = 64, int height = 32, int step = 8)
    {
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop();
        form->resize(700, 500);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        SettleLink(*form);
        tools = form->FViewTools;
        ChangeDesign(*form, [&](TDesignHeader& header, TDesignGroups&) {
            header.Width = width;
            header.Height = height;
        });
        form->FStep = step;
        form->DrawDesign(true);
        form->FormResize();
        gDllCalls.clear();
    }
    TImageView* View() const { return form->Demo; }
    QWidget* Viewport() const { return form->ScrollBox->viewport(); }
    int Step() const { return form->Session()->Step(); }
    int Value(int group, int c, int r) const
    {
        return form->Document()->CellValue(group, c + r * form->Header().Width);
    }
    void Put(int group, int c, int r, int point)
    {
        form->Document()->EditCells(group, TCellField::Cells,
                                    {{c + r * form->Header().Width, point}}, 1, 1,
                                    QStringLiteral("put"));
    }
    QRgb Pixel(const QPoint& at) const { return View()->Picture.pixel(at) | 0xFF000000u; }
    QPoint Centre(int c, int r) const { return {c * Step() + Step() / 2, r * Step() + Step() / 2}; }
    // Ctrl + one notch of the wheel at a position of the viewport, as the window system sends it
    // to the widget under the pointer.
    void Wheel(const QPoint& inViewport, int notches)
    {
        QWidget* under = Viewport()->childAt(inViewport);
        if (!under)
            under = Viewport();
        const QPoint global = Viewport()->mapToGlobal(inViewport);
        QWheelEvent wheel(under->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
    }
    int Ticks(int count)
    {
        const size_t before = gDllCalls.size();
        for (int i = 0; i < count; ++i)
            form->TimerDisplayTimer();
        SettleLink(*form);
        return int(gDllCalls.size() - before);
    }

    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
    TViewTools* tools = nullptr;
};

} // namespace

// At every zoom a press anywhere in a cell (its line pixel, its middle, its last pixel) names
// that cell, a click there numbers it and paints its disc white, and the keyboard cursor frames
// it.
TEST_F(ViewWindow, AClickAtEveryZoomLandsInTheCellUnderIt)
{
    const QPoint cells[] = {{0, 0}, {63, 31}, {17, 9}, {40, 3}};
    for (int step : {2, 3, 7, 16, 20, 48, 64}) {
        SCOPED_TRACE(step);
        tools->ZoomTo(step);
        ASSERT_EQ(Step(), step);
        ASSERT_EQ(View()->size(), QSize(64 * step, 32 * step));
        for (const QPoint& cell : cells) {
            for (int offset : {0, step / 2, step - 1}) {
                const QPoint at = cell * step + QPoint(offset, step - 1 - offset);
                QPoint pressed(-1, -1);
                const auto connection = QObject::connect(
                    form->GridView(), &TGridViewInterface::CellPressed,
                    [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& c) { pressed = c; });
                form->GridView()->EnsureVisible(cell);
                QTest::mouseClick(View(), Qt::LeftButton, {}, at);
                QObject::disconnect(connection);
                EXPECT_EQ(pressed, cell) << "at " << at.x() << "," << at.y();
                EXPECT_EQ(form->GridView()->CellUnder(View()->mapToGlobal(at)), cell);
                EXPECT_EQ(Value(0, cell.x(), cell.y()), 1);
                EXPECT_EQ(Pixel(Centre(cell.x(), cell.y())), kCurrentPointDisc);
                QTest::mouseClick(View(), Qt::RightButton, {}, at);
                ASSERT_EQ(Value(0, cell.x(), cell.y()), 0);
            }
            // The keyboard cursor's frame lies on the cell's outline.
            form->GridView()->SetFrames(QRect(cell, cell), QRect());
            EXPECT_EQ(View()->CursorFrame, QRect(cell * step, QSize(step + 1, step + 1)));
            form->GridView()->SetFrames(QRect(), QRect());
        }
    }
}

// The wheel with Ctrl zooms one rung a notch, the point under the pointer staying under it, also
// once the view is larger than the window and scrolled; fit shows the whole grid at the largest
// step that leaves room, without scroll bars.
TEST_F(ViewWindow, CtrlWheelZoomsAboutThePointerAndFitShowsTheWholeGrid)
{
    // From a view larger than the window each way, so that it scrolls rather than centres.
    tools->ZoomTo(16);
    form->ScrollBox->horizontalScrollBar()->setValue(100);
    form->ScrollBox->verticalScrollBar()->setValue(50);
    const QPoint pointer(430, 260); // in the viewport, over the grid
    const QPoint global = Viewport()->mapToGlobal(pointer);
    const QPoint cell = form->GridView()->CellUnder(global);
    ASSERT_TRUE(form->Session()->InGrid(cell));
    // The place inside the cell, which moves by less than a pixel of the step before.
    auto inCell = [&] {
        return QPointF(View()->mapFromGlobal(global)) / Step() - QPointF(cell.x(), cell.y());
    };
    QPointF was = inCell();
    int expected = Step();
    for (int notch = 0; notch < 8; ++notch) {
        const int from = expected;
        Wheel(pointer, 1);
        expected = ZoomStepIn(expected);
        SCOPED_TRACE(expected);
        ASSERT_EQ(Step(), expected);
        EXPECT_EQ(form->GridView()->CellUnder(global), cell);
        const QPointF now = inCell();
        EXPECT_NEAR(now.x(), was.x(), 1.0 / from);
        EXPECT_NEAR(now.y(), was.y(), 1.0 / from);
        was = now;
    }
    EXPECT_EQ(expected, kMaxViewStep);
    EXPECT_GT(form->ScrollBox->horizontalScrollBar()->value(), 0) << "scrolled to the pointer";
    Wheel(pointer, -2);
    EXPECT_EQ(Step(), ZoomStepOut(ZoomStepOut(expected)));
    EXPECT_EQ(form->GridView()->CellUnder(global), cell);
    // The wheel without Ctrl only scrolls.
    const int before = Step();
    QWheelEvent plain(QPointF(pointer), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &plain);
    EXPECT_EQ(Step(), before);

    form->FViewTools->MenuZoomFit->trigger();
    const QSize room = form->ScrollBox->contentsRect().size();
    const int fit = Step();
    EXPECT_LT(64 * fit, room.width());
    EXPECT_LT(32 * fit, room.height());
    EXPECT_TRUE(64 * (fit + 1) >= room.width() - 1 || 32 * (fit + 1) >= room.height() - 1);
    QApplication::processEvents();
    EXPECT_EQ(form->ScrollBox->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(form->ScrollBox->verticalScrollBar()->maximum(), 0);

    // The keys step the ladder, bounded at both ends.
    form->FViewTools->MenuZoomIn->trigger();
    EXPECT_EQ(Step(), ZoomStepIn(fit));
    for (int i = 0; i < 30; ++i)
        form->FViewTools->MenuZoomIn->trigger();
    EXPECT_EQ(Step(), kMaxViewStep);
    for (int i = 0; i < 30; ++i)
        form->FViewTools->MenuZoomOut->trigger();
    EXPECT_EQ(Step(), kMinStep);
}

// The stored magnification keeps its range: a zoom beyond it is kept as the view's own, the
// setup dialog and the Step value show the last one within it.
TEST_F(ViewWindow, AZoomBeyondTheStoredMagnificationIsTheViewsOwn)
{
    tools->ZoomTo(12);
    tools->ZoomTo(48);
    EXPECT_EQ(tools->StoredStep(), 12);
    int shown = 0;
    prompts.OnDialog = [&](QDialog& dialog) {
        if (auto* setup = qobject_cast<TFormSetup*>(&dialog))
            shown = setup->spStep->Value();
        return int(QDialog::Rejected);
    };
    form->MenuSetupClick();
    EXPECT_EQ(shown, 12);
    EXPECT_EQ(Step(), 48);
    ASSERT_TRUE(form->close());
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("Step")), "12");
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("ViewStep")), "48");

    form = std::make_unique<TFormMain>(&prompts, RecordingDll());
    EXPECT_EQ(form->Session()->Step(), 48);
    EXPECT_EQ(form->FViewTools->StoredStep(), 12);
    form->FViewTools->ZoomTo(6);
    form->show();
    ASSERT_TRUE(form->close());
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("Step")), "6");
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("ViewStep")), "0");
}

// Off, the view is the current group alone; on, the other groups' numbered cells show in their
// faint colours where the current group's cells are empty, follow their edits, and the legend
// lists every group with points.
TEST_F(ViewWindow, TheWholeScreenDrawsTheOtherGroupsFaintlyWithTheirLegend)
{
    Put(0, 1, 1, 1);
    Put(1, 2, 1, 1);
    Put(2, 3, 1, 5);
    Put(2, 2, 1, 6); // under group 1's own point
    form->Session()->SetGroup(1);
    form->DrawDesign(true);
    const QImage plain = View()->Picture.copy();
    EXPECT_FALSE(form->FViewTools->Legend->isVisible());

    form->FViewTools->MenuWholeScreen->trigger();
    EXPECT_EQ(Pixel(Centre(1, 1)), FaintGroupColour(0) | 0xFF000000u);
    EXPECT_EQ(Pixel(Centre(3, 1)), FaintGroupColour(2) | 0xFF000000u);
    EXPECT_EQ(Pixel(Centre(2, 1)), QRgb(kCurrentPointDisc)) << "the group's own point on top";
    EXPECT_EQ(Pixel(Centre(5, 5)), plain.pixel(Centre(5, 5))) << "an empty cell as before";
    EXPECT_TRUE(form->FViewTools->Legend->isVisible());
    EXPECT_EQ(form->FViewTools->Legend->Groups(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(TGroupLegend::EntryText(2), QStringLiteral("3 ") + GroupColourName(2));

    // Another group's edit (which makes that group current) reaches the view, and the legend.
    Put(4, 6, 2, 9);
    form->Session()->SetGroup(1);
    form->DrawDesign(false);
    EXPECT_EQ(Pixel(Centre(6, 2)), FaintGroupColour(4) | 0xFF000000u);
    EXPECT_EQ(form->FViewTools->Legend->Groups(), (std::vector<int>{0, 1, 2, 4}));

    // The status bar names the group drawn under the pointer and its point, where it has room.
    form->resize(700, 500);
    QApplication::processEvents();
    form->DemoMouseMove(Centre(3, 1).x(), Centre(3, 1).y());
    EXPECT_EQ(form->FViewTools->PointerNote->text(),
              QStringLiteral("组号 3（%1） 点序 5").arg(GroupColourName(2)));
    EXPECT_TRUE(form->FViewTools->PointerNote->isVisible()) << "room beside the summary";
    EXPECT_EQ(form->StatusText(2), QStringLiteral("0")) << "panel 2: the current group's number";
    form->DemoMouseMove(Centre(2, 1).x(), Centre(2, 1).y());
    EXPECT_EQ(form->FViewTools->PointerNote->text(),
              QStringLiteral("组号 2（%1） 点序 1").arg(GroupColourName(1)));

    form->FViewTools->MenuWholeScreen->trigger();
    Put(4, 6, 2, 0);
    form->Session()->SetGroup(1);
    form->DrawDesign(false);
    ASSERT_EQ(View()->Picture.size(), plain.size());
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            ASSERT_EQ(View()->Picture.pixel(x, y), plain.pixel(x, y))
                << "off: exactly the view without them, at " << x << "," << y;
    form->DemoMouseMove(Centre(3, 1).x(), Centre(3, 1).y());
    EXPECT_TRUE(form->FViewTools->PointerNote->text().isEmpty());
    EXPECT_FALSE(form->FViewTools->PointerNote->isVisible());
    // In a window too narrow for it beside the summary, the note stays hidden.
    form->FViewTools->MenuWholeScreen->trigger();
    form->resize(430, 500);
    QApplication::processEvents();
    form->DemoMouseMove(Centre(3, 1).x(), Centre(3, 1).y());
    EXPECT_FALSE(form->FViewTools->PointerNote->isVisible());
}

// The picture shows as it is under the empty cells at its opacity, hides with its key, belongs
// to its design in the tool's settings, and never reaches the design file.
TEST_F(ViewWindow, APictureUnderTheGridIsShownPerDesignAndNeverSaved)
{
    QTemporaryDir dir;
    QImage photo(320, 160, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 319, 200, y * 255 / 159));
    const QString file = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(file));
    const QString designA = dir.filePath(QStringLiteral("a.wzd"));
    const QString designB = dir.filePath(QStringLiteral("b.wzd"));
    form->Document()->SetFileName(designB);
    ASSERT_EQ(form->SaveCommand(), TFormMain::Saved);
    form->Document()->SetFileName(designA);
    Put(0, 4, 4, 1);
    form->DrawDesign(true);
    const QImage plain = View()->Picture.copy();
    ASSERT_EQ(form->SaveCommand(), TFormMain::Saved);
    const QByteArray saved = ReadWholeFile(designA);

    prompts.FileNames = {file};
    tools->MenuPictureClick();
    ASSERT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join(' ').toStdString();
    QImage layer;
    const QImage scaled = ScaledGridPicture(photo, 64, 32, Step());
    DrawGridBackground(layer, 64, 32, Step(), &scaled, 0.6);
    for (const QPoint& at : {Centre(0, 0), Centre(40, 20), Centre(63, 31)})
        EXPECT_EQ(Pixel(at), layer.pixel(at) | 0xFF000000u);
    EXPECT_EQ(Pixel(Centre(4, 4)), QRgb(kCurrentPointDisc)) << "the points over the picture";

    form->FViewTools->MenuPictureOpacity->actions().at(0)->trigger(); // 100 %
    DrawGridBackground(layer, 64, 32, Step(), &scaled, 1);
    EXPECT_EQ(Pixel(Centre(40, 20)), layer.pixel(Centre(40, 20)) | 0xFF000000u);
    tools->ZoomTo(24); // scaled anew for the new size
    const QImage scaled24 = ScaledGridPicture(photo, 64, 32, 24);
    EXPECT_EQ(Pixel(Centre(40, 20)), scaled24.pixel(Centre(40, 20)) | 0xFF000000u);
    tools->ZoomTo(8);

    form->FViewTools->MenuPictureShown->trigger();
    EXPECT_EQ(View()->Picture, plain) << "hidden: the view as without it";
    form->FViewTools->MenuPictureShown->trigger();
    ASSERT_EQ(form->SaveCommand(), TFormMain::Saved);
    EXPECT_EQ(ReadWholeFile(designA), saved) << "the design file holds no picture";

    // Another design has none; the first brings its own back.
    ASSERT_TRUE(form->LoadDesign(designB));
    EXPECT_TRUE(tools->Picture().File.isEmpty());
    EXPECT_FALSE(form->FViewTools->MenuPictureShown->isEnabled());
    ASSERT_TRUE(form->LoadDesign(designA));
    EXPECT_EQ(tools->Picture().File, file);
    EXPECT_EQ(tools->Picture().Opacity, 100);
    EXPECT_EQ(Pixel(Centre(40, 20)), layer.pixel(Centre(40, 20)) | 0xFF000000u);

    // Saved under a new name, the picture goes along.
    prompts.FileNames = {designB};
    ASSERT_EQ(form->SaveAsCommand(), TFormMain::Saved);
    EXPECT_EQ(tools->Picture().File, file);
    ASSERT_TRUE(form->LoadDesign(designA));
    ASSERT_TRUE(form->LoadDesign(designB));
    EXPECT_EQ(tools->Picture().File, file);

    // A file that is no picture is refused with the reason; the picture stays.
    const QString bad = dir.filePath(QStringLiteral("bad.jpg"));
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("no picture");
    out.close();
    prompts.FileNames = {bad};
    tools->MenuPictureClick();
    EXPECT_EQ(prompts.Errors.size(), 1);
    EXPECT_EQ(tools->Picture().File, file);
}

// The camera's picture of the grid is kept as a file of the tool's data folder, one per design,
// and shown like a chosen picture.
TEST_F(ViewWindow, TheCameraPictureIsKeptPerDesignInTheDataFolder)
{
    QTemporaryDir dir;
    const QString designA = dir.filePath(QStringLiteral("a.wzd"));
    const QString designB = dir.filePath(QStringLiteral("b.wzd"));
    form->Document()->SetFileName(designB);
    ASSERT_EQ(form->SaveCommand(), TFormMain::Saved);
    form->Document()->SetFileName(designA);
    ASSERT_EQ(form->SaveCommand(), TFormMain::Saved);
    auto picture = [](QRgb colour) {
        QImage image(64 * 4, 32 * 4, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    ASSERT_TRUE(tools->SetPictureImage(picture(qRgb(200, 40, 40))));
    const QString fileA = tools->Picture().File;
    EXPECT_TRUE(
        fileA.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    EXPECT_EQ(QImage(fileA).convertToFormat(QImage::Format_RGB32), picture(qRgb(200, 40, 40)));
    form->FViewTools->MenuPictureOpacity->actions().at(0)->trigger(); // 100 %
    EXPECT_EQ(Pixel(Centre(10, 10)), qRgb(200, 40, 40));

    ASSERT_TRUE(form->LoadDesign(designB));
    ASSERT_TRUE(tools->SetPictureImage(picture(qRgb(40, 40, 200))));
    EXPECT_NE(tools->Picture().File, fileA);
    ASSERT_TRUE(form->LoadDesign(designA));
    EXPECT_EQ(tools->Picture().File, fileA);
    EXPECT_EQ(Pixel(Centre(10, 10)), qRgb(200, 40, 40)) << "each design keeps its own";
    EXPECT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join(' ').toStdString();
}

// A double click or Alt + click on a numbered cell makes its point current and lights it on the
// next tick, without an edit; on an empty cell both clicks keep their own meaning.
TEST_F(ViewWindow, ADoubleOrAltClickMakesACellsPointCurrentAndLightsIt)
{
    for (int p = 1; p <= 10; ++p)
        Put(0, p - 1, 0, p);
    form->Document()->UndoStack()->clear();
    form->Session()->SetPoint(3);
    Ticks(11);
    gDllCalls.clear();
    struct TCase {
        const char* What;
        QPoint Cell;
        bool Double;
        Qt::KeyboardModifiers Modifiers;
        int Point; // current after the gesture
        int Steps; // edits made
        bool Lit = true;
    };
    const TCase cases[] = {
        {"double click on point 7", {6, 0}, true, {}, 7, 0},
        {"Alt + click on point 2", {1, 0}, false, Qt::AltModifier, 2, 0},
        // The first click of these keeps its own rule (an advance, a move) and its step.
        {"double click on the current point: moved on and back", {1, 0}, true, {}, 2, 1},
        {"double click on an empty cell: point 2 moved there, then moved on",
         {5, 3},
         true,
         {},
         3,
         2},
        // With Ctrl the clicks are the start of a drag that never left its cell: clicks.
        {"Ctrl + double click on point 9: two clicks",
         {8, 0},
         true,
         Qt::ControlModifier,
         3,
         0,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int steps = form->Document()->UndoStack()->count();
        const QPoint at = Centre(c.Cell.x(), c.Cell.y());
        if (c.Double) {
            // As the window system sends it: a click, then the second press as a double click.
            QTest::mouseClick(View(), Qt::LeftButton, c.Modifiers, at);
            QTest::mouseDClick(View(), Qt::LeftButton, c.Modifiers, at);
            QTest::mouseRelease(View(), Qt::LeftButton, c.Modifiers, at);
        } else {
            QTest::mouseClick(View(), Qt::LeftButton, c.Modifiers, at);
        }
        EXPECT_EQ(form->Session()->Point(), c.Point);
        EXPECT_EQ(form->Document()->UndoStack()->count() - steps, c.Steps);
        EXPECT_EQ(Ticks(1), c.Lit ? 2 : 0) << "lit at once, or not again";
        const TControllerPixel pixel = PointPixel(c.Point, 0, 0);
        if (c.Lit) {
            EXPECT_EQ(gDllCalls.back(), "SetPixel 143 " + std::to_string(pixel.X) + " " +
                                            std::to_string(pixel.Y) + " ffffff");
        }
        EXPECT_EQ(Pixel(Centre(c.Point - 1, 0)), QRgb(kCurrentPointDisc));
        gDllCalls.clear();
    }
    EXPECT_EQ(Value(0, 5, 3), 2);
    // No gesture is left open: moving on numbers nothing.
    const int steps = form->Document()->UndoStack()->count();
    QTest::mouseMove(View(), Centre(12, 4));
    QTest::mouseMove(View(), Centre(14, 4));
    EXPECT_EQ(form->Document()->UndoStack()->count(), steps);
}

// The file commands' keys, no key on two commands, and the title's mark of unsaved changes
// beside the caption.
TEST_F(ViewWindow, FileKeysAreUniqueAndTheTitleMarksUnsavedChanges)
{
    EXPECT_EQ(form->MenuNew->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(form->MenuLoad->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(form->MenuSave->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(form->MenuSaveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    std::map<QString, QString> owners;
    for (QAction* action : form->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            const auto [it, added] = owners.emplace(key.toString(), action->objectName());
            EXPECT_TRUE(added) << key.toString().toStdString() << ": " << it->second.toStdString()
                               << " and " << action->objectName().toStdString();
        }
    }

    QTemporaryDir dir;
    const QString design = dir.filePath(QStringLiteral("t.wzd"));
    form->Document()->SetFileName(design);
    form->UpdateCaption();
    const QString caption = QStringLiteral("异形屏连线设置 V2.10 [") + design + QLatin1Char(']');
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(form->windowHandle()->title(), caption);
    form->DemoMouseUp(Qt::LeftButton, 1, 1);
    EXPECT_EQ(form->windowHandle()->title(), QStringLiteral("* ") + caption);
    EXPECT_EQ(form->windowTitle(), caption) << "the caption itself as it was";
    ASSERT_EQ(form->SaveCommand(), TFormMain::Saved);
    EXPECT_EQ(form->windowHandle()->title(), caption);
}

// The overlay is drawn over a copy of the bitmap that follows every change of it, in the same
// memory from paint to paint.
TEST(ImageControl, TheOverlayFollowsThePictureInOneBuffer)
{
    TImageView view;
    view.Picture = QImage(40, 30, QImage::Format_RGB32);
    view.Picture.fill(Qt::black);
    view.SetOverlay([](QImage& image) { image.setPixel(0, 0, qRgb(0, 255, 0)); });
    const uchar* buffer = view.Shown().constBits();
    EXPECT_EQ(view.Shown().pixel(0, 0), qRgb(0, 255, 0));
    view.Picture.setPixel(5, 5, qRgb(255, 0, 0));
    EXPECT_EQ(view.Shown().pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(view.Shown().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(view.Shown().constBits(), buffer) << "a new bitmap for a change of pixels";
    EXPECT_EQ(view.Picture.pixel(0, 0), qRgb(0, 0, 0)) << "the bitmap stays as drawn";
    view.SetOverlay(nullptr);
    EXPECT_EQ(&view.Shown(), &view.Picture);
}
