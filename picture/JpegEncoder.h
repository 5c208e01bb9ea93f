// JPEG encoding with libjpeg, into memory: camera frames for MJPEG streams and recordings.
#pragma once

#include <QByteArray>
#include <QImage>

// Encodes image (any format; RGB888 and Grayscale8 are used as they are) at quality 1 to 100.
// Returns an empty array when libjpeg fails or the image is null.
QByteArray EncodeJpeg(const QImage& image, int quality);
