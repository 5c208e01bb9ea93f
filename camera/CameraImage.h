// Camera pictures into QImage: JPEG frames (MJPEG streams, USB cameras, still images) through
// libjpeg, and the packed YUV 4:2:2 that USB cameras deliver uncompressed.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// Decodes a JPEG frame into an RGB888 image. Pictures of more than maxPixels pixels are refused.
bool DecodeJpegFrame(const QByteArray& data, QImage* image, QString* error,
                     qint64 maxPixels = qint64(8192) * 8192);

// YUYV (Y0 U Y1 V) rows, stride bytes apart, into an RGB888 image (BT.601, limited range).
// uyvy: the U Y0 V Y1 order instead.
QImage PackedYuvToImage(const uint8_t* data, int width, int height, int stride, bool uyvy = false);

// Reads a still picture: JPEG through libjpeg, other kinds through Qt's readers.
bool ReadFrameFile(const QString& fileName, QImage* image, QString* error);
