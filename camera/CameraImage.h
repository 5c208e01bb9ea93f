// Camera pictures into QImage: JPEG frames (MJPEG streams, USB cameras, still images) through
// libjpeg, and the packed YUV 4:2:2 that USB cameras deliver uncompressed.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

// The most pixels a camera frame is kept at: the decoding of a camera run finds LED spots a few
// pixels wide in it, and a run keeps dozens of frames. Larger pictures are decoded at 1/2, 1/4 or
// 1/8 of their size, the largest of these that fits.
constexpr qint64 kMaxFramePixels = qint64(2048) * 2048;
// The denominator (1, 2, 4 or 8) a picture of this size is decoded at.
int FrameScaleDenominator(int width, int height);

// Decodes a JPEG frame into an RGB888 image, scaled down by FrameScaleDenominator. Pictures of
// more than maxPixels pixels at full size are refused, and so is a truncated one (a damaged
// frame: its missing rows would stand for a picture).
bool DecodeJpegFrame(const QByteArray& data, QImage* image, QString* error,
                     qint64 maxPixels = qint64(8192) * 8192);

// YUYV (Y0 U Y1 V) rows, stride bytes apart, into an RGB888 image (BT.601, limited range).
// uyvy: the U Y0 V Y1 order instead.
QImage PackedYuvToImage(const uint8_t* data, int width, int height, int stride, bool uyvy = false);

// The largest picture file read as a frame.
constexpr qint64 kMaxFrameFileBytes = 64 * 1024 * 1024;

// Reads a still picture as a frame, scaled down as DecodeJpegFrame does: JPEG (by the name's
// ending) through libjpeg, other kinds through Qt's readers. Only a regular file of at most
// kMaxFrameFileBytes is read (never a FIFO or a device); error names the file.
bool ReadFrameFile(const QString& fileName, QImage* image, QString* error);
#ifdef Q_OS_UNIX
// The same for a name given as the system's bytes, which need not be valid UTF-8.
bool ReadFrameFile(const QByteArray& nativeName, QImage* image, QString* error);
#endif
