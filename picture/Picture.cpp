// Background picture import: reading the picture, fitting it to the grid and reducing it to
// levels.
#include "picture/Picture.h"

#include "picture/JpegDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <utility>

namespace {

// The picture pixel nearest to the centre of grid pixel index: the whole picture spans the
// whole grid, so index 0 to gridSize - 1 map onto 0 to pictureSize - 1.
int SourceIndex(int index, int gridSize, int pictureSize)
{
    return static_cast<int>((2 * qint64(index) + 1) * pictureSize / (2 * qint64(gridSize)));
}

void DrawBitmap(const QImage& picture, QImage& grid)
{
    for (int r = 0; r < grid.height(); ++r) {
        const int sy = SourceIndex(r, grid.height(), picture.height());
        QRgb* line = reinterpret_cast<QRgb*>(grid.scanLine(r));
        for (int c = 0; c < grid.width(); ++c) {
            const QRgb colour = picture.pixel(SourceIndex(c, grid.width(), picture.width()), sy);
            line[c] = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
        }
    }
}

// Fills the grid from the JPEG's rows as they are decoded, keeping no row it does not need.
class TGridSampler : public TJpegRowSink {
public:
    explicit TGridSampler(QImage& grid) : FGrid(grid) {}

    void Start(int width, int height) noexcept override
    {
        FPictureWidth = width;
        FPictureHeight = height;
        FNextRow = 0;
    }

    int NextRow(int) noexcept override
    {
        return FNextRow < FGrid.height() ? SourceIndex(FNextRow, FGrid.height(), FPictureHeight)
                                         : FPictureHeight;
    }

    void Row(int y, const uint8_t* rgb) noexcept override
    {
        // Grid rows take picture rows in increasing order, several grid rows perhaps the same.
        while (FNextRow < FGrid.height() &&
               SourceIndex(FNextRow, FGrid.height(), FPictureHeight) == y) {
            QRgb* line = reinterpret_cast<QRgb*>(FGrid.scanLine(FNextRow));
            for (int c = 0; c < FGrid.width(); ++c) {
                const uint8_t* p = rgb + 3 * SourceIndex(c, FGrid.width(), FPictureWidth);
                line[c] = qRgb(p[0], p[1], p[2]);
            }
            ++FNextRow;
        }
    }

private:
    QImage& FGrid;
    int FPictureWidth = 0;
    int FPictureHeight = 0;
    int FNextRow = 0;
};

} // namespace

QString PictureExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString extension = fileName.mid(dot);
    for (QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')}) {
        if (extension.contains(separator))
            return QString();
    }
    return extension.toLower();
}

namespace {

bool IsBitmap(const QString& extension)
{
    return extension == QLatin1String(".bmp");
}

bool IsJpeg(const QString& extension)
{
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg");
}

// Only the bitmap reader: another kind of picture in a .bmp file is no picture. The reader takes
// the device as it goes, so that only the decoded bitmap is held.
TPicture BitmapFrom(QIODevice& device)
{
    TPicture picture;
    QImageReader reader(&device, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (!image.isNull()) {
        picture.Kind = TPicture::TKind::Bitmap;
        picture.Bitmap = std::move(image);
    }
    return picture;
}

// The file's bytes are kept; they are decoded when the picture is drawn.
TPicture JpegFrom(const QByteArray& data)
{
    TPicture picture;
    if (!data.isEmpty() && !JpegHeaderValid(data))
        return picture;
    picture.Kind = TPicture::TKind::Jpeg;
    picture.Jpeg = data;
    return picture;
}

} // namespace

TPicture ReadPicture(const QString& fileName)
{
    try {
        const QString extension = PictureExtension(fileName);
        if (!IsBitmap(extension) && !IsJpeg(extension))
            return TPicture();
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return TPicture();
        if (IsBitmap(extension))
            return BitmapFrom(file);
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return TPicture();
        return JpegFrom(data);
    } catch (const std::exception&) {
        return TPicture();
    }
}

TPicture PictureFromData(const QByteArray& data, const QString& extension)
{
    try {
        if (IsBitmap(extension)) {
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            return BitmapFrom(buffer);
        }
        if (IsJpeg(extension))
            return JpegFrom(data);
    } catch (const std::exception&) {
    }
    return TPicture();
}

void ShadePicture(const TPicture& picture, QImage& grid, int width, int height)
{
    grid = QImage(width, height, QImage::Format_RGB32); // null when a side is not positive
    grid.fill(Qt::white);

    if (!grid.isNull()) {
        if (picture.Kind == TPicture::TKind::Bitmap && !picture.Bitmap.isNull()) {
            DrawBitmap(picture.Bitmap, grid);
        } else if (picture.Kind == TPicture::TKind::Jpeg) {
            TGridSampler sampler(grid);
            DecodeJpeg(picture.Jpeg, sampler);
        }
    }

    for (int r = 0; r < grid.height(); ++r) {
        QRgb* line = reinterpret_cast<QRgb*>(grid.scanLine(r));
        for (int c = 0; c < grid.width(); ++c) {
            const QRgb colour = line[c];
            line[c] = qRgb(0, 0, (qRed(colour) | qGreen(colour) | qBlue(colour)) >> 1);
        }
    }
}

void LoadPicture(const QString& fileName, QImage& grid, int width, int height)
{
    ShadePicture(ReadPicture(fileName), grid, width, height);
}

void StoreShade(const QImage& grid, int width, int height, TGroupBlock& group)
{
    if (width <= 0 || height <= 0)
        return;
    const int rows = std::min(height, grid.height());
    const int columns = std::min(width, grid.width());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const qint64 index = c + qint64(r) * width;
            if (index >= kMaxCells)
                return; // indices only grow from here
            group.Shade[index] = static_cast<uint8_t>(qBlue(grid.pixel(c, r)));
        }
    }
}
