// Background picture import: a JPEG or BMP picture fitted to the grid, one level (0 to 127) per
// cell.
#pragma once

#include <QImage>
#include <QString>
#include <stdexcept>

// A fatal JPEG decoder error while the picture is drawn.
class TPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads fileName (".jpg", ".jpeg" or ".bmp", by the name alone, any letter case) and shades the
// grid bitmap: grid becomes width x height pixels, each pure blue of its cell's level. A file that
// cannot be read gives no picture (every level 127). Throws TPictureError when a JPEG whose header
// was read cannot be decoded.
void LoadPicture(const QString& fileName, QImage& grid, int width, int height);
