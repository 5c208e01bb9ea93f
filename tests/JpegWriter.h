// JPEG files for tests, benchmarks and fuzz seeds, written by libjpeg into memory.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

struct TJpegSettings {
    J_COLOR_SPACE InSpace = JCS_RGB;    // of the rows handed in
    int Components = 3;                 // bytes per pixel of those rows
    J_COLOR_SPACE Stored = JCS_UNKNOWN; // inside the file: unknown = libjpeg's choice for InSpace
    int Quality = 100;
    bool Progressive = false;
};

// makeRow(y, row) fills row y: width pixels of settings.Components bytes. libjpeg's fatal errors
// end the program.
inline QByteArray WriteJpeg(int width, int height, const TJpegSettings& settings,
                            const std::function<void(int, uint8_t*)>& makeRow)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = settings.Components;
    cinfo.in_color_space = settings.InSpace;
    jpeg_set_defaults(&cinfo);
    if (settings.Stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, settings.Stored);
    jpeg_set_quality(&cinfo, settings.Quality, TRUE);
    if (settings.Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(std::size_t(width) * std::size_t(settings.Components));
    while (cinfo.next_scanline < cinfo.image_height) {
        makeRow(int(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}
