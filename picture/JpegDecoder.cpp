// JPEG decoding with libjpeg.
//
// libjpeg reports a fatal error through its error manager's error_exit, which must not return.
// A C++ exception must not travel through libjpeg's C frames, so error_exit jumps back with
// longjmp into a small C-style function (no object with a destructor lives there), which frees
// the decompressor and returns false; only then does the C++ caller throw.
#include "picture/JpegDecoder.h"

#include "picture/Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Most of libjpeg's memory a decode may take. A baseline picture needs a few rows only; a
// progressive or multi-scan one keeps every coefficient of the picture, which a file of a few
// hundred bytes can declare at tens of gigabytes. Past this the decode fails as out of memory.
constexpr long kMaxDecoderMemory = 1L << 30;

struct TErrorManager {
    jpeg_error_mgr Pub; // first, so that libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool Truncated;
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Message);
    std::longjmp(err->Jump, 1);
}

// Warnings are ignored, except that the data ended early is noted.
void IgnoreMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<TErrorManager*>(cinfo->err)->Truncated = true;
}
void IgnoreOutput(j_common_ptr)
{
}

void InitErrors(TErrorManager& err)
{
    jpeg_std_error(&err.Pub);
    err.Pub.error_exit = ErrorExit;
    err.Pub.emit_message = IgnoreMessage;
    err.Pub.output_message = IgnoreOutput;
    err.Message[0] = '\0';
    err.Truncated = false;
}

bool ReadHeaderOnly(const unsigned char* data, unsigned long size, TErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &err.Pub;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Turns one decoded row of the given colour space into RGB.
void ToRgb(J_COLOR_SPACE space, const JSAMPLE* in, JSAMPLE* rgb, JDIMENSION width)
{
    if (space == JCS_GRAYSCALE) {
        for (JDIMENSION x = 0; x < width; ++x, rgb += 3) {
            rgb[0] = rgb[1] = rgb[2] = in[x];
        }
    } else { // JCS_CMYK, inverted: 255 means no ink
        for (JDIMENSION x = 0; x < width; ++x, in += 4, rgb += 3) {
            const unsigned k = in[3];
            rgb[0] = static_cast<JSAMPLE>(in[0] * k / 255);
            rgb[1] = static_cast<JSAMPLE>(in[1] * k / 255);
            rgb[2] = static_cast<JSAMPLE>(in[2] * k / 255);
        }
    }
}

// Decodes every row into one row buffer of libjpeg's own pool, freed with the decompressor on
// every path. Returns false after a fatal error, whose text is then in err.Message.
bool DecodeRows(const unsigned char* data, unsigned long size, TJpegRowSink& sink,
                TErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &err.Pub;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    const int denominator = sink.ScaleDenominator(static_cast<int>(cinfo.image_width),
                                                  static_cast<int>(cinfo.image_height));
    if (denominator == 2 || denominator == 4 || denominator == 8) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned>(denominator);
    }
    jpeg_start_decompress(&cinfo);

    const J_COLOR_SPACE space = cinfo.out_color_space;
    const bool supported = (space == JCS_RGB && cinfo.output_components == 3) ||
                           (space == JCS_GRAYSCALE && cinfo.output_components == 1) ||
                           (space == JCS_CMYK && cinfo.output_components == 4);
    if (!supported)
        ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);

    const JDIMENSION width = cinfo.output_width;
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                   width * static_cast<JDIMENSION>(cinfo.output_components), 1);
    JSAMPROW rgb = row[0];
    if (space != JCS_RGB) {
        rgb = static_cast<JSAMPROW>((*cinfo.mem->alloc_large)(
            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, std::size_t(width) * 3));
    }

    const JDIMENSION height = cinfo.output_height;
    sink.Start(static_cast<int>(width), static_cast<int>(height));
    // Rows the grid does not need are skipped, in sequential pictures only: in a progressive one
    // the whole picture is already read, and skipping a damaged one can stall the decoder.
    const bool skipping = !cinfo.progressive_mode;
    while (cinfo.output_scanline < height) {
        // The last row is always decoded, so that the whole file is read as without skipping.
        const int wanted = sink.NextRow(static_cast<int>(cinfo.output_scanline));
        const JDIMENSION next =
            wanted < 0 ? 0 : std::min(static_cast<JDIMENSION>(wanted), height - 1);
        const JDIMENSION before = cinfo.output_scanline;
        if (skipping && next > before && jpeg_skip_scanlines(&cinfo, next - before) > 0 &&
            cinfo.output_scanline > before)
            continue;
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            break; // jpeg_finish_decompress reports the missing rows
        if (JDIMENSION(y) < next)
            continue; // read, not skipped, and not wanted
        if (space != JCS_RGB)
            ToRgb(space, row[0], rgb, width);
        sink.Row(y, rgb);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

bool JpegHeaderValid(const QByteArray& data)
{
    TErrorManager err;
    InitErrors(err);
    return ReadHeaderOnly(Bytes(data), static_cast<unsigned long>(data.size()), err);
}

void DecodeJpeg(const QByteArray& data, TJpegRowSink& sink, bool* truncated)
{
    TErrorManager err;
    InitErrors(err);
    if (!DecodeRows(Bytes(data), static_cast<unsigned long>(data.size()), sink, err))
        throw TPictureError(err.Message);
    if (truncated)
        *truncated = err.Truncated;
}
