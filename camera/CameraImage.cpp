#include "camera/CameraImage.h"

#include "picture/JpegDecoder.h"
#include "picture/Picture.h"

#include "files/NativeName.h"
#include "files/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

class TImageSink : public TJpegRowSink {
public:
    TImageSink(QImage& image, qint64 maxPixels) : FImage(image), FMaxPixels(maxPixels) {}
    int ScaleDenominator(int width, int height) noexcept override
    {
        FFullPixels = qint64(width) * height;
        return FrameScaleDenominator(width, height);
    }
    void Start(int width, int height) noexcept override
    {
        if (FFullPixels <= FMaxPixels)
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
    qint64 FFullPixels = 0;
};

uint8_t Clamp(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

} // namespace

int FrameScaleDenominator(int width, int height)
{
    int denominator = 1;
    while (denominator < 8 &&
           qint64(width / denominator) * (height / denominator) > kMaxFramePixels)
        denominator *= 2;
    return denominator;
}

bool DecodeJpegFrame(const QByteArray& data, QImage* image, QString* error, qint64 maxPixels)
{
    QImage result;
    TImageSink sink(result, maxPixels);
    bool truncated = false;
    try {
        DecodeJpeg(data, sink, &truncated);
    } catch (const TPictureError& e) {
        if (error)
            *error = QStringLiteral("无法解码相机画面: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    if (truncated) {
        if (error)
            *error = QStringLiteral("相机画面已损坏: JPEG 数据不完整");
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

namespace {

template <typename Name>
bool ReadFrame(const Name& name, const QString& shown, QImage* image, QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    TReadFileResult read = TReadFileResult::Failed;
    QString cause;
    QByteArray bytes = ReadRegularFile(name, kMaxFrameFileBytes, &read, &cause);
    switch (read) {
    case TReadFileResult::Read:
        break;
    case TReadFileResult::NotRegular:
        return fail(QStringLiteral("%1 不是普通文件, 不能当图片读").arg(shown));
    case TReadFileResult::TooLarge:
        return fail(QStringLiteral("图片文件过大 (超过 %1 MB): %2")
                        .arg(kMaxFrameFileBytes / (1024 * 1024))
                        .arg(shown));
    case TReadFileResult::Missing:
    case TReadFileResult::Failed:
        return fail(QStringLiteral("无法读取 %1: %2").arg(shown, SystemErrorText(cause)));
    }
    const QString suffix = QFileInfo(shown).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        QString why;
        if (!DecodeJpegFrame(bytes, image, &why))
            return fail(QStringLiteral("%1: %2").arg(shown, why));
        return true;
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, suffix.toLatin1());
    const QSize size = reader.size();
    if (size.isValid()) {
        const int denominator = FrameScaleDenominator(size.width(), size.height());
        if (denominator > 1)
            reader.setScaledSize(size / denominator);
    }
    const QImage result = reader.read();
    if (result.isNull())
        return fail(QStringLiteral("无法读取 %1: %2").arg(shown, reader.errorString()));
    *image = result.convertToFormat(QImage::Format_RGB888);
    return true;
}

} // namespace

bool ReadFrameFile(const QString& fileName, QImage* image, QString* error)
{
    return ReadFrame(fileName, fileName, image, error);
}

#ifdef Q_OS_UNIX
bool ReadFrameFile(const QByteArray& nativeName, QImage* image, QString* error)
{
    return ReadFrame(nativeName, NativeNameText(nativeName), image, error);
}
#endif
