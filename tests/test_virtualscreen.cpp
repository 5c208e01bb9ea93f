// The virtual screen behind the virtual card: random screens, the pixel-to-LED mapping, its
// drawing, and the LIT lines of the card.
#include "ScreenPanel.h"
#include "VirtualScreen.h"
#include "camera/MjpegHttpSource.h"
#include "drovanlink/DrovanLink.h"
#include "files/DesignFile.h"
#include "link/PointIndication.h"
#include "tests/TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTest>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

// Builds LED screens, either generated from a seed or set cell by cell, and checks the design
// tables, the lookup from controller pixel to LED, the panel's drawing and the running
// virtual-controller program. In-process tests compare TVirtualScreen with PointPixel, which maps
// the other way, from point and group to pixel, so the two must agree. The tests that talk to the
// card let it choose a UDP port, read that port from its first output line and then take its lines
// strictly in order. A truth file written by the card tells them where its LEDs are. PrintTo makes
// googletest show a QString as quoted text when a comparison fails.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct TOptionsCase {
    uint64_t Seed;
    int Width, Height, Outputs;
    bool P16;
};

// Fields that a case does not carry, such as Space, keep their defaults; the test of refused
// options sets Space afterwards.
TRandomScreenOptions Options(const TOptionsCase& c)
{
    TRandomScreenOptions o;
    o.Seed = c.Seed;
    o.Width = c.Width;
    o.Height = c.Height;
    o.Outputs = c.Outputs;
    o.P16 = c.P16;
    return o;
}

// The header is value-initialised, and the panel test relies on it: it sets only width and height
// and then expects the P08 mapping, which is P08P16 equal to 0. The groups are owned through a
// pointer, so a design can be moved but not copied.
struct TScreenDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = NewGroups();
};

// The screen as text: one character per cell, the output's letter or '.' where no LED is.
QString Picture(const TScreenDesign& d)
{
    QString text;
    for (int r = 0; r < d.Header.Height; ++r) {
        for (int c = 0; c < d.Header.Width; ++c) {
            QChar ch = QLatin1Char('.');
            for (int g = 0; g < kGroupCount; ++g) {
                // Cells lie row by row at the design's own width: on a 16 wide screen, column 3 of
                // row 2 is index 35. If two groups held one cell, the higher group's letter would
                // win.
                if ((*d.Groups)[g].Cells[r * d.Header.Width + c] != 0)
                    ch = QLatin1Char(char('a' + g));
            }
            text += ch;
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Makes each screen twice and compares the bytes, then turns each group's table round, from point
// by cell into cell by point. That shows whether the points run from 1 to the largest without a
// gap, a repeat or a cell shared between outputs.
TEST(VirtualScreen, RandomScreensAreValidChainsAndTheSameOnEveryRun)
{
    // The cases reach the edges: 18446744073709551615 is the largest 64-bit seed, 512 x 4 uses all
    // 2048 cells of a group table, and 4 x 4 has just 16 cells.
    const TOptionsCase cases[] = {
        {1, 24, 16, 3, false},  {42, 16, 12, 3, true},   {7, 64, 8, 4, false},
        {2026, 8, 40, 2, true}, {99, 45, 45, 16, false}, {18446744073709551615ull, 4, 4, 1, false},
        {5, 512, 4, 2, false},
    };
    int jumps = 0;
    for (const TOptionsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.Seed << ", " << c.Width << " x " << c.Height
                                        << ", " << c.Outputs << " outputs");
        TScreenDesign first, again;
        ASSERT_EQ(QString(), MakeRandomScreen(Options(c), first.Header, *first.Groups));
        ASSERT_EQ(QString(), MakeRandomScreen(Options(c), again.Header, *again.Groups));
        EXPECT_EQ(0, std::memcmp(&first.Header, &again.Header, sizeof first.Header));
        EXPECT_EQ(0, std::memcmp(first.Groups.get(), again.Groups.get(), sizeof(TDesignGroups)));
        EXPECT_EQ(c.Width, first.Header.Width);
        EXPECT_EQ(c.Height, first.Header.Height);
        EXPECT_EQ(c.P16 ? 1 : 0, first.Header.P08P16);
        EXPECT_EQ(c.Outputs, first.Header.GroupCount) << "the output tables are computed";

        const int cells = c.Width * c.Height;
        // Kept across all groups, to find a cell used by two outputs, whereas cellOf starts anew
        // for each group because every output numbers its points from 1. In both, -1 means not
        // seen yet.
        std::vector<int> owner(size_t(kMaxCells), -1);
        int leds = 0;
        for (int g = 0; g < kGroupCount; ++g) {
            const TGroupBlock& block = (*first.Groups)[g];
            std::vector<int> cellOf(size_t(kMaxCells + 1), -1);
            int largest = 0;
            // Walks the whole table and not just the grid, so that a point stored behind the last
            // cell of a smaller screen is found too.
            for (int k = 0; k < kMaxCells; ++k) {
                const int p = block.Cells[k];
                if (p == 0)
                    continue;
                ASSERT_LT(k, cells) << "group " << g + 1 << " point " << p << " outside the grid";
                ASSERT_LE(p, kMaxCells);
                ASSERT_EQ(-1, cellOf[size_t(p)]) << "group " << g + 1 << " point " << p << " twice";
                ASSERT_EQ(-1, owner[size_t(k)]) << "cell " << k << " in two outputs";
                cellOf[size_t(p)] = k;
                owner[size_t(k)] = g;
                largest = std::max(largest, p);
            }
            // Groups above the requested number of outputs must be entirely empty; the chain
            // checks below would fail on them.
            if (g >= c.Outputs) {
                EXPECT_EQ(0, largest) << "group " << g + 1 << " is no output";
                continue;
            }
            ASSERT_GT(largest, 0) << "output " << g + 1 << " is empty";
            int steps = 0;
            for (int p = 1; p <= largest; ++p) {
                ASSERT_GE(cellOf[size_t(p)], 0) << "output " << g + 1 << " misses point " << p;
                if (p == 1)
                    continue;
                // Distance is counted in columns plus rows, because neighbouring indexes need not
                // be neighbouring cells: at width 24, cells 23 and 24 are 23 columns and 1 row
                // apart, so the distance is 24 and counts as a jump.
                const int a = cellOf[size_t(p - 1)], b = cellOf[size_t(p)];
                const int distance =
                    std::abs(a % c.Width - b % c.Width) + std::abs(a / c.Width - b / c.Width);
                steps += distance == 1 ? 1 : 0;
                jumps += distance > 1 ? 1 : 0;
            }
            // A chain runs from neighbour to neighbour, apart from turns and jumps.
            EXPECT_GE(steps * 10, (largest - 1) * 6) << "output " << g + 1;
            leds += largest;
        }
        EXPECT_LT(leds, cells) << "the outline is irregular";
        EXPECT_GT(leds * 2, cells);
        EXPECT_EQ(size_t(leds), TVirtualScreen(first.Header, *first.Groups).Leds().size());
    }
    // Summed over all cases, since no single screen is required to contain a jump.
    EXPECT_GT(jumps, 0);

    // Pinned, so that another machine or library that made another screen shows up here.
    TScreenDesign pinned;
    ASSERT_EQ(QString(),
              MakeRandomScreen(Options({3, 16, 8, 2, false}), pinned.Header, *pinned.Groups));
    EXPECT_EQ(QStringLiteral("a.aaa......bbb..\n"
                             "aaaaaaaabbbbbbbb\n"
                             ".aaaaaaabbbbbbbb\n"
                             "aaaaaaaabbbbbbbb\n"
                             "aaaaaaaabbbbbbbb\n"
                             "aaaaaaaabbbbbbbb\n"
                             "a.aaaaaabbbbbbbb\n"
                             "...aaaa........b\n"),
              Picture(pinned));
    TScreenDesign other;
    ASSERT_EQ(QString(),
              MakeRandomScreen(Options({4, 16, 8, 2, false}), other.Header, *other.Groups));
    EXPECT_NE(Picture(pinned), Picture(other));
}

// Each row breaks a rule: a width of 3, 64 x 64 with 4096 cells where a group table has 2048, 0 or
// 17 outputs where there are 16 groups, 16 outputs on only 32 cells, and a spacing of 129.
TEST(VirtualScreen, OptionsOutsideTheLimitsAreRefused)
{
    const struct {
        TOptionsCase Options;
        int Space;
        const char* Words;
    } cases[] = {
        {{1, 3, 10, 1, false}, 0, "outside the limits"},
        {{1, 64, 64, 1, false}, 0, "outside the limits"},
        {{1, 16, 8, 0, false}, 0, "outputs"},
        {{1, 16, 8, 17, false}, 0, "outputs"},
        {{1, 8, 4, 16, false}, 0, "too small for 16 outputs"},
        {{1, 16, 8, 2, false}, 129, "spacing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words);
        TRandomScreenOptions options = Options(c.Options);
        options.Space = c.Space;
        TScreenDesign d;
        // Success is reported as an empty string, which contains none of the words, so a screen
        // that was wrongly accepted fails here as well.
        EXPECT_TRUE(
            MakeRandomScreen(options, d.Header, *d.Groups).contains(QLatin1String(c.Words)));
    }
}

TEST(VirtualScreen, FramePixelsDriveTheLedsTheToolLights)
{
    // 10 x 6 grid, by hand.
    TScreenDesign d;
    d.Header.Width = 10;
    d.Header.Height = 6;
    // Indexes are row * 10 + column, so cell 21 is column 1 of row 2 and cell 55 is column 5 of
    // row 5. The point numbers have gaps on purpose, which leaves pixels that belong to no LED.
    TGroupBlock& g1 = (*d.Groups)[0];
    g1.Cells[0] = 1;                  // 0,0
    g1.Cells[30] = 2;                 // a duplicate: the lower cell counts
    g1.Cells[12] = 2;                 // 2,1
    g1.Cells[2047] = 3;               // beyond the grid: no LED
    g1.Cells[21] = 9;                 // 1,2
    (*d.Groups)[1].Cells[55] = 1;     // 5,5
    (*d.Groups)[1].Cells[9] = 17;     // 9,0
    (*d.Groups)[15].Cells[33] = 2048; // 3,3

    struct Case {
        int X, Y;
        int Group, Point, Column, Row; // Group -1: no LED
    };
    // With groups counted from 0, P08 gives x = (point - 1) / 8 and y = 8 * group + (point - 1) %
    // 8. Point 17 of group 1 is therefore at 2,8. Pixel 0,2 would be point 3, which lies beyond
    // the grid, and row 128 would belong to a group 16 that does not exist.
    const Case p08[] = {
        {0, 0, 0, 1, 0, 0},         {0, 1, 0, 2, 2, 1},    {1, 0, 0, 9, 1, 2},
        {0, 2, -1, 0, 0, 0},        {0, 8, 1, 1, 5, 5},    {2, 8, 1, 17, 9, 0},
        {255, 127, 15, 2048, 3, 3}, {0, 128, -1, 0, 0, 0}, {5, 5, -1, 0, 0, 0},
    };
    // P16 uses 16 rows for each group instead of 8, so the same design answers at other pixels.
    // Point 9 of group 0 moves from 1,0 to 0,8, and 1,0 now stands for point 17 of that group,
    // which no cell holds.
    const Case p16[] = {
        {0, 0, 0, 1, 0, 0},         {0, 8, 0, 9, 1, 2},  {0, 16, 1, 1, 5, 5}, {1, 16, 1, 17, 9, 0},
        {127, 255, 15, 2048, 3, 3}, {2, 8, -1, 0, 0, 0}, {1, 0, -1, 0, 0, 0},
    };
    for (int type = 0; type < 2; ++type) {
        d.Header.P08P16 = type;
        const TVirtualScreen screen(d.Header, *d.Groups);
        // Eight cells are filled, but the second cell with point 2 and the one beyond the grid
        // make no LED.
        EXPECT_EQ(6u, screen.Leds().size());
        for (const Case& c : type == 0 ? std::vector<Case>(std::begin(p08), std::end(p08))
                                       : std::vector<Case>(std::begin(p16), std::end(p16))) {
            SCOPED_TRACE(testing::Message()
                         << (type ? "P16" : "P08") << " pixel " << c.X << "," << c.Y);
            const TScreenLed* led = screen.LedAt(c.X, c.Y);
            if (c.Group < 0) {
                EXPECT_EQ(nullptr, led);
                continue;
            }
            ASSERT_NE(nullptr, led);
            EXPECT_EQ(c.Group, led->Group);
            EXPECT_EQ(c.Point, led->Point);
            EXPECT_EQ(c.Column, led->Column);
            EXPECT_EQ(c.Row, led->Row);
            // The tool lights exactly this pixel for that point.
            const TControllerPixel pixel = PointPixel(c.Point, c.Group, type);
            EXPECT_EQ(c.X, pixel.X);
            EXPECT_EQ(c.Y, pixel.Y);
        }
        EXPECT_TRUE(screen.IsLed(2, 1));
        EXPECT_FALSE(screen.IsLed(0, 3)); // the duplicate's higher cell
        // Columns just outside the left and right edge count as places without an LED.
        EXPECT_FALSE(screen.IsLed(-1, 0));
        EXPECT_FALSE(screen.IsLed(10, 0));
    }
}

// Looks up each LED of the original screen by its pixel in the reloaded one. As both have the same
// number of LEDs and each pixel stands for one group and point, finding them all means that the
// two sets are equal. It runs for both hardware types because the type has to survive the file
// too.
TEST(VirtualScreen, TruthFileGivesTheSameScreen)
{
    for (const bool p16 : {false, true}) {
        TScreenDesign d;
        ASSERT_EQ(QString(), MakeRandomScreen(Options({77, 20, 12, 3, p16}), d.Header, *d.Groups));
        QTemporaryDir dir;
        const QString truth = dir.filePath(QStringLiteral("truth.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(truth, d.Header, *d.Groups));
        TVirtualScreen loaded;
        ASSERT_EQ(QString(), LoadVirtualScreen(truth, loaded));
        const TVirtualScreen made(d.Header, *d.Groups);
        ASSERT_EQ(made.Leds().size(), loaded.Leds().size());
        EXPECT_EQ(p16, loaded.P16());
        for (const TScreenLed& led : made.Leds()) {
            int x = 0, y = 0;
            made.PixelOf(led, x, y);
            const TScreenLed* other = loaded.LedAt(x, y);
            ASSERT_NE(nullptr, other);
            EXPECT_EQ(led.Group, other->Group);
            EXPECT_EQ(led.Point, other->Point);
            EXPECT_EQ(led.Column, other->Column);
            EXPECT_EQ(led.Row, other->Row);
        }
        TVirtualScreen missing;
        EXPECT_FALSE(
            LoadVirtualScreen(dir.filePath(QStringLiteral("none.wzd")), missing).isEmpty());
    }
}

TEST(VirtualScreen, PanelDrawsLedsLargeAtTheirPlaces)
{
    TScreenDesign d;
    d.Header.Width = 6;
    d.Header.Height = 4;
    (*d.Groups)[0].Cells[0] = 1;  // 0,0
    (*d.Groups)[0].Cells[1] = 2;  // 1,0
    (*d.Groups)[1].Cells[23] = 1; // 5,3
    const TVirtualScreen screen(d.Header, *d.Groups);
    TScreenPanel panel(screen);
    // The minimum is 12 pixels for each cell plus 24 in each direction, here 96 x 72.
    EXPECT_EQ(QSize(6 * 12 + 24, 4 * 12 + 24), panel.minimumSize());

    std::vector<uint32_t> frame(256 * 256, 0);
    // A frame is 256 pixels wide and indexed y * 256 + x, so this is pixel 0,8, entry 2048. It
    // drives the LED in cell 23, at column 5 of row 3.
    frame[size_t(8) * 256 + 0] = 0xFF0000; // P08: group 2, point 1
    panel.ShowFrame(frame);
    for (const QSize size : {panel.minimumSize(), QSize(6 * 40 + 24, 4 * 40 + 24)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        panel.resize(size);
        const double s = panel.Spacing();
        EXPECT_GE(s, 12.0);
        const QImage image = panel.grab().toImage();
        const auto at = [&](int c, int r) {
            // Takes the middle of the cell: at a spacing of 12, cell 5,3 is sampled 66 right of
            // and 42 below the grid's origin. The mask drops the alpha byte that QImage::pixel
            // returns with the colour.
            const QPointF p = panel.GridOrigin() + QPointF((c + 0.5) * s, (r + 0.5) * s);
            return image.pixel(p.toPoint()) & 0xFFFFFF;
        };
        EXPECT_EQ(0xFF0000u, at(5, 3)) << "lit in its colour";
        EXPECT_EQ(0x444444u, at(0, 0)) << "unlit: dim";
        EXPECT_EQ(0x444444u, at(1, 0));
        EXPECT_EQ(0x101010u, at(3, 2)) << "no LED: the background";
        // The outline: the top edge of the cell at 0,0.
        const QPointF edge = panel.GridOrigin() + QPointF(0.5 * s, 0);
        EXPECT_EQ(0x9A9A9Au, image.pixel(edge.toPoint()) & 0xFFFFFF);
    }
    // There is one entry for each LED, none for empty cells. Unlit LEDs are 0 here; the dim grey
    // found above exists only in the drawing.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0xFF0000}), panel.LedColours());
}

TEST(VirtualScreen, CardPrintsTheLedEachPixelLit)
{
    QTemporaryDir dir;
    const QString truth = dir.filePath(QStringLiteral("truth.wzd"));
    QProcess card;
    // Error output goes straight to the test's own, so the lines read below come from standard
    // output alone.
    card.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    card.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
               {"--headless", "--udp", "0", "--random-screen", "5", "--screen-size", "12x8",
                "--outputs", "2", "--p16", "--save-truth", truth});
    ASSERT_TRUE(card.waitForStarted(5000));
    // Waits until a whole line is there, so a line that arrives in pieces is not cut. After 5
    // seconds without one, the result is normally empty and the caller's comparison fails instead
    // of the test hanging.
    const auto nextLine = [&card] {
        QElapsedTimer clock;
        clock.start();
        while (!card.canReadLine() && clock.elapsed() < 5000)
            card.waitForReadyRead(100);
        return QString::fromUtf8(card.readLine()).trimmed();
    };
    const QString udp = nextLine();
    ASSERT_TRUE(udp.startsWith(QLatin1String("UDP "))) << udp.toStdString();
    TVirtualScreen screen;
    // Read only after the UDP line has arrived, because the test counts on the card having written
    // the truth file by then.
    ASSERT_EQ(QString(), LoadVirtualScreen(truth, screen));
    EXPECT_EQ(QStringLiteral("SCREEN 12 8 1 0 2 %1").arg(screen.Leds().size()), nextLine());

    // 143 is the link number that the later calls pass and the card repeats in its lines. The port
    // is the number after "UDP ", which mid(4) cuts off.
    ASSERT_EQ(DV_OK, DV_NetInitial(143, "WIRINGLINK", "127.0.0.1", 300, 2,
                                   uint16_t(udp.mid(4).toUInt()), 0));
    EXPECT_EQ(QStringLiteral("INIT NET 143"), nextLine());
    const TScreenLed& first = screen.Leds().front();
    const TScreenLed& last = screen.Leds().back();
    for (const TScreenLed* led : {&first, &last}) {
        const TControllerPixel pixel = PointPixel(led->Point, led->Group, 1);
        // The colour has red in its lowest byte: 0x0080FF is red ff, green 80 and blue 00, which
        // the card prints as ff8000.
        ASSERT_EQ(DV_OK, DV_SetPixel(143, pixel.X, pixel.Y, 0x0080FF));
        EXPECT_EQ(QStringLiteral("PIXEL 143 %1 %2 ff8000").arg(pixel.X).arg(pixel.Y), nextLine());
        // One pixel command gives two lines, PIXEL and then LIT, and both must be read or the next
        // comparison is one line behind. The card prints the group counted from 1, but column and
        // row from 0.
        EXPECT_EQ(QStringLiteral("LIT %1 %2 %3 %4 ff8000")
                      .arg(led->Group + 1)
                      .arg(led->Point)
                      .arg(led->Column)
                      .arg(led->Row),
                  nextLine());
    }
    // The point after the last of output 2 drives no LED.
    const TControllerPixel beyond = PointPixel(last.Point + 1, last.Group, 1);
    ASSERT_EQ(DV_OK, DV_SetPixel(143, beyond.X, beyond.Y, 0xFFFFFF));
    EXPECT_EQ(QStringLiteral("PIXEL 143 %1 %2 ffffff").arg(beyond.X).arg(beyond.Y), nextLine());
    EXPECT_EQ(QStringLiteral("NOLED %1 %2").arg(beyond.X).arg(beyond.Y), nextLine());
    EXPECT_EQ(DV_OK, DV_Close(143));
    EXPECT_EQ(QStringLiteral("CLOSE 143"), nextLine());
    card.terminate();
    EXPECT_TRUE(card.waitForFinished(5000));
}

// The card's simulated camera sees the LED a pixel command lights where its truth says, and the
// LED goes dark again when the screen is cleared.
TEST(VirtualScreen, CameraSeesTheLedsTheCardLights)
{
    QTemporaryDir dir;
    const QString truthFile = dir.filePath(QStringLiteral("camera.json"));
    QProcess card;
    card.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    card.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
               {"--headless", "--udp", "0", "--random-screen", "8", "--camera", "clean",
                "--camera-option", "resolution=320x180,latency=20", "--camera-truth", truthFile});
    ASSERT_TRUE(card.waitForStarted(5000));
    const auto nextLine = [&card] {
        QElapsedTimer clock;
        clock.start();
        while (!card.canReadLine() && clock.elapsed() < 5000)
            card.waitForReadyRead(100);
        return QString::fromUtf8(card.readLine()).trimmed();
    };
    const QString udp = nextLine();
    ASSERT_TRUE(udp.startsWith(QLatin1String("UDP "))) << udp.toStdString();
    ASSERT_TRUE(nextLine().startsWith(QLatin1String("SCREEN ")));
    const QString camera = nextLine();
    ASSERT_TRUE(camera.startsWith(QLatin1String("CAMERA http://127.0.0.1:")))
        << camera.toStdString();
    QFile file(truthFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the first LED of the truth is followed; its position gives the one pixel of the camera
    // picture that is watched.
    const QJsonObject led =
        QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("leds")][0].toObject();
    const int x = qRound(led[QStringLiteral("x")].toDouble());
    const int y = qRound(led[QStringLiteral("y")].toDouble());

    // mid(7) cuts off "CAMERA " and leaves the stream's address.
    TMjpegHttpSource source(camera.mid(7));
    QString error;
    ASSERT_TRUE(source.Open(&error)) << error.toStdString();
    // Returns the grey value of the watched pixel, or -1 without an image. A failed read is
    // recorded as a test failure but does not end the test.
    const auto brightness = [&] {
        TCameraFrame frame;
        EXPECT_TRUE(source.NextFrame(&frame, 2000, &error)) << error.toStdString();
        return frame.Image.isNull() ? -1 : qGray(frame.Image.pixel(x, y));
    };
    // Waits (a few frames at most) until the LED's pixel is bright or dark.
    const auto becomes = [&](bool bright) {
        for (int i = 0; i < 30; ++i) {
            const int value = brightness();
            // Dark needs a value of at least 0, so that a missing image is not taken for a dark
            // LED. Values from 60 to 120 count as neither, and the next frame is tried; frames
            // from before a command may still arrive after it.
            if (bright ? value > 120 : (value >= 0 && value < 60))
                return true;
        }
        return false;
    };
    // The LED must be seen dark first, otherwise brightness later would not show that the command
    // lit it.
    EXPECT_TRUE(becomes(false));
    ASSERT_EQ(DV_OK, DV_NetInitial(143, "WIRINGLINK", "127.0.0.1", 300, 2,
                                   uint16_t(udp.mid(4).toUInt()), 0));
    // The truth counts groups from 1 and PointPixel from 0. The last argument picks the P16
    // mapping, so the test depends on the card making a P16 screen when its command line names no
    // type.
    const TControllerPixel pixel = PointPixel(led[QStringLiteral("point")].toInt(),
                                              led[QStringLiteral("group")].toInt() - 1, 1);
    ASSERT_EQ(DV_OK, DV_SetPixel(143, pixel.X, pixel.Y, 0xFFFFFF));
    EXPECT_TRUE(becomes(true));
    ASSERT_EQ(DV_OK, DV_ClrScr(143, 0));
    EXPECT_TRUE(becomes(false));
    EXPECT_EQ(DV_OK, DV_Close(143));
    source.Close();
    card.terminate();
    EXPECT_TRUE(card.waitForFinished(5000));
}

TEST(VirtualScreen, CardRefusesScreenOptionsItCannotUse)
{
    QTemporaryDir dir;
    const QString truth = dir.filePath(QStringLiteral("truth.wzd"));
    const QString missing = dir.filePath(QStringLiteral("missing.wzd"));
    const struct {
        QStringList Args;
        int Code;
        const char* Words; // in the error text
    } cases[] = {
        {{"--random-screen", "x1", "--save-truth", truth}, 2, "bad seed"},
        {{"--random-screen", "-1", "--save-truth", truth}, 2, "bad seed"},
        {{"--random-screen", "1", "--screen-size", "20", "--save-truth", truth}, 2, "WxH"},
        {{"--random-screen", "1", "--screen-size", "3x30", "--save-truth", truth}, 2, "limits"},
        {{"--screen", truth, "--random-screen", "1", "--udp", "0"}, 2, "exclude"},
        {{"--outputs", "3", "--udp", "0"}, 2, "need --random-screen"},
        {{"--random-screen", "1", "--outputs", "17", "--save-truth", truth},
         2,
         "--outputs 17 is outside 1 to 16"},
        {{"--random-screen", "1", "--outputs", "0", "--save-truth", truth},
         2,
         "--outputs 0 is outside 1 to 16"},
        {{"--random-screen", "1", "--space", "129", "--save-truth", truth},
         2,
         "--space 129 is outside 0 to 128"},
        {{"--random-screen", "1", "--space", "-1", "--save-truth", truth},
         2,
         "--space -1 is outside 0 to 128"},
        {{"--save-truth", truth}, 2, "needs --screen"},
        {{"--random-screen", "1"}, 2, "--udp or --serial"},
        {{"--screen", missing, "--udp", "0"}, 1, "missing.wzd"},
        {{"--random-screen", "1", "--save-truth", dir.filePath(QStringLiteral("no/such.wzd"))},
         1,
         "such.wzd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        process.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
                      QStringList{QStringLiteral("--headless")} + c.Args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(c.Code, process.exitCode());
        EXPECT_EQ(QByteArray(), process.readAllStandardOutput());
        EXPECT_TRUE(process.readAllStandardError().contains(c.Words));
    }
    EXPECT_FALSE(QFileInfo::exists(truth)) << "no truth from a refused command line";

    QProcess help;
    help.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"), {"--help"});
    ASSERT_TRUE(help.waitForFinished(5000));
    const QByteArray text = help.readAllStandardOutput();
    for (const char* word : {"--screen FILE", "--random-screen SEED", "--save-truth FILE",
                             "--access-file FILE", "VIRTUAL_CONTROLLER_ACCESS",
                             "LIT GROUP POINT COLUMN ROW RRGGBB", "NOLED X Y", "SCREEN WIDTH"})
        EXPECT_TRUE(text.contains(word)) << word;
}

TEST(VirtualScreen, TheWindowFitsTheScreenAndScrollsWhatDoesNotFit)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int Width, Height, Outputs;
        bool Scrolls;
    } cases[] = {{512, 4, 16, true}, {4, 512, 1, true}, {24, 16, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        TScreenDesign d;
        TRandomScreenOptions options;
        options.Width = c.Width;
        options.Height = c.Height;
        options.Outputs = c.Outputs;
        ASSERT_EQ(QString(), MakeRandomScreen(options, d.Header, *d.Groups));
        const TVirtualScreen screen(d.Header, *d.Groups);
        TScreenWindow window(screen, QStringLiteral("UDP 127.0.0.1:1"));
        window.show();
        QCoreApplication::processEvents();
        EXPECT_LE(window.width(), room.width());
        EXPECT_LE(window.height(), room.height());
        const bool scrolls = window.Scroll->horizontalScrollBar()->maximum() > 0 ||
                             window.Scroll->verticalScrollBar()->maximum() > 0;
        EXPECT_EQ(scrolls, c.Scrolls);
        // The LEDs keep their size; the far end is reached by scrolling.
        EXPECT_GE(window.Panel->Spacing(), double(TScreenPanel::kMinSpacing));
    }
}

namespace {

// Counts the paints of a widget and the area they cover.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    QRect Last;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++Paints;
            Last = static_cast<QPaintEvent*>(event)->rect();
        }
        return false;
    }
};

} // namespace

// Pixel commands as fast as the card takes them: the window repaints at most once a frame and
// only the LEDs that changed; the status bar's line follows at most once a frame too. Its texts
// are Chinese.
TEST(VirtualScreen, TheWindowRepaintsWhatChangedAtMostOnceAFrame)
{
    TScreenDesign d;
    TRandomScreenOptions options;
    options.Seed = 21;
    ASSERT_EQ(QString(), MakeRandomScreen(options, d.Header, *d.Groups));
    const TVirtualScreen screen(d.Header, *d.Groups);
    TScreenWindow window(screen, QStringLiteral("UDP 127.0.0.1:1"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("虚拟屏, 控制卡 UDP 127.0.0.1:1 (24 x 16, P08, "
                                                   "%1 个LED)")
                                        .arg(screen.Leds().size()));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("等待连线工具"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    TPaintCounter counter;
    window.Panel->installEventFilter(&counter);
    int messages = 0;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [&] { ++messages; });

    std::vector<uint32_t> frame(256 * 256, 0);
    const std::vector<TScreenLed>& leds = screen.Leds();
    QElapsedTimer clock;
    clock.start();
    int x = 0, y = 0;
    for (int i = 0; i < 600; ++i) {
        std::fill(frame.begin(), frame.end(), 0);
        screen.PixelOf(leds[size_t(i) % leds.size()], x, y);
        frame[size_t(y) * 256 + size_t(x)] = 0xFFFFFF;
        window.Panel->ShowFrame(frame);
        window.ShowPixel(x, y);
        QCoreApplication::processEvents();
    }
    QTest::qWait(60);
    const double frames = clock.elapsed() / double(TScreenPanel::kFrameMs);
    EXPECT_LE(counter.Paints, frames + 2) << clock.elapsed() << " ms";
    EXPECT_LE(messages, frames + 2);
    const TScreenLed& last = leds[599 % leds.size()];
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("像素 (%1, %2): 组号 %3, 点序 %4")
                  .arg(x)
                  .arg(y)
                  .arg(last.Group + 1)
                  .arg(last.Point));
    window.ShowPixel(255, 255);
    QTest::qWait(60);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("像素 (255, 255) 不接此屏的LED"));

    // One LED more: the repaint covers its cell, not the screen.
    const int before = counter.Paints;
    screen.PixelOf(leds[0], x, y);
    frame[size_t(y) * 256 + size_t(x)] = 0x00FF00;
    window.Panel->ShowFrame(frame);
    QTest::qWait(60);
    EXPECT_EQ(counter.Paints, before + 1);
    const double s = window.Panel->Spacing();
    EXPECT_LE(counter.Last.width(), 2 * s + 4);
    EXPECT_LE(counter.Last.height(), 2 * s + 4);
    // What it shows is the whole state, as a full paint draws it.
    const QImage image = window.Panel->grab().toImage();
    const QPointF centre =
        window.Panel->GridOrigin() + QPointF((leds[0].Column + 0.5) * s, (leds[0].Row + 0.5) * s);
    EXPECT_EQ(image.pixel(centre.toPoint()) & 0xFFFFFF, 0x00FF00u);
}

TEST(VirtualScreen, AnAccessFileThatIsAFifoIsWaitedOnForAWhileOnly)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("access"));
    ASSERT_EQ(0, mkfifo(QFile::encodeName(fifo).constData(), 0600));

    // No writer: a clear refusal once the wait is over.
    QProcess lonely;
    lonely.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
                 {"--headless", "--udp", "127.0.0.1:0", "--access-file", fifo});
    ASSERT_TRUE(lonely.waitForFinished(20000)) << "waits for a writer for ever";
    EXPECT_EQ(2, lonely.exitCode());
    EXPECT_EQ(QByteArray(), lonely.readAllStandardOutput());
    const QByteArray error = lonely.readAllStandardError();
    EXPECT_TRUE(error.contains("nothing was written to it within 5 seconds")) << error.data();
    EXPECT_TRUE(error.contains(QFile::encodeName(fifo))) << error.data();

    // A writer that comes: its first line is the access text.
    QProcess writer;
    writer.start(QStringLiteral("sh"), {"-c", "printf 'SECRET99\\nmore\\n' > \"$0\"", fifo});
    ASSERT_TRUE(writer.waitForStarted(5000));
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0", "--access-file", fifo}));
    EXPECT_EQ(DV_ERR_REFUSED, DV_NetInitial(143, "WIRINGLINK", "127.0.0.1", 300, 2, card.Port, 0));
    EXPECT_EQ(DV_OK, DV_NetInitial(143, "SECRET99", "127.0.0.1", 300, 2, card.Port, 0));
    EXPECT_EQ(DV_OK, DV_Close(143));
    EXPECT_TRUE(writer.waitForFinished(5000));
}
