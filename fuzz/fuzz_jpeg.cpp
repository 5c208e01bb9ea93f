// Fuzzes the background picture import with the bytes of a JPEG file: reading, fitting to a
// grid and keeping the levels.
#include "picture/Picture.h"

#include "FuzzSupport.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>

namespace {

struct TQuietErrors {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

void Bail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TQuietErrors*>(cinfo->err)->Jump, 1);
}

void Quiet(j_common_ptr, int) {}

// The picture size the header declares; 0 when there is no readable header.
uint64_t DeclaredPixels(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct cinfo;
    TQuietErrors err;
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = Bail;
    err.Pub.emit_message = Quiet;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const uint64_t pixels = uint64_t(cinfo.image_width) * cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// Every row of the picture is decoded, and a few hundred bytes can declare 65535 x 65535
// pixels: past this size a run takes seconds to minutes and says nothing new.
constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartQt(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && DeclaredPixels(data, size) > kMaxPixels)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPicture picture = PictureFromData(bytes, QStringLiteral(".jpg"));
    QImage grid;
    constexpr int kWidth = 45;
    constexpr int kHeight = 29;
    try {
        ShadePicture(picture, grid, kWidth, kHeight);
    } catch (const TPictureError&) {
        return 0;
    }
    if (grid.width() != kWidth || grid.height() != kHeight)
        std::abort();
    auto group = std::make_unique<TGroupBlock>();
    StoreShade(grid, kWidth, kHeight, *group);
    return 0;
}
