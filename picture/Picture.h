// Background picture import: a JPEG or BMP picture fitted to the grid, one level (0 to 127) per
// cell.
#pragma once

#include "design/DesignModel.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

// A picture that cannot be imported: the text names the file and the cause, in the window's
// language. Also a fatal JPEG decoder error while the picture is drawn.
class TPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most memory a decoded picture may take: libjpeg's memory for a JPEG, and the bitmap of a
// BMP at 4 bytes a pixel. A picture beyond it is refused before its pixels are read.
constexpr qint64 kMaxPictureMemory = qint64(1) << 30;

// A picture as read from its file: none, a decoded bitmap, or a JPEG file kept whole and decoded
// only when it is drawn.
struct TPicture {
    enum class TKind { None, Bitmap, Jpeg };
    TKind Kind = TKind::None;
    QImage Bitmap;   // TKind::Bitmap
    QByteArray Jpeg; // TKind::Jpeg: the file's bytes (an empty file included)
};

// The file name's extension in lower case: from its last "." to the end, or empty when a path
// separator ("\", "/" or ":") follows that dot or there is no dot.
QString PictureExtension(const QString& fileName);

// Reads fileName as a picture by its extension (".jpg", ".jpeg" or ".bmp"). Throws TPictureError
// naming the file and the cause when the file is missing, not a regular file, of another kind,
// cannot be read, is no valid bitmap, is a bitmap beyond kMaxPictureMemory, or holds no JPEG
// header that libjpeg accepts (an empty file included). A JPEG's pixels are decoded only when it
// is drawn.
TPicture ReadPicture(const QString& fileName);

// The same for a file's content already in memory, the kind given by the extension as
// PictureExtension gives it; a content that gives no picture is TKind::None (no error).
TPicture PictureFromData(const QByteArray& data, const QString& extension);

// Makes grid a white width x height image, draws the picture stretched over all of it (the
// nearest picture pixel for each grid pixel, no averaging) and turns every pixel into pure blue
// of its level: (red OR green OR blue) >> 1. Throws TPictureError when a JPEG cannot be decoded.
void ShadePicture(const TPicture& picture, QImage& grid, int width, int height);

// Reads fileName and shades the grid bitmap: grid becomes width x height pixels, each pure blue
// of its cell's level. Throws TPictureError naming the file and the cause when the picture
// cannot be read or decoded; grid is then left as it was.
void LoadPicture(const QString& fileName, QImage& grid, int width, int height);

// Copies the levels (blue channel) of the shaded grid into group.Shade, cell index
// column + row x width, for the grid's rows and columns up to height and width. Entries past
// the grid, and any beyond the block's kMaxCells, are left alone.
void StoreShade(const QImage& grid, int width, int height, TGroupBlock& group);

// A picture shown as it is under the grid view (a photo of the screen, a drawing of its
// outline): at most kMaxViewPictureSide pixels on its longer side.
constexpr int kMaxViewPictureSide = 4096;
// The size a picture of size is kept at: the same, or scaled down to kMaxViewPictureSide on its
// longer side with its aspect kept.
QSize ViewPictureSize(QSize size);
// Reads fileName (".jpg", ".jpeg", ".bmp" or ".png") whole, in colour. Throws TPictureError
// naming the file and the cause as ReadPicture does.
QImage ReadViewPicture(const QString& fileName);
