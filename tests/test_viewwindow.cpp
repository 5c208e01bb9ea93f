// The view's zoom and pointing through the real window under a real X display: the wheel with
// Ctrl zooms about the pointer, a click and a Ctrl drag at 48 pixels a cell land on the cells
// under the pointer, fit shows the whole grid, and a double click lights the cell's point.
#include "link/PointIndication.h"
#include "tests/TestSupport.h"
#include "tests/XSession.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Larger than the window at 16 pixels a cell each way, so that every zoom from there scrolls.
constexpr int kColumns = 64, kRows = 32, kStep = 16;

QString PixelLine(int point)
{
    const TControllerPixel p = PointPixel(point, 0, 0);
    return QStringLiteral("PIXEL 143 %1 %2 ffffff").arg(p.X).arg(p.Y);
}

// The grid on the screen: its top-left corner and its step, from the first two long runs of
// grid-line grey each way (the lines lie one cell inside the grid and a step apart).
bool LocateGrid(const TXSession& x, QPoint& corner, int& step)
{
    return WaitFor(
        [&] {
            TScreen screen;
            if (!x.Grab(screen))
                return false;
            auto line = [&](QRgb c) { return c == 0x3F3F3F || c == 0x7F7F7F; };
            auto column = [&](int px) {
                for (int py = 0, run = 0; py < screen.Height; ++py)
                    if ((run = line(screen.At(px, py)) ? run + 1 : 0) >= 100)
                        return true;
                return false;
            };
            auto row = [&](int py) {
                for (int px = 0, run = 0; px < screen.Width; ++px)
                    if ((run = line(screen.At(px, py)) ? run + 1 : 0) >= 100)
                        return true;
                return false;
            };
            int left = 0, top = 0;
            while (left < screen.Width && !column(left))
                ++left;
            while (top < screen.Height && !row(top))
                ++top;
            int next = left + 2;
            while (next < screen.Width && !column(next))
                ++next;
            if (left >= screen.Width || top >= screen.Height || next >= screen.Width)
                return false;
            step = next - left;
            corner = QPoint(left - step, top - step);
            return true;
        },
        5000);
}

// Waits until two looks at the screen 150 ms apart are the same.
bool Settled(const TXSession& x)
{
    TScreen before;
    return WaitFor(
        [&] {
            TScreen now;
            if (!x.Grab(now))
                return false;
            const bool same = now.Pixels == before.Pixels;
            before = now;
            QThread::msleep(150);
            return same;
        },
        5000);
}

} // namespace

TEST(RealWindowView, WheelZoomAboutThePointerThenClicksDragsFitAndADoubleClick)
{
    TXSession x;
    if (!x.Start())
        GTEST_SKIP() << "no X display: " << x.Error.toStdString();
    TLineProcess controller;
    const int port = StartHeadlessController(controller);
    ASSERT_GT(port, 0) << controller.Tail().toStdString();
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString design = home.filePath(QStringLiteral("zoom.wzd"));
    ASSERT_TRUE(WriteProgramSettings(
        config, port,
        {QStringLiteral("Width=%1").arg(kColumns), QStringLiteral("Height=%1").arg(kRows),
         QStringLiteral("Step=%1").arg(kStep), QStringLiteral("WndWidth=800"),
         QStringLiteral("WndHeight=500"), QStringLiteral("WrkFile=") + design}));
    QProcess app;
    ASSERT_TRUE(StartProgram(app, x, config));
    const qulonglong window = x.WaitForWindow(app.processId(), 10000);
    ASSERT_NE(window, 0u) << "no framed window";
    ASSERT_GE(controller.Await(PixelLine(1), 10000), 0) << controller.Tail().toStdString();
    QPoint corner;
    int step = 0;
    ASSERT_TRUE(LocateGrid(x, corner, step)) << "no grid on the screen";
    ASSERT_EQ(step, kStep);
    const auto xdo = [&](const QStringList& args) {
        ASSERT_EQ(x.Xdotool(args), 0) << args.join(' ').toStdString();
    };
    const auto move = [&](const QPoint& at) {
        xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QThread::msleep(100);
    };

    // Six notches with Ctrl over cell (30, 18): 16 to 48 pixels a cell about the pointer.
    const QPoint pointer = corner + QPoint(30 * kStep + 11, 18 * kStep + 5);
    move(pointer);
    QStringList wheel = {QStringLiteral("keydown"), QStringLiteral("ctrl")};
    for (int i = 0; i < 6; ++i)
        wheel << QStringLiteral("click") << QStringLiteral("4");
    wheel << QStringLiteral("keyup") << QStringLiteral("ctrl");
    xdo(wheel);
    ASSERT_TRUE(Settled(x));
    // A click there numbers (30, 18); a second moves on to point 2; Ctrl and a drag from two
    // cells above it across two more number (30, 16) to (32, 16) with 2 to 4.
    x.ClickAt(pointer.x(), pointer.y());
    QThread::msleep(200);
    x.ClickAt(pointer.x(), pointer.y());
    QThread::msleep(200);
    const int zoomed = 48;
    move(pointer - QPoint(0, 2 * zoomed));
    xdo({QStringLiteral("keydown"), QStringLiteral("ctrl")});
    xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
    move(pointer + QPoint(zoomed, -2 * zoomed));
    move(pointer + QPoint(2 * zoomed, -2 * zoomed));
    const int beforeRelease = controller.Lines.size();
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
    xdo({QStringLiteral("keyup"), QStringLiteral("ctrl")});
    EXPECT_GE(controller.Await(PixelLine(4), 3000, beforeRelease), 0)
        << controller.Tail(beforeRelease).toStdString();

    // Ctrl+0: the whole grid at the largest step that fits the window.
    x.Key(QStringLiteral("ctrl+0"));
    ASSERT_TRUE(Settled(x));
    ASSERT_TRUE(LocateGrid(x, corner, step));
    const QRect client = x.ClientRect(window);
    EXPECT_LT(step, kStep) << "the grid is larger than the window at 16 pixels a cell";
    EXPECT_TRUE(client.contains(QRect(corner, QSize(kColumns * step, kRows * step))))
        << "grid at " << corner.x() << "," << corner.y() << " step " << step;
    EXPECT_GT(kColumns * (step + 1), client.width() - 60) << "not the largest step that fits";

    // A double click on point 1's cell makes it current and lights it.
    const QPoint one = corner + QPoint(30 * step + step / 2, 18 * step + step / 2);
    move(one);
    const int beforeDouble = controller.Lines.size();
    xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_GE(controller.Await(PixelLine(1), 3000, beforeDouble), 0)
        << controller.Tail(beforeDouble).toStdString();

    // Ctrl+S saves the cells as numbered.
    x.Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(design).size() == 229472; }, 5000)) << "not saved";
    const QByteArray file = ReadWholeFile(design);
    auto stored = [&](int c, int r) {
        return int(qFromLittleEndian<quint16>(file.constData() + 96 + 2 * (c + r * kColumns)));
    };
    QString numbered;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (stored(c, r))
                numbered += QStringLiteral(" (%1,%2)=%3").arg(c).arg(r).arg(stored(c, r));
    SCOPED_TRACE(numbered.toStdString());
    EXPECT_EQ(stored(30, 18), 1) << "the click at 48 pixels a cell";
    EXPECT_EQ(stored(30, 16), 2);
    EXPECT_EQ(stored(31, 16), 3);
    EXPECT_EQ(stored(32, 16), 4);
    StopProcess(app);
}
