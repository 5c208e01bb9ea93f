#include "camera/CameraImage.h"

#include "picture/JpegDecoder.h"
#include "picture/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

class TImageSink : public TJpegRowSink {
public:
    TImageSink(QImage& image, qint64 maxPixels) : FImage(image), FMaxPixels(maxPixels) {}
    void Start(int width, int height) noexcept override
    {
        if (qint64(width) * height <= FMaxPixels)
            FImage = QImage(width, height, QImage::Format_RGB888);
        TooLarge = FImage.isNull();
    }
    int NextRow(int y) noexcept override { return TooLarge ? 1 << 30 : y; }
    void Row(int y, const uint8_t* rgb) noexcept override
    {
        if (!TooLarge && y < FImage.height())
            std::copy(rgb, rgb + 3 * FImage.width(), FImage.scanLine(y));
    }
    bool TooLarge = false;

private:
    QImage& FImage;
    qint64 FMaxPixels;
};

uint8_t Clamp(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

} // namespace

bool DecodeJpegFrame(const QByteArray& data, QImage* image, QString* error, qint64 maxPixels)
{
    QImage result;
    TImageSink sink(result, maxPixels);
    try {
        DecodeJpeg(data, sink);
    } catch (const TPictureError& e) {
        if (error)
            *error = QStringLiteral("无法解码相机画面: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    if (sink.TooLarge || result.isNull()) {
        if (error)
            *error = QStringLiteral("相机画面过大");
        return false;
    }
    *image = std::move(result);
    return true;
}

QImage PackedYuvToImage(const uint8_t* data, int width, int height, int stride, bool uyvy)
{
    QImage image(width, height, QImage::Format_RGB888);
    const int y0 = uyvy ? 1 : 0, u = uyvy ? 0 : 1, y1 = uyvy ? 3 : 2, v = uyvy ? 2 : 3;
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = data + qint64(row) * stride;
        uint8_t* out = image.scanLine(row);
        for (int x = 0; x < width; x += 2, in += 4) {
            const int d = in[u] - 128, e = in[v] - 128;
            for (int k = 0; k < 2 && x + k < width; ++k) {
                const int c = (k == 0 ? in[y0] : in[y1]) - 16;
                uint8_t* p = out + 3 * (x + k);
                p[0] = Clamp((298 * c + 409 * e + 128) >> 8);
                p[1] = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
                p[2] = Clamp((298 * c + 516 * d + 128) >> 8);
            }
        }
    }
    return image;
}

bool ReadFrameFile(const QString& fileName, QImage* image, QString* error)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("无法读取 %1: %2").arg(fileName, file.errorString());
            return false;
        }
        if (file.size() > 64 * 1024 * 1024) {
            if (error)
                *error = QStringLiteral("图片文件过大: %1").arg(fileName);
            return false;
        }
        QString cause;
        if (!DecodeJpegFrame(file.readAll(), image, &cause)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(fileName, cause);
            return false;
        }
        return true;
    }
    QImageReader reader(fileName);
    QImage result = reader.read();
    if (result.isNull()) {
        if (error)
            *error = QStringLiteral("无法读取 %1: %2").arg(fileName, reader.errorString());
        return false;
    }
    *image = result.convertToFormat(QImage::Format_RGB888);
    return true;
}
