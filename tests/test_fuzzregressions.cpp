// Inputs the fuzz targets found troublesome, kept as fixtures: each must now be read, drawn or
// refused quickly and cleanly.
#include "picture/Picture.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(TESSALINE_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A progressive JPEG of a few hundred bytes whose header declares 20000 x 20000 pixels: the
// decoder would keep 1.2 GB of coefficients (a larger size more than the machine has). It is
// refused as out of memory instead.
TEST(FuzzRegressions, HugeProgressiveJpegFailsInsteadOfTakingAllMemory)
{
    const TPicture picture =
        PictureFromData(Fixture("fuzz-progressive-20000x20000.jpg"), QStringLiteral(".jpg"));
    ASSERT_EQ(picture.Kind, TPicture::TKind::Jpeg);
    QImage grid;
    EXPECT_THROW(ShadePicture(picture, grid, 45, 29), TPictureError);
}

// A truncated baseline JPEG declaring 64776 x 32431 pixels: drawn from the rows the grid takes
// (the missing data is grey), not from all two billion pixels.
TEST(FuzzRegressions, HugeTruncatedBaselineJpegIsDrawn)
{
    const TPicture picture =
        PictureFromData(Fixture("fuzz-baseline-64776x32431-truncated.jpg"), QStringLiteral(".jpg"));
    ASSERT_EQ(picture.Kind, TPicture::TKind::Jpeg);
    QImage grid;
    ASSERT_NO_THROW(ShadePicture(picture, grid, 45, 29));
    EXPECT_EQ(grid.size(), QSize(45, 29));
}

// A damaged progressive JPEG (17 x 7680) on which skipping rows stalled the decoder for good:
// the import ends, with a picture or with the decoder's error.
TEST(FuzzRegressions, DamagedProgressiveJpegEnds)
{
    const TPicture picture =
        PictureFromData(Fixture("fuzz-progressive-damaged-skip.jpg"), QStringLiteral(".jpg"));
    ASSERT_EQ(picture.Kind, TPicture::TKind::Jpeg);
    QImage grid;
    try {
        ShadePicture(picture, grid, 45, 29);
        EXPECT_EQ(grid.size(), QSize(45, 29));
    } catch (const TPictureError&) {
        SUCCEED() << "refused by the decoder";
    }
}

// A bitmap header declaring a size whose byte count overflows 64 bits: refused by its size,
// with no overflow on the way.
TEST(FuzzRegressions, BitmapWithAnOverflowingSizeIsRefused)
{
    const TPicture picture =
        PictureFromData(Fixture("fuzz-bmp-overflowing-size.bmp"), QStringLiteral(".bmp"));
    EXPECT_EQ(picture.Kind, TPicture::TKind::None);
}

} // namespace
