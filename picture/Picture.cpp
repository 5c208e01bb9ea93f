// Background picture import: reading the picture, fitting it to the grid and reducing it to
// levels.
#include "picture/Picture.h"

#include "files/RegularFile.h"
#include "picture/JpegDecoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <memory>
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

// Why a picture gives none: empty when it gave one.
struct TReadResult {
    TPicture Picture;
    QString Cause;
};

// Only the bitmap reader: another kind of picture in a .bmp file is no picture. The reader takes
// the device as it goes, so that only the decoded bitmap is held. Its size is checked against
// kMaxPictureMemory from the header, before any pixel is read. Qt's own allocation limit (128 MB
// by default) applies too; ReadPicture raises it to the same bound.
// The picture size a BMP header declares (its height may be negative: top-down), read without
// consuming the device; an empty size when the header is none that this knows.
QSize DeclaredBitmapSize(QIODevice& device)
{
    const QByteArray head = device.peek(26);
    if (head.size() < 26 || !head.startsWith("BM"))
        return {};
    const quint32 infoSize = qFromLittleEndian<quint32>(head.constData() + 14);
    if (infoSize == 12) // the OS/2 header: 16-bit sides
        return QSize(qFromLittleEndian<quint16>(head.constData() + 18),
                     qFromLittleEndian<quint16>(head.constData() + 20));
    if (infoSize < 40)
        return {};
    const qint32 width = qFromLittleEndian<qint32>(head.constData() + 18);
    const qint32 height = qFromLittleEndian<qint32>(head.constData() + 22);
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return {};
    return QSize(width, std::abs(height));
}

TReadResult BitmapFrom(QIODevice& device)
{
    TReadResult result;
    // Qt's reader refuses a picture of more than 16384 x 16384 pixels without saying why; the
    // declared size says it first.
    QSize size = DeclaredBitmapSize(device);
    QImageReader reader(&device, "bmp");
    reader.setAutoDetectImageFormat(false);
    if (size.isEmpty() || qint64(size.width()) * size.height() <= kMaxPictureMemory / 4)
        size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        result.Cause = QStringLiteral("不是有效的 BMP 图片");
        return result;
    }
    // Four bytes a pixel; compared as pixels, so that no product overflows.
    if (qint64(size.width()) * size.height() > kMaxPictureMemory / 4) {
        result.Cause = QStringLiteral("图片太大 (%1 x %2 像素), 解码需要超过 %3 MB 内存")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxPictureMemory >> 20);
        return result;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        result.Cause = QStringLiteral("不是有效的 BMP 图片");
        return result;
    }
    result.Picture.Kind = TPicture::TKind::Bitmap;
    result.Picture.Bitmap = std::move(image);
    return result;
}

// The file's bytes are kept; they are decoded when the picture is drawn.
TReadResult JpegFrom(const QByteArray& data)
{
    TReadResult result;
    if (data.isEmpty()) {
        result.Cause = QStringLiteral("文件是空的");
        return result;
    }
    if (!JpegHeaderValid(data)) {
        result.Cause = QStringLiteral("不是有效的 JPEG 图片");
        return result;
    }
    result.Picture.Kind = TPicture::TKind::Jpeg;
    result.Picture.Jpeg = data;
    return result;
}

[[noreturn]] void Refuse(const QString& fileName, const QString& cause)
{
    throw TPictureError(QStringLiteral("无法装入背景图片 \"%1\": %2.")
                            .arg(QDir::toNativeSeparators(fileName), cause)
                            .toStdString());
}

// Opens a picture file for reading; a file that cannot be read is refused with its cause.
void OpenPictureFile(QFile& file, const QString& fileName)
{
    QString cause;
    switch (OpenRegularFile(file, fileName, &cause)) {
    case TOpenResult::Opened:
        break;
    case TOpenResult::Missing:
        Refuse(fileName, QStringLiteral("文件不存在"));
    case TOpenResult::NotRegular:
        Refuse(fileName, QStringLiteral("不是普通文件"));
    case TOpenResult::Failed:
        Refuse(fileName, QStringLiteral("无法打开文件 (%1)").arg(SystemErrorText(cause)));
    }
}

} // namespace

TPicture ReadPicture(const QString& fileName)
{
    const QString extension = PictureExtension(fileName);
    if (!IsBitmap(extension) && !IsJpeg(extension))
        Refuse(fileName, QStringLiteral("只能装入 .jpg, .jpeg 或 .bmp 图片"));
    QFile file;
    OpenPictureFile(file, fileName);
    TReadResult result;
    if (IsBitmap(extension)) {
        if (QImageReader::allocationLimit() < int(kMaxPictureMemory >> 20))
            QImageReader::setAllocationLimit(int(kMaxPictureMemory >> 20));
        result = BitmapFrom(file);
    } else {
        // Every JPEG begins with its start-of-image marker; nothing else is read whole.
        const QByteArray start = file.peek(2);
        if (!start.isEmpty() && start != QByteArray("\xFF\xD8", 2))
            Refuse(fileName, QStringLiteral("不是有效的 JPEG 图片"));
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            Refuse(fileName,
                   QStringLiteral("读取失败 (%1)").arg(SystemErrorText(file.errorString())));
        result = JpegFrom(data);
    }
    if (!result.Cause.isEmpty())
        Refuse(fileName, result.Cause);
    return result.Picture;
}

TPicture PictureFromData(const QByteArray& data, const QString& extension)
{
    try {
        if (IsBitmap(extension)) {
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            return BitmapFrom(buffer).Picture;
        }
        if (IsJpeg(extension)) {
            // An empty file is kept as a JPEG: its error shows when it is drawn.
            if (data.isEmpty() || JpegHeaderValid(data)) {
                TPicture picture;
                picture.Kind = TPicture::TKind::Jpeg;
                picture.Jpeg = data;
                return picture;
            }
        }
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
    const TPicture picture = ReadPicture(fileName);
    QImage shaded;
    try {
        ShadePicture(picture, shaded, width, height);
    } catch (const TPictureError& error) {
        Refuse(fileName,
               QStringLiteral("JPEG 图片数据有误 (%1)").arg(QString::fromUtf8(error.what())));
    }
    grid = std::move(shaded);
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

namespace {

// The picture decoded at most kMaxViewPictureSide pixels on its longer side, the nearest picture
// pixel for each of its pixels.
class TPictureSampler : public TJpegRowSink {
public:
    explicit TPictureSampler(QImage& image) : FImage(image) {}

    void Start(int width, int height) noexcept override
    {
        FImage = QImage(ViewPictureSize(QSize(width, height)), QImage::Format_RGB32);
        FImage.fill(Qt::black);
        FSampler = std::make_unique<TGridSampler>(FImage);
        FSampler->Start(width, height);
    }
    int NextRow(int y) noexcept override { return FSampler ? FSampler->NextRow(y) : y; }
    void Row(int y, const uint8_t* rgb) noexcept override
    {
        if (FSampler)
            FSampler->Row(y, rgb);
    }

private:
    QImage& FImage;
    std::unique_ptr<TGridSampler> FSampler;
};

} // namespace

QSize ViewPictureSize(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QSize();
    const int longer = std::max(size.width(), size.height());
    if (longer <= kMaxViewPictureSide)
        return size;
    return QSize(std::max(1, int(qint64(size.width()) * kMaxViewPictureSide / longer)),
                 std::max(1, int(qint64(size.height()) * kMaxViewPictureSide / longer)));
}

namespace {

QImage FittedViewPicture(const QImage& picture)
{
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.size() != ViewPictureSize(image.size()))
        image = image.scaled(ViewPictureSize(image.size()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

} // namespace

QImage ReadViewPicture(const QString& fileName)
{
    const QString extension = PictureExtension(fileName);
    QImage image;
    if (extension == QLatin1String(".png")) {
        QFile file;
        OpenPictureFile(file, fileName);
        QImageReader reader(&file, "png");
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() * 4 > kMaxPictureMemory)
            Refuse(fileName, QStringLiteral("图片太大"));
        if (!reader.read(&image))
            Refuse(fileName, QStringLiteral("不是有效的 PNG 图片"));
        return FittedViewPicture(image);
    }
    if (!IsBitmap(extension) && !IsJpeg(extension))
        Refuse(fileName, QStringLiteral("只能装入 .jpg, .jpeg, .bmp 或 .png 图片"));
    const TPicture picture = ReadPicture(fileName);
    if (picture.Kind == TPicture::TKind::Bitmap) {
        return FittedViewPicture(picture.Bitmap);
    }
    try {
        TPictureSampler sampler(image);
        DecodeJpeg(picture.Jpeg, sampler);
    } catch (const TPictureError& error) {
        Refuse(fileName,
               QStringLiteral("JPEG 图片数据有误 (%1)").arg(QString::fromUtf8(error.what())));
    }
    return image;
}
