// JPEG decoding with libjpeg: header check and a full-size decode handed out row by row, so
// that callers never need the whole decoded picture in memory.
#pragma once

#include <QByteArray>
#include <cstdint>

// Receives the decoded picture: its size first, then the rows it wants, top to bottom.
class TJpegRowSink {
public:
    virtual ~TJpegRowSink() = default;
    // The picture is decoded at 1 / the denominator returned (1, 2, 4 or 8) of its full size
    // (libjpeg's scaled decoding: far less work and memory than decoding whole and shrinking).
    virtual int ScaleDenominator(int /*width*/, int /*height*/) noexcept { return 1; }
    // The size decoded (scaled as asked).
    virtual void Start(int width, int height) noexcept = 0;
    // The next row wanted, y or later, when row y is the next one to decode; the rows before it
    // are not handed out. The last row of the picture is always handed out.
    virtual int NextRow(int y) noexcept { return y; }
    // rgb: width pixels of 3 bytes (red, green, blue), valid during the call only.
    virtual void Row(int y, const uint8_t* rgb) noexcept = 0;
};

// Whether libjpeg accepts the header of data (image size and colour space).
bool JpegHeaderValid(const QByteArray& data);

// Decodes data at full size (or the sink's scale) with libjpeg's default decompression parameters;
// rows the sink does not want are skipped (their data is still read, but not turned into pixels).
// Grey-scale pictures come out as grey RGB; CMYK and YCCK pictures are converted to RGB, taking the
// ink values as inverted, as Adobe applications store them. Warnings are ignored. Throws
// TPictureError (Picture.h) on a fatal decoder error, an empty input included, and when the
// decoder would need more than 1 GiB (progressive and multi-scan pictures keep all their
// coefficients: about 3 bytes per pixel).
// truncated: set when the data ended before the picture did (libjpeg then fills the missing rows
// with grey and warns).
void DecodeJpeg(const QByteArray& data, TJpegRowSink& sink, bool* truncated = nullptr);
