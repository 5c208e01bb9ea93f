// Background picture import: file kinds, levels, stretching, JPEG errors and the copy into Shade.
#include "picture/Picture.h"

#include "picture/JpegDecoder.h"

#include "JpegWriter.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <jpeglib.h>

namespace {

// A JPEG written by libjpeg at quality 100. samples holds width x height pixels of components
// bytes in inSpace; stored is the colour space inside the file. An RGB or CMYK file has no
// colour transform, so a flat colour survives exactly.
QByteArray EncodeJpeg(int width, int height, J_COLOR_SPACE inSpace, int components,
                      J_COLOR_SPACE stored, const std::vector<uint8_t>& samples,
                      bool progressive = false)
{
    TJpegSettings settings;
    settings.InSpace = inSpace;
    settings.Components = components;
    settings.Stored = stored;
    settings.Progressive = progressive;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
    return WriteJpeg(width, height, settings, [&](int y, uint8_t* row) {
        std::memcpy(row, samples.data() + std::size_t(y) * rowBytes, rowBytes);
    });
}

std::vector<uint8_t> RgbSamples(const QImage& image)
{
    std::vector<uint8_t> samples;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            samples.insert(samples.end(), {uint8_t(qRed(colour)), uint8_t(qGreen(colour)),
                                           uint8_t(qBlue(colour))});
        }
    }
    return samples;
}

QByteArray RgbJpeg(const QImage& image, bool progressive = false)
{
    return EncodeJpeg(image.width(), image.height(), JCS_RGB, 3, JCS_RGB, RgbSamples(image),
                      progressive);
}

// A JPEG as most cameras and programs write it: YCbCr with chroma subsampling.
QByteArray YccJpeg(const QImage& image, bool progressive = false)
{
    return EncodeJpeg(image.width(), image.height(), JCS_RGB, 3, JCS_YCbCr, RgbSamples(image),
                      progressive);
}

QImage Flat(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Levels of a shaded grid, row by row; also checks that each pixel is pure blue.
std::vector<int> Levels(const QImage& grid)
{
    std::vector<int> levels;
    for (int r = 0; r < grid.height(); ++r) {
        for (int c = 0; c < grid.width(); ++c) {
            const QRgb pixel = grid.pixel(c, r);
            EXPECT_EQ(qRed(pixel), 0) << c << "," << r;
            EXPECT_EQ(qGreen(pixel), 0) << c << "," << r;
            levels.push_back(qBlue(pixel));
        }
    }
    return levels;
}

std::vector<int> All(int count, int level)
{
    return std::vector<int>(std::size_t(count), level);
}

// Finds the n-th (0-based) occurrence of marker 0xFF, code; -1 when there is none.
qsizetype FindMarker(const QByteArray& data, uint8_t code, int n = 0)
{
    const char marker[2] = {'\xFF', static_cast<char>(code)};
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        at = data.indexOf(QByteArray(marker, 2), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

class PictureTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    QString Path(const QString& name) const { return Dir.filePath(name); }

    QString Write(const QString& name, const QByteArray& data)
    {
        EXPECT_TRUE(WriteWholeFile(Path(name), data)) << name.toStdString();
        return Path(name);
    }

    QString WriteBmp(const QString& name, const QImage& image)
    {
        EXPECT_TRUE(image.save(Path(name), "BMP")) << name.toStdString();
        return Path(name);
    }

    std::vector<int> Load(const QString& path, int width, int height)
    {
        QImage grid;
        LoadPicture(path, grid, width, height);
        EXPECT_EQ(grid.width(), width);
        EXPECT_EQ(grid.height(), height);
        return Levels(grid);
    }
};

TEST_F(PictureTest, APictureForTheViewIsReadInColourAndKeptAtMostItsLargestSide)
{
    // Left half orange, right half teal: each kind of file gives the colours as they are.
    QImage halves(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x)
            halves.setPixel(x, y, x < 20 ? qRgb(240, 120, 0) : qRgb(0, 128, 128));
    }
    ASSERT_TRUE(halves.save(Path("photo.png"), "PNG"));
    const QString files[] = {Write("photo.jpg", RgbJpeg(halves)), WriteBmp("photo.bmp", halves),
                             Path("photo.png")};
    for (const QString& file : files) {
        const QImage image = ReadViewPicture(file);
        ASSERT_EQ(image.size(), QSize(40, 20)) << file.toStdString();
        for (QPoint at : {QPoint(5, 10), QPoint(34, 3)}) {
            const QRgb expected = halves.pixel(at);
            const QRgb got = image.pixel(at);
            EXPECT_NEAR(qRed(got), qRed(expected), 3) << file.toStdString();
            EXPECT_NEAR(qGreen(got), qGreen(expected), 3) << file.toStdString();
            EXPECT_NEAR(qBlue(got), qBlue(expected), 3) << file.toStdString();
        }
    }
    // A photo larger than the view keeps is decoded at most kMaxViewPictureSide on a side.
    EXPECT_EQ(ViewPictureSize(QSize(8000, 6000)), QSize(4096, 3072));
    EXPECT_EQ(ViewPictureSize(QSize(100, 9000)), QSize(45, 4096));
    EXPECT_EQ(ViewPictureSize(QSize(4096, 10)), QSize(4096, 10));
    const QImage big = ReadViewPicture(Write("big.jpg", RgbJpeg(Flat(5000, 40, qRgb(9, 99, 199)))));
    EXPECT_EQ(big.size(), QSize(4096, 32));
    EXPECT_NEAR(qBlue(big.pixel(4000, 20)), 199, 3);

    // Errors name the file; other kinds of file are refused.
    for (const QString& bad :
         {Path("missing.jpg"), Write("notes.txt", "x"), Write("empty.png", QByteArray())}) {
        try {
            ReadViewPicture(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const TPictureError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QFileInfo(bad).fileName()))
                << error.what();
        }
    }
}

TEST(PictureExtension, LastDotToEndLowerCaseUnlessAPathFollows)
{
    const struct {
        const char* Name;
        const char* Extension;
    } cases[] = {
        {"photo.jpg", ".jpg"},
        {"PHOTO.JPEG", ".jpeg"},
        {"a.b.Bmp", ".bmp"},
        {"name.", "."},
        {"noextension", ""},
        {"/home/x.d/photo", ""},
        {"C:\\pics.d\\photo", ""},
        {"odd.jpg:stream", ""},
        {"C:\\pics.d\\photo.JPG", ".jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureExtension(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Extension))
            << c.Name;
}

// Level = (R OR G OR B) >> 1, whatever the kind of picture carried the colour.
TEST_F(PictureTest, OnePixelPictureGivesItsLevelToEveryCell)
{
    const struct {
        QRgb Colour;
        int Level;
    } colours[] = {
        {qRgb(64, 63, 0), 63}, // 64 OR 63 is 127: neither the brightest nor the mean
        {qRgb(200, 100, 50), 127},  {qRgb(128, 0, 0), 64},  {qRgb(0, 0, 0), 0},
        {qRgb(255, 255, 255), 127}, {qRgb(0, 255, 0), 127}, {qRgb(2, 4, 8), 7},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Colour);
        const QImage pixel = Flat(1, 1, c.Colour);
        QImage indexed(1, 1, QImage::Format_Indexed8);
        indexed.setColorTable({c.Colour});
        indexed.setPixel(0, 0, 0);

        EXPECT_EQ(Load(WriteBmp("rgb.bmp", pixel), 5, 4), All(20, c.Level));
        EXPECT_EQ(Load(WriteBmp("palette.bmp", indexed), 5, 4), All(20, c.Level));
        EXPECT_EQ(Load(Write("rgb.jpg", RgbJpeg(pixel)), 5, 4), All(20, c.Level));
        EXPECT_EQ(Load(Write("rgb.jpeg", RgbJpeg(Flat(40, 24, c.Colour), true)), 3, 6),
                  All(18, c.Level));
        // Stored as (C, M, Y, K) the Adobe way, 255 meaning no ink.
        const std::vector<uint8_t> cmyk = {uint8_t(qRed(c.Colour)), uint8_t(qGreen(c.Colour)),
                                           uint8_t(qBlue(c.Colour)), 255};
        EXPECT_EQ(Load(Write("cmyk.jpg", EncodeJpeg(1, 1, JCS_CMYK, 4, JCS_CMYK, cmyk)), 2, 2),
                  All(4, c.Level));
    }
}

TEST_F(PictureTest, GreyAndCmykJpegsCountByTheColourOfEachPixel)
{
    const QByteArray grey = EncodeJpeg(1, 1, JCS_GRAYSCALE, 1, JCS_GRAYSCALE, {100});
    EXPECT_EQ(Load(Write("grey.jpg", grey), 4, 4), All(16, 50));

    // Black ink at 128 of 255 (inverted): (255 * 127 / 255) in every channel.
    const QByteArray cmyk = EncodeJpeg(1, 1, JCS_CMYK, 4, JCS_CMYK, {255, 255, 255, 127});
    EXPECT_EQ(Load(Write("cmyk.jpg", cmyk), 4, 4), All(16, 63));

    // YCbCr with subsampling, as cameras write it: black and white survive exactly.
    EXPECT_EQ(Load(Write("black.jpg", YccJpeg(Flat(16, 16, qRgb(0, 0, 0)))), 4, 4), All(16, 0));
    EXPECT_EQ(Load(Write("white.jpg", YccJpeg(Flat(16, 16, qRgb(255, 255, 255)))), 4, 4),
              All(16, 127));
}

// The file kind comes from the extension alone, in any letter case. A file that gives no picture
// is an error naming the file and the cause, and leaves the grid bitmap as it was.
TEST_F(PictureTest, ExtensionChoosesTheReaderAndAFileWithoutPictureIsAnError)
{
    const QImage black = Flat(8, 8, qRgb(0, 0, 0));
    QByteArray jpeg;
    {
        EXPECT_TRUE(black.save(Path("source.jpg"), "JPEG", 100));
        jpeg = ReadWholeFile(Path("source.jpg"));
    }
    QByteArray bmp;
    {
        EXPECT_TRUE(black.save(Path("source.bmp"), "BMP"));
        bmp = ReadWholeFile(Path("source.bmp"));
    }
    QByteArray png;
    {
        EXPECT_TRUE(black.save(Path("source.png"), "PNG"));
        png = ReadWholeFile(Path("source.png"));
    }
    const QByteArray text("not a picture at all");
    const QByteArray badBitmap("BM not a bitmap");
    const QByteArray empty;
    QDir(Dir.path()).mkdir("folder.jpg");
    QDir(Dir.path()).mkdir("folder.bmp");
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo.jpg")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("fifo.bmp")).constData(), 0600), 0);
    // Read whole, /dev/zero would never end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.bmp")));

    const struct {
        const char* Name;
        const QByteArray* Data; // null: no file of that name is written
        const char* Cause;      // null: imported, every level 0
    } cases[] = {
        {"lower.jpg", &jpeg, nullptr},
        {"X.JPG", &jpeg, nullptr},
        {"z.Jpeg", &jpeg, nullptr},
        {"y.Bmp", &bmp, nullptr},
        {"UPPER.BMP", &bmp, nullptr},
        {"a.png", &png, "只能装入"},
        {"jpeg.png", &jpeg, "只能装入"},
        {"g.gif", &jpeg, "只能装入"},
        {"e.jpe", &jpeg, "只能装入"},
        {"noextension", &jpeg, "只能装入"},
        {"jpeg-inside.bmp", &jpeg, "不是有效的 BMP 图片"},
        {"png-inside.bmp", &png, "不是有效的 BMP 图片"},
        {"bitmap-inside.jpg", &bmp, "不是有效的 JPEG 图片"},
        {"text.jpg", &text, "不是有效的 JPEG 图片"},
        {"text.bmp", &badBitmap, "不是有效的 BMP 图片"},
        {"empty.jpg", &empty, "文件是空的"},
        {"empty.bmp", &empty, "不是有效的 BMP 图片"},
        {"missing.jpg", nullptr, "文件不存在"},
        {"missing.bmp", nullptr, "文件不存在"},
        {"folder.jpg", nullptr, "不是普通文件"},
        {"folder.bmp", nullptr, "不是普通文件"},
        {"fifo.jpg", nullptr, "不是普通文件"},
        {"fifo.bmp", nullptr, "不是普通文件"},
        {"zero.jpg", nullptr, "不是普通文件"},
        {"zero.bmp", nullptr, "不是普通文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Data)
            Write(c.Name, *c.Data);
        if (!c.Cause) {
            EXPECT_EQ(Load(Path(c.Name), 3, 2), All(6, 0));
            continue;
        }
        QImage grid = Flat(2, 2, qRgb(1, 2, 3));
        try {
            LoadPicture(Path(c.Name), grid, 3, 2);
            ADD_FAILURE() << "no error";
        } catch (const TPictureError& error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(QStringLiteral("无法装入背景图片"))) << error.what();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(Path(c.Name)))) << error.what();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.Cause))) << error.what();
        }
        EXPECT_EQ(grid, Flat(2, 2, qRgb(1, 2, 3)));
    }
}

// Bitmaps import within the JPEG path's memory bound (Qt alone refuses more than 128 MB); one
// beyond the bound is refused from its header, before any pixel is read.
TEST_F(PictureTest, LargeBitmapsImportUpToTheMemoryBound)
{
    // A 24-bit bottom-up BMP header; the pixels are a hole in the file (zeros, black) but for
    // picture row height / 6, which is white: the row that the first of three grid rows takes.
    const auto writeBmp = [this](const char* name, int width, int height) {
        const qint64 rowBytes = (qint64(width) * 3 + 3) / 4 * 4;
        const qint64 pixelBytes = rowBytes * height;
        QByteArray header(54, '\0');
        header[0] = 'B';
        header[1] = 'M';
        qToLittleEndian<quint32>(quint32(54 + pixelBytes), header.data() + 2);
        qToLittleEndian<quint32>(54, header.data() + 10);
        qToLittleEndian<quint32>(40, header.data() + 14);
        qToLittleEndian<qint32>(width, header.data() + 18);
        qToLittleEndian<qint32>(height, header.data() + 22);
        qToLittleEndian<quint16>(1, header.data() + 26);
        qToLittleEndian<quint16>(24, header.data() + 28);
        qToLittleEndian<quint32>(quint32(pixelBytes), header.data() + 34);
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(header);
        file.seek(54 + pixelBytes - rowBytes * (height / 6 + 1));
        file.write(QByteArray(rowBytes, char(0xFF)));
        file.resize(54 + pixelBytes);
        file.close();
        return Path(name);
    };

    // 6000 x 6000: 137 MiB as Qt's 32-bit bitmap.
    const std::vector<int> levels = Load(writeBmp("large.bmp", 6000, 6000), 4, 3);
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 4), All(4, 127));
    EXPECT_EQ(std::vector<int>(levels.begin() + 4, levels.end()), All(8, 0));

    // 20000 x 20000 would take 1.5 GiB: refused from the header alone.
    QImage grid;
    try {
        LoadPicture(writeBmp("huge.bmp", 20000, 20000), grid, 4, 3);
        ADD_FAILURE() << "no error";
    } catch (const TPictureError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("20000 x 20000")))
            << error.what();
    }
    EXPECT_TRUE(grid.isNull());
}

// The in-memory entry point: the kind comes from the extension given, the checks from the bytes.
TEST(PictureFromData, ExtensionChoosesTheReader)
{
    const QImage black = Flat(4, 4, qRgb(0, 0, 0));
    auto encoded = [&black](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(black.save(&buffer, format)) << format;
        return bytes;
    };
    const QByteArray jpeg = encoded("JPEG"), bmp = encoded("BMP"), png = encoded("PNG");
    using TKind = TPicture::TKind;
    const struct {
        const char* Extension;
        QByteArray Data;
        TKind Kind;
    } cases[] = {
        {".jpg", jpeg, TKind::Jpeg},
        {".jpeg", jpeg, TKind::Jpeg},
        {".jpg", QByteArray(), TKind::Jpeg},
        {".jpg", bmp, TKind::None},
        {".bmp", bmp, TKind::Bitmap},
        {".bmp", png, TKind::None},
        {".bmp", jpeg, TKind::None},
        {".png", png, TKind::None},
        {"", jpeg, TKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extension);
        const TPicture picture = PictureFromData(c.Data, QString::fromLatin1(c.Extension));
        EXPECT_EQ(picture.Kind, c.Kind);
        if (c.Kind == TKind::Jpeg) {
            EXPECT_EQ(picture.Jpeg, c.Data);
        }
        if (c.Kind == TKind::Bitmap) {
            EXPECT_EQ(picture.Bitmap.size(), black.size());
        }
    }
}

// Each grid pixel takes the one picture pixel whose stretched span overlaps it.
TEST_F(PictureTest, StretchMapsTheWholePictureOntoTheWholeGrid)
{
    const struct {
        int PictureWidth, PictureHeight, Width, Height;
    } sizes[] = {
        {8, 4, 4, 2}, // reduced
        {4, 2, 8, 8}, // enlarged, aspect not kept
        {6, 5, 4, 7}, // reduced across, enlarged down
        {5, 3, 5, 3}, // same size
        {1, 1, 3, 3}, {8, 1, 3, 5},
    };
    for (const auto& s : sizes) {
        // Pixel (x, y) has id x + y * width, coded in blue so that its level is 4 * id + 2
        // and a JPEG's small errors stay inside the level's group of four.
        QImage picture(s.PictureWidth, s.PictureHeight, QImage::Format_RGB32);
        for (int y = 0; y < s.PictureHeight; ++y) {
            for (int x = 0; x < s.PictureWidth; ++x)
                picture.setPixel(x, y, qRgb(0, 0, 8 * (x + y * s.PictureWidth) + 4));
        }

        for (bool jpeg : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (jpeg ? "JPEG " : "BMP ") << s.PictureWidth << "x" << s.PictureHeight
                         << " onto " << s.Width << "x" << s.Height);
            const QString path =
                jpeg ? Write("map.jpg", RgbJpeg(picture)) : WriteBmp("map.bmp", picture);
            const std::vector<int> levels = Load(path, s.Width, s.Height);
            ASSERT_EQ(levels.size(), std::size_t(s.Width * s.Height));
            for (int r = 0; r < s.Height; ++r) {
                for (int c = 0; c < s.Width; ++c) {
                    const int level = levels[std::size_t(c + r * s.Width)];
                    if (!jpeg) {
                        ASSERT_EQ(level % 4, 2) << c << "," << r;
                    }
                    const int id = level / 4;
                    const int sx = id % s.PictureWidth;
                    const int sy = id / s.PictureWidth;
                    ASSERT_LT(sy, s.PictureHeight) << c << "," << r;
                    // Spans in grid units times picture size: cell [c, c + 1) and picture
                    // column [sx * Width / PictureWidth, (sx + 1) * Width / PictureWidth).
                    EXPECT_LT(sx * s.Width, (c + 1) * s.PictureWidth) << c << "," << r;
                    EXPECT_GT((sx + 1) * s.Width, c * s.PictureWidth) << c << "," << r;
                    EXPECT_LT(sy * s.Height, (r + 1) * s.PictureHeight) << c << "," << r;
                    EXPECT_GT((sy + 1) * s.Height, r * s.PictureHeight) << c << "," << r;
                }
            }
        }
    }
}

TEST_F(PictureTest, HalvingTakesOnePixelOfEachBlockNeverTheMean)
{
    // 2 x 2 blocks of four distinct levels 8b+1, 8b+3, 8b+5, 8b+7: their mean is even.
    const int width = 3, height = 2;
    QImage picture(2 * width, 2 * height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int block = x / 2 + (y / 2) * width;
            const int corner = x % 2 + 2 * (y % 2);
            picture.setPixel(x, y, qRgb(0, 0, 16 * block + 4 * corner + 2));
        }
    }
    const std::vector<int> levels = Load(WriteBmp("double.bmp", picture), width, height);
    for (int block = 0; block < width * height; ++block) {
        const int level = levels[std::size_t(block)];
        EXPECT_EQ(level / 8, block) << "block " << block;
        EXPECT_EQ(level % 2, 1) << "block " << block << " got " << level;
    }
}

TEST_F(PictureTest, EmptyJpegFailsWhenDrawn)
{
    TPicture picture;
    picture.Kind = TPicture::TKind::Jpeg;
    QImage grid;
    EXPECT_THROW(ShadePicture(picture, grid, 4, 4), TPictureError);
}

// Data after a good header that libjpeg rejects: the error reaches the caller.
TEST_F(PictureTest, DamagedJpegFailsWhenDrawn)
{
    QByteArray badScan = RgbJpeg(Flat(32, 32, qRgb(10, 20, 30)), true);
    const qsizetype secondScan = FindMarker(badScan, 0xDA, 1);
    ASSERT_GT(secondScan, 0);
    badScan[secondScan + 5] = '\x77'; // the scan names a component the frame does not have

    QByteArray secondFrame = YccJpeg(Flat(32, 32, qRgb(10, 20, 30)));
    const qsizetype frame = FindMarker(secondFrame, 0xC0);
    ASSERT_GT(frame, 0);
    const int frameLength =
        (uint8_t(secondFrame[frame + 2]) << 8) | uint8_t(secondFrame[frame + 3]);
    secondFrame.insert(secondFrame.size() - 2, secondFrame.mid(frame, 2 + frameLength));

    for (const QByteArray* data : {&badScan, &secondFrame}) {
        const QString path = Write("damaged.jpg", *data);
        const TPicture picture = ReadPicture(path);
        EXPECT_EQ(picture.Kind, TPicture::TKind::Jpeg);
        QImage grid;
        try {
            LoadPicture(path, grid, 4, 4);
            ADD_FAILURE() << "no error";
        } catch (const TPictureError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("damaged.jpg")))
                << error.what();
        }
        EXPECT_TRUE(grid.isNull()) << "left as it was";
    }
}

// A premature end is only a warning: the rows that were there are drawn.
TEST_F(PictureTest, TruncatedJpegIsDrawnWithoutError)
{
    QImage picture = Flat(64, 64, qRgb(0, 0, 0));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if ((x * 7 + y * 13) % 5 == 0)
                picture.setPixel(x, y, qRgb(0, 0, 1)); // level 0 still, but real scan data
        }
    }
    QByteArray data = YccJpeg(picture);
    const qsizetype scan = FindMarker(data, 0xDA);
    ASSERT_GT(scan, 0);
    data.truncate(scan + (data.size() - scan) / 2);

    QImage grid;
    ASSERT_NO_THROW(LoadPicture(Write("truncated.jpg", data), grid, 4, 4));
    const std::vector<int> levels = Levels(grid);
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 4), All(4, 0));
}

// Keeps the rows it is handed; wants every row, or only those in Wanted when that is not empty.
class TRowRecorder : public TJpegRowSink {
public:
    std::set<int> Wanted;
    std::map<int, std::vector<uint8_t>> Rows;
    int Width = 0;
    int Height = 0;

    void Start(int width, int height) noexcept override
    {
        Width = width;
        Height = height;
    }
    int NextRow(int y) noexcept override
    {
        if (Wanted.empty())
            return y;
        const auto next = Wanted.lower_bound(y);
        return next == Wanted.end() ? Height : *next;
    }
    void Row(int y, const uint8_t* rgb) noexcept override { Rows[y].assign(rgb, rgb + 3 * Width); }
};

// Rows the sink skips are not turned into pixels; the rows it wants are exactly those of a full
// decode, also right after a skip and where chroma is shared with a skipped row.
TEST(JpegDecoder, SkippingRowsHandsOutTheSameRowsAsAFullDecode)
{
    const int width = 40, height = 300;
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (y * 53) % 256, (x * y) % 256));
    }
    std::vector<uint8_t> grey;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            grey.push_back(uint8_t((x * 7 + y * 29) % 256));
    }
    const struct {
        const char* Name;
        QByteArray Data;
    } files[] = {
        {"YCbCr 4:2:0", YccJpeg(picture)},
        {"YCbCr progressive", YccJpeg(picture, true)},
        {"RGB", RgbJpeg(picture)},
        {"grey", EncodeJpeg(width, height, JCS_GRAYSCALE, 1, JCS_GRAYSCALE, grey)},
    };
    const std::set<int> wantedSets[] = {
        {0, 1, 2},
        {5, 15, 16, 17, 31, 32, 33},  // around the 16-row chroma blocks
        {7, 7 + 85, 7 + 2 * 85, 299}, // far apart, as a small grid takes them
        {150},                        // one row in the middle
        {298},                        // next to last
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Name);
        TRowRecorder full;
        ASSERT_NO_THROW(DecodeJpeg(file.Data, full));
        ASSERT_EQ(full.Rows.size(), std::size_t(height));
        for (const std::set<int>& wanted : wantedSets) {
            TRowRecorder some;
            some.Wanted = wanted;
            ASSERT_NO_THROW(DecodeJpeg(file.Data, some));
            std::set<int> expected = wanted;
            expected.insert(height - 1); // the last row is always decoded
            std::set<int> got;
            for (const auto& row : some.Rows) {
                got.insert(row.first);
                EXPECT_EQ(row.second, full.Rows[row.first]) << "row " << row.first;
            }
            EXPECT_EQ(got, expected);
        }
    }
}

class StoreShadeTest : public ::testing::Test {
protected:
    TGroupBlock Block;
    TGroupBlock Before;

    void SetUp() override
    {
        std::memset(&Block, 0xEE, sizeof Block);
        Before = Block;
    }

    void Shade(int width, int height)
    {
        QImage grid;
        ShadePicture(TPicture(), grid, width, height); // no picture: level 127
        StoreShade(grid, width, height, Block);
    }

    void ExpectOnlyShadeChanged(int written)
    {
        EXPECT_EQ(std::memcmp(Block.Cells, Before.Cells, sizeof Block.Cells), 0);
        EXPECT_EQ(std::memcmp(Block.OutX, Before.OutX, sizeof Block.OutX), 0);
        EXPECT_EQ(std::memcmp(Block.OutY, Before.OutY, sizeof Block.OutY), 0);
        for (int i = 0; i < kMaxCells; ++i)
            ASSERT_EQ(Block.Shade[i], i < written ? 127 : 0xEE) << "entry " << i;
    }
};

TEST_F(StoreShadeTest, FullGridFillsEveryEntry)
{
    Shade(64, 32);
    ExpectOnlyShadeChanged(2048);
}

TEST_F(StoreShadeTest, SmallerGridLeavesTheRestAlone)
{
    Shade(40, 40);
    ExpectOnlyShadeChanged(1600);
}

TEST_F(StoreShadeTest, OddGeometryWritesNothingBeyondTheBlock)
{
    const struct {
        int Width, Height, Written;
    } cases[] = {{64, 64, 2048}, {512, 512, 2048}, {2049, 1, 2048}, {0, 40, 0},
                 {-3, 40, 0},    {40, 0, 0},       {40, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height);
        SetUp();
        Shade(c.Width, c.Height);
        ExpectOnlyShadeChanged(c.Written);
    }
}

TEST_F(StoreShadeTest, CellIndexIsColumnPlusRowTimesWidth)
{
    // Same-size picture: cell (c, r) gets the level of pixel (c, r).
    const int width = 8, height = 4;
    QImage picture(width, height, QImage::Format_RGB32);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            picture.setPixel(c, r, qRgb(0, 0, 2 * (c + r * width)));
    }
    TPicture bitmap;
    bitmap.Kind = TPicture::TKind::Bitmap;
    bitmap.Bitmap = picture;
    QImage grid;
    ShadePicture(bitmap, grid, width, height);
    StoreShade(grid, width, height, Block);
    for (int i = 0; i < width * height; ++i)
        EXPECT_EQ(Block.Shade[i], i) << "entry " << i;
    EXPECT_EQ(Block.Shade[width * height], 0xEE);
}

} // namespace
