// Background picture import: a JPEG or BMP picture fitted to the grid, one level (0 to 127) per
// cell.
#pragma once

#include "design/DesignModel.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

// A fatal JPEG decoder error while the picture is drawn.
class TPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

// Reads fileName as a picture by its extension (".jpg", ".jpeg" or ".bmp"). Never fails: a file
// that is missing, of another kind, not a valid bitmap, or whose JPEG header is rejected gives
// no picture. An empty JPEG file is kept as a JPEG; its error shows when it is drawn.
TPicture ReadPicture(const QString& fileName);

// The same for a file's content already in memory, the kind given by the extension as
// PictureExtension gives it.
TPicture PictureFromData(const QByteArray& data, const QString& extension);

// Makes grid a white width x height image, draws the picture stretched over all of it (the
// nearest picture pixel for each grid pixel, no averaging) and turns every pixel into pure blue
// of its level: (red OR green OR blue) >> 1. Throws TPictureError when a JPEG cannot be decoded.
void ShadePicture(const TPicture& picture, QImage& grid, int width, int height);

// Reads fileName and shades the grid bitmap: grid becomes width x height pixels, each pure blue
// of its cell's level. A file that cannot be read gives no picture (every level 127). Throws
// TPictureError when a JPEG whose header was read cannot be decoded.
void LoadPicture(const QString& fileName, QImage& grid, int width, int height);

// Copies the levels (blue channel) of the shaded grid into group.Shade, cell index
// column + row x width, for the grid's rows and columns up to height and width. Entries past
// the grid, and any beyond the block's kMaxCells, are left alone.
void StoreShade(const QImage& grid, int width, int height, TGroupBlock& group);
