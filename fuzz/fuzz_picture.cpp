// Fuzzes the background picture import with the bytes of a picture file: reading, fitting to a
// grid and keeping the levels. Built once per file kind, PICTURE_EXTENSION naming it.
#include "picture/Picture.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartQt(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPicture picture = PictureFromData(bytes, QStringLiteral(PICTURE_EXTENSION));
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
