// The window under a real X display with a window manager, as a technician meets it: its size
// from one start to the next, the keyboard focus across clicks in the grid, a controller that
// stops answering, and undo and redo of a session's edits.
#include "link/PointIndication.h"
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x.Start())
            GTEST_SKIP() << "no X display: " << x.Error.toStdString();
        config = home.filePath(QStringLiteral("config"));
    }
    void TearDown() override { StopProcess(app); }

    // Starts the program and waits for its framed window.
    void Launch()
    {
        ASSERT_TRUE(StartProgram(app, x, config));
        window = x.WaitForWindow(app.processId(), 10000);
        ASSERT_NE(window, 0u) << "no framed window";
        QThread::msleep(500); // the window settles into its place
    }
    // Closes through the window manager (Alt+F4); answers the save prompt with Return (Yes).
    void CloseWindow(bool answerPrompt = false)
    {
        x.Xdotool(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        x.Key(QStringLiteral("alt+F4"));
        if (answerPrompt) {
            QThread::msleep(600);
            x.Key(QStringLiteral("Return"));
        }
        ASSERT_TRUE(app.waitForFinished(10000)) << "the window did not close";
    }
    QSize StoredSize()
    {
        QSettings s(config + QStringLiteral("/Vexmoor/Tessaline.conf"), QSettings::IniFormat);
        return QSize(s.value(QStringLiteral("WndWidth")).toInt(),
                     s.value(QStringLiteral("WndHeight")).toInt());
    }
    // The point-number box's centre: the tool bar lies under the menu bar, centred.
    QPoint PointBox()
    {
        const QRect client = x.ClientRect(window);
        return {client.x() + (client.width() - 181) / 2 + 132 + 15, client.y() + 40};
    }

    TXSession x;
    QTemporaryDir home;
    QString config;
    QProcess app;
    qulonglong window = 0;
};

} // namespace

TEST_F(RealWindow, KeepsItsOuterSizeFromStartToStartAndFitsTheScreen)
{
    ASSERT_TRUE(WriteProgramSettings(config, 0, {}));
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        Launch();
        const QRect frame = x.FrameRect(window);
        EXPECT_EQ(frame.size(), QSize(429, 475));
        // Centred on the 1024 x 768 screen, frame included (openbox's frame rounds by a pixel).
        EXPECT_NEAR(frame.x(), (1024 - 429) / 2, 2);
        EXPECT_NEAR(frame.y(), (768 - 475) / 2, 2);
        CloseWindow();
        EXPECT_EQ(StoredSize(), QSize(429, 475));
    }

    // A size the user sets is kept, also after the window is moved.
    Launch();
    x.Xdotool({QStringLiteral("windowsize"), QString::number(window), QStringLiteral("600"),
               QStringLiteral("500")});
    QThread::msleep(300);
    x.Xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("40"),
               QStringLiteral("30")});
    QThread::msleep(300);
    const QSize userOuter = x.FrameRect(window).size();
    EXPECT_EQ(x.ClientRect(window).size(), QSize(600, 500));
    CloseWindow();
    EXPECT_EQ(StoredSize(), userOuter);

    // Sizes stored on a larger screen, or damaged: the window fits the screen, its title bar on
    // it, and what is written back fits too.
    for (const char* size : {"20000", "100000"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteProgramSettings(
            config, 0, {QStringLiteral("WndWidth=") + size, QStringLiteral("WndHeight=") + size}));
        Launch();
        const QRect frame = x.FrameRect(window);
        EXPECT_GE(frame.top(), 0);
        EXPECT_GE(frame.left(), 0);
        EXPECT_LE(frame.width(), 1024);
        EXPECT_LE(frame.height(), 768);
        CloseWindow();
        EXPECT_LE(StoredSize().width(), 1024);
        EXPECT_LE(StoredSize().height(), 768);
        EXPECT_GT(StoredSize().width(), 0);
    }
}

TEST_F(RealWindow, AClickInTheGridLeavesTheTypedNumberAndTheFocusInThePointBox)
{
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0);
    const QString design = home.filePath(QStringLiteral("typed.wzd"));
    ASSERT_TRUE(WriteProgramSettings(
        config, port, {QStringLiteral("Step=8"), QStringLiteral("WrkFile=") + design}));
    Launch();
    ASSERT_GE(controller.Await(QStringLiteral("PIXEL 143 0 0 ffffff"), 5000), 0);
    QPoint grid;
    ASSERT_TRUE(x.FindGrid(8, grid));
    auto cell = [&](int c) { return QPoint(grid.x() + c * 8 + 4, grid.y() + 4); };

    // Point 1 in cell 0.
    x.ClickAt(cell(0).x(), cell(0).y());
    // Typed 0, then a click on an empty cell: nothing is stored, cell 0 keeps point 1.
    const QPoint box = PointBox();
    x.ClickAt(box.x(), box.y());
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("0"));
    x.ClickAt(cell(1).x(), cell(1).y());
    // Typed 3000: refused as well.
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("3000"));
    x.ClickAt(cell(2).x(), cell(2).y());
    // Typed 5, a click stores it; then Up, with the focus still in the box, steps to 6, which the
    // controller lights once it settles.
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("5"));
    x.ClickAt(cell(3).x(), cell(3).y());
    const int from = controller.Lines.size();
    x.Key(QStringLiteral("Up"));
    EXPECT_GE(controller.Await(QStringLiteral("PIXEL 143 0 5 ffffff"), 4000, from), 0)
        << "the arrow did not step the point after the click: "
        << controller.Tail(from).toStdString();

    CloseWindow(true);
    const QByteArray saved = ReadWholeFile(design);
    ASSERT_EQ(saved.size(), 229472);
    const auto stored = [&](int index) {
        return qFromLittleEndian<quint16>(saved.constData() + 96 + 2 * index);
    };
    EXPECT_EQ(stored(0), 1) << "typed 0 emptied the cell of point 1";
    EXPECT_EQ(stored(1), 0);
    EXPECT_EQ(stored(2), 0) << "typed 3000 was stored";
    EXPECT_EQ(stored(3), 5);
}

TEST_F(RealWindow, ASilentControllerNeverFreezesTheWindow)
{
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(WriteProgramSettings(config, port, {QStringLiteral("Step=8")}));
    Launch();
    ASSERT_GE(controller.Await(QStringLiteral("PIXEL 143 0 0 ffffff"), 5000), 0);
    QPoint grid;
    ASSERT_TRUE(x.FindGrid(8, grid));

    ::kill(pid_t(controller.Process.processId()), SIGSTOP);
    // Two advances while the card is silent, then the File menu: it opens while calls wait.
    for (int i = 0; i < 2; ++i) {
        x.ClickAt(grid.x() + 4, grid.y() + 4);
        x.ClickAt(grid.x() + 4, grid.y() + 4);
        x.ClickAt(grid.x() + 12 + 8 * i, grid.y() + 4);
    }
    const int before = x.WindowsOf(app.processId()).size();
    const QRect client = x.ClientRect(window);
    x.ClickAt(client.x() + 18, client.y() + 10);
    EXPECT_TRUE(WaitFor([&] { return x.WindowsOf(app.processId()).size() > before; }, 2000))
        << "the menu did not open";
    x.Key(QStringLiteral("Escape"));

    // Resumed, the card answers again and the next settled point lights.
    ::kill(pid_t(controller.Process.processId()), SIGCONT);
    QThread::msleep(3000);
    const int from = controller.Lines.size();
    x.Key(QStringLiteral("ctrl+a"));
    const QPoint box = PointBox();
    x.ClickAt(box.x(), box.y());
    x.Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("9"));
    EXPECT_GE(controller.Await(QStringLiteral("PIXEL 143 1 0 ffffff"), 5000, from), 0)
        << controller.Tail(from).toStdString();
}

namespace {

// What the technician has at one moment: the grid on the screen, the file a save writes, the
// point the controller lights.
struct TMoment {
    QList<QRgb> Grid;
    QByteArray File;
    QString Lit;
};

QString PixelLine(int point)
{
    const TControllerPixel p = PointPixel(point, 0, 0);
    return QStringLiteral("PIXEL 143 %1 %2 ffffff").arg(p.X).arg(p.Y);
}

// Every input waits until the window has shown the effect of the one before (or until a menu it
// opened has let go of pointer and keyboard): the X server may deliver a button later than a
// move that follows it, which would then land elsewhere.
class RealWindowHistory : public RealWindow {
protected:
    // The grid: its magnification and size.
    explicit RealWindowHistory(int step = 16, int columns = 10, int rows = 8)
        : kStep(step), kColumns(columns), kRows(rows)
    {
    }
    const int kStep, kColumns, kRows;

    void SetUp() override
    {
        RealWindow::SetUp();
        if (IsSkipped())
            return;
        design = home.filePath(QStringLiteral("history.wzd"));
        const int port = StartHeadlessController(controller);
        ASSERT_GT(port, 0);
        ASSERT_TRUE(WriteProgramSettings(
            config, port,
            {QStringLiteral("Width=%1").arg(kColumns), QStringLiteral("Height=%1").arg(kRows),
             QStringLiteral("Step=%1").arg(kStep), QStringLiteral("WrkFile=") + design}));
        Launch();
        client = x.ClientRect(window);
        ASSERT_GE(controller.Await(PixelLine(1), 5000), 0) << controller.Tail().toStdString();
        ASSERT_TRUE(LocateGrid()) << "no grid in the window";
    }

    // The grid in the window: its first inner lines run across all of it (its first 40 rows).
    bool LocateGrid()
    {
        // A grid taller than the window: its first rows.
        const int shownRows = qMin(kRows, 40);
        return WaitFor(
            [&] {
                TScreen shot;
                if (!x.Grab(shot, window))
                    return false;
                auto line = [](QRgb c) { return c == 0x3F3F3F || c == 0x7F7F7F; };
                int left = -1, top = -1;
                for (int px = 0; px < shot.Width && left < 0; ++px)
                    for (int py = 0, run = 0; py < shot.Height && left < 0; ++py)
                        if ((run = line(shot.At(px, py)) ? run + 1 : 0) >= shownRows * kStep)
                            left = px;
                for (int py = 0; py < shot.Height && top < 0; ++py)
                    for (int px = 0, run = 0; px < shot.Width && top < 0; ++px)
                        if ((run = line(shot.At(px, py)) ? run + 1 : 0) >= kColumns * kStep)
                            top = py;
                grid = QRect(left - kStep, top - kStep, kColumns * kStep, shownRows * kStep);
                return left >= 0 && top >= 0;
            },
            5000);
    }
    QList<QRgb> GridPixels()
    {
        TScreen shot;
        QList<QRgb> pixels;
        if (!WaitFor([&] { return x.Grab(shot, window); }, 3000) || shot.Width <= grid.right() ||
            shot.Height <= grid.bottom())
            return pixels;
        for (int py = grid.top(); py <= grid.bottom(); ++py)
            for (int px = grid.left(); px <= grid.right(); ++px)
                pixels << shot.At(px, py);
        return pixels;
    }
    // The grid once it differs from was; empty when it stays.
    QList<QRgb> GridChangedFrom(const QList<QRgb>& was)
    {
        QList<QRgb> now;
        return WaitFor([&] { return !(now = GridPixels()).isEmpty() && now != was; }, 3000)
                   ? now
                   : QList<QRgb>();
    }
    // A press and release at a cell.
    void ClickCell(int c, int r, int button = 1)
    {
        const QPoint at = client.topLeft() + grid.topLeft() +
                          QPoint(c * kStep + kStep / 2, r * kStep + kStep / 2);
        const QString b = QString::number(button);
        x.Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                   QStringLiteral("mousedown"), b, QStringLiteral("mouseup"), b});
    }
    // Opens the File menu from its title (the main window being the only one), then keys in it;
    // false when it did not open.
    bool FileMenu(const QStringList& keys)
    {
        // After a dialog the window manager gives the main window back its focus a moment later;
        // keys for a menu opened before that go astray.
        if (!WaitFor([&] { return x.ActiveWindow() == window; }, 5000))
            return false;
        x.Xdotool({QStringLiteral("mousemove"), QString::number(client.x() + 18),
                   QString::number(client.y() + 10), QStringLiteral("mousedown"),
                   QStringLiteral("1"), QStringLiteral("mouseup"), QStringLiteral("1")});
        if (!WaitFor([&] { return x.WindowsOf(app.processId()).size() > 1; }, 3000))
            return false;
        x.Xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("2")} +
            keys);
        return true;
    }
    // The design as 文件 › 保存设计 writes it into its own file.
    QByteArray Save()
    {
        QFile::remove(design);
        if (!FileMenu({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                       QStringLiteral("Return")})) {
            ADD_FAILURE() << "the File menu did not open";
            return {};
        }
        QByteArray saved;
        if (WaitFor([&] { return QFileInfo(design).size() == 229472; }, 5000))
            saved = ReadWholeFile(design);
        else
            ADD_FAILURE() << "the design was not saved";
        // The menu has closed (it does before the save); its grab of pointer and keyboard may
        // outlast it for a moment, and input meanwhile would be its own.
        EXPECT_TRUE(WaitFor([&] { return !x.Grabbed(); }, 3000)) << "the menu holds the input";
        return saved;
    }
    // The last point the controller was asked to light.
    QString Lit()
    {
        controller.Poll();
        for (qsizetype i = controller.Lines.size() - 1; i >= 0; --i)
            if (controller.Lines[i].startsWith(QLatin1String("PIXEL ")))
                return controller.Lines[i];
        return {};
    }
    bool AwaitLit(const QString& lit)
    {
        return WaitFor([&] { return Lit() == lit; }, 3000);
    }

    TLineProcess controller;
    QString design;
    QRect client, grid;
};

} // namespace

// Twenty points by clicks (the last of them then moved to another cell), a clear and a background
// import, undone step by step with Ctrl+Z in the point-number box: after each undo the grid, the
// lit point and the saved file are those before the step. Then all redone.
TEST_F(RealWindowHistory, UndoAndRedoRetraceEveryStepOnTheScreenAndTheController)
{
    // A short name: it is typed into the file dialog.
    QTemporaryDir pictures(QDir::tempPath() + QStringLiteral("/tl-XXXXXX"));
    const QString picture = pictures.filePath(QStringLiteral("s.bmp"));
    QImage shade(kColumns, kRows, QImage::Format_RGB32);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            shade.setPixel(c, r, qRgb(20 * c, 20 * c, 30 * r));
    ASSERT_TRUE(shade.save(picture, "BMP"));
    const QPoint box = PointBox();
    auto clickBox = [&] {
        x.Xdotool({QStringLiteral("mousemove"), QString::number(box.x()), QString::number(box.y()),
                   QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mouseup"),
                   QStringLiteral("1")});
    };
    clickBox();
    const auto stored = [](const QByteArray& file, int index) {
        return file.size() < 96 + 2 * (index + 1)
                   ? -1
                   : int(qFromLittleEndian<quint16>(file.constData() + 96 + 2 * index));
    };

    // moments[i]: the moment step i starts; moments[i + 1] the one it leads to.
    std::vector<TMoment> moments;
    int point = 1;
    TMoment start;
    start.Grid = GridPixels();
    start.File = Save();
    start.Lit = Lit();
    moments.push_back(start);
    auto step = [&](const char* what, const std::function<void()>& action) {
        SCOPED_TRACE(what);
        action();
        TMoment next;
        next.Grid = GridChangedFrom(moments.back().Grid);
        ASSERT_FALSE(next.Grid.isEmpty()) << "the grid did not change";
        next.File = Save();
        ASSERT_TRUE(AwaitLit(PixelLine(point)))
            << "lit " << Lit().toStdString() << ", not point " << point;
        next.Lit = Lit();
        moments.push_back(next);
    };
    for (int p = 1; p <= 20; ++p) {
        const int c = (p - 1) % kColumns, r = (p - 1) / kColumns;
        step("assign", [&] { ClickCell(c, r); });
        ASSERT_EQ(stored(moments.back().File, p - 1), p) << "the click did not assign " << p;
        if (p < 20) {
            step("advance", [&] {
                ClickCell(c, r);
                ++point;
            });
        }
    }
    // With point 20 still current, a click on an empty cell moves it there from its cell.
    step("move", [&] { ClickCell(6, 6); });
    step("clear", [&] { ClickCell(2, 0, 3); });
    step("import", [&] {
        ASSERT_TRUE(
            FileMenu({QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return x.WindowsOf(app.processId()).size() > 1; }, 5000))
            << "no file dialog";
        x.Type(picture);
        x.Key(QStringLiteral("Return"));
        ASSERT_TRUE(WaitFor([&] { return x.WindowsOf(app.processId()).size() == 1; }, 5000))
            << "the dialog stayed";
    });
    ASSERT_FALSE(HasFailure());
    // Each kind of step left its mark on the file.
    const TMoment end = moments.back();
    EXPECT_EQ(stored(end.File, 19), 0) << "20 moved away";
    EXPECT_EQ(stored(end.File, 6 + 6 * kColumns), 20);
    EXPECT_EQ(stored(end.File, 2), 0) << "3 cleared";
    EXPECT_EQ(stored(end.File, 18), 19);

    // Undo, step by step, with the keyboard focus in the point-number box.
    clickBox();
    qsizetype from = controller.Lines.size();
    for (int i = int(moments.size()) - 2; i >= 0; --i) {
        SCOPED_TRACE(testing::Message() << "undo of step " << i);
        const TMoment& expected = moments[size_t(i)];
        x.Key(QStringLiteral("ctrl+z"));
        ASSERT_TRUE(WaitFor([&] { return GridPixels() == expected.Grid; }, 3000))
            << "the grid differs";
        ASSERT_EQ(Save(), expected.File);
        ASSERT_TRUE(AwaitLit(expected.Lit))
            << "lit " << Lit().toStdString() << ", not " << expected.Lit.toStdString();
        // The point is lit once when it changed, and nothing else reaches the controller.
        const QStringList sent = controller.Lines.mid(from);
        ASSERT_TRUE(sent.isEmpty() ||
                    sent == QStringList({QStringLiteral("CLRSCR 143"), expected.Lit}))
            << sent.join(QLatin1Char('|')).toStdString();
        from = controller.Lines.size();
    }

    // Redo all, with both redo keys.
    QStringList keys = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")};
    for (size_t i = 0; i + 1 < moments.size(); ++i)
        keys << (i % 2 ? QStringLiteral("ctrl+shift+z") : QStringLiteral("ctrl+y"));
    x.Xdotool(keys);
    EXPECT_TRUE(WaitFor([&] { return GridPixels() == end.Grid; }, 3000)) << "the grid differs";
    EXPECT_EQ(Save(), end.File);
    EXPECT_TRUE(AwaitLit(end.Lit)) << "lit " << Lit().toStdString();
}

namespace {

// A Ctrl-drag in the real window: the X server's pointer grab, a dialog's and another window's
// hold on the keyboard and the release.
class RealWindowDrag : public RealWindowHistory {
protected:
    explicit RealWindowDrag(int step = 16, int columns = 10, int rows = 8)
        : RealWindowHistory(step, columns, rows)
    {
    }
    QPoint CellOnScreen(int c, int r) const
    {
        return client.topLeft() + grid.topLeft() +
               QPoint(c * kStep + kStep / 2, r * kStep + kStep / 2);
    }
    QStringList MoveArgs(int c, int r) const
    {
        const QPoint at = CellOnScreen(c, r);
        return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("sleep"), QStringLiteral("0.05")};
    }
    // Ctrl and the left button down on (c, r), then through the cells given.
    void StartDrag(int c, int r, const std::vector<QPoint>& through)
    {
        QStringList args = MoveArgs(c, r);
        args << QStringLiteral("keydown") << QStringLiteral("ctrl") << QStringLiteral("mousedown")
             << QStringLiteral("1");
        for (const QPoint& cell : through)
            args << MoveArgs(cell.x(), cell.y());
        x.Xdotool(args);
    }
    int Stored(const QByteArray& file, int c, int r) const
    {
        const int index = c + r * kColumns;
        return file.size() < 96 + 2 * (index + 1)
                   ? -1
                   : int(qFromLittleEndian<quint16>(file.constData() + 96 + 2 * index));
    }
};

// A grid far taller than the window.
class RealWindowTallDrag : public RealWindowDrag {
protected:
    RealWindowTallDrag() : RealWindowDrag(8, 4, 512) {}
};

} // namespace

// A dialog opened by its key in the middle of a drag takes the release: the drag has ended
// before it showed, moving after it numbers nothing, and the next plain clicks are plain clicks.
TEST_F(RealWindowDrag, ADialogDuringADragEndsItAndTheNextClicksArePlainClicks)
{
    StartDrag(0, 0, {{1, 0}, {2, 0}});
    x.Key(QStringLiteral("r")); // with Ctrl held: the reverse dialog
    const qulonglong dialog = x.WaitForDialog(app.processId(), window, 5000);
    ASSERT_NE(dialog, 0u) << "no dialog";
    x.Xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("keyup"),
               QStringLiteral("ctrl")});
    x.Key(QStringLiteral("Escape"));
    ASSERT_TRUE(WaitFor([&] { return x.WindowsOf(app.processId()).size() == 1; }, 5000))
        << "the dialog stayed";
    ASSERT_TRUE(WaitFor([&] { return x.ActiveWindow() == window; }, 5000));
    // Over the grid with no button held, then to the menu bar and back.
    x.Xdotool(MoveArgs(3, 1) + MoveArgs(6, 3) + MoveArgs(6, 6) +
              QStringList{QStringLiteral("mousemove"), QString::number(client.x() + 60),
                          QString::number(client.y() + 10), QStringLiteral("sleep"),
                          QStringLiteral("0.1")} +
              MoveArgs(4, 6));
    // A click on point 3's cell moves the point on; a click on an empty cell places 4.
    const QList<QRgb> before = GridPixels();
    ClickCell(2, 0);
    ASSERT_TRUE(AwaitLit(PixelLine(4))) << "lit " << Lit().toStdString();
    ClickCell(5, 5);
    ASSERT_FALSE(GridChangedFrom(before).isEmpty());
    const QByteArray saved = Save();
    ASSERT_FALSE(saved.isEmpty());
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int want = r == 0 && c < 3 ? c + 1 : c == 5 && r == 5 ? 4 : 0;
            EXPECT_EQ(Stored(saved, c, r), want) << "cell (" << c << "," << r << ")";
        }
    }
}

// Another window taking the focus in the middle of a drag ends it, though the button is still
// held: moving on numbers nothing, and the release is no click.
TEST_F(RealWindowDrag, AnotherWindowTakingTheFocusEndsADrag)
{
    QProcess other;
    other.setProcessEnvironment(x.Environment());
    other.start(QStringLiteral("xlogo"),
                {QStringLiteral("-geometry"), QStringLiteral("80x80+0+0")});
    if (!other.waitForStarted(5000))
        GTEST_SKIP() << "no xlogo to take the focus";
    qulonglong logo = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            QByteArray out;
            x.Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--class"), QStringLiteral("xlogo")},
                      &out);
            logo = out.split('\n').first().trimmed().toULongLong();
            return logo != 0;
        },
        5000));
    x.Xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    StartDrag(0, 1, {{1, 1}, {2, 1}});
    x.Xdotool({QStringLiteral("windowactivate"), QString::number(logo)});
    EXPECT_TRUE(WaitFor([&] { return x.ActiveWindow() == logo; }, 3000)) << "xlogo got no focus";
    QThread::msleep(200);
    x.Xdotool(MoveArgs(4, 1) + MoveArgs(5, 2) +
              QStringList{QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("keyup"),
                          QStringLiteral("ctrl")});
    x.Xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    const QByteArray saved = Save();
    StopProcess(other);
    ASSERT_FALSE(saved.isEmpty());
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int want = r == 1 && c < 3 ? c + 1 : 0;
            EXPECT_EQ(Stored(saved, c, r), want) << "cell (" << c << "," << r << ")";
        }
    }
}

// Held below the window, the drag scrolls the view down and numbers the column as it comes in
// sight, without a gap; back in the window it goes on from there.
TEST_F(RealWindowTallDrag, TheViewFollowsADragHeldBelowTheWindow)
{
    const QPoint top = CellOnScreen(1, 0);
    StartDrag(1, 0, {{1, 2}});
    const int below = client.bottom() + 60;
    x.Xdotool({QStringLiteral("mousemove"), QString::number(top.x()), QString::number(below),
               QStringLiteral("sleep"), QStringLiteral("1.5")});
    // Back into the window, some rows above its bottom edge.
    x.Xdotool({QStringLiteral("mousemove"), QString::number(top.x()),
               QString::number(client.bottom() - 3 * kStep), QStringLiteral("sleep"),
               QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1"),
               QStringLiteral("keyup"), QStringLiteral("ctrl")});
    const QByteArray saved = Save();
    ASSERT_FALSE(saved.isEmpty());
    int last = 0;
    while (last < kRows && Stored(saved, 1, last) == last + 1)
        ++last;
    const int rowsInWindow = client.height() / kStep;
    EXPECT_GT(last, 2 * rowsInWindow) << "the view did not follow the drag";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (c != 1 || r >= last) {
                ASSERT_EQ(Stored(saved, c, r), 0) << "cell (" << c << "," << r << ")";
            }
        }
    }
}
