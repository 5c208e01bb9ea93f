// Fuzzes the design file reader with any bytes; a design that was read is written, read back
// and written again, and both writes must match.
#include "files/DesignFile.h"

#include "FuzzSupport.h"

#include <QBuffer>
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
    // The groups are large: keep them off the stack.
    auto groups = std::make_unique<TDesignGroups>();
    TDesignHeader header;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TDesignLayout layout = TDesignLayout::Current;
    if (!ReadDesign(buffer, header, *groups, &layout).isEmpty())
        return 0;

    ComputeOutputTables(header, *groups);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!WriteDesign(out, header, *groups).isEmpty() || written.size() != kCurrentFileSize)
        std::abort();

    auto again = std::make_unique<TDesignGroups>();
    TDesignHeader headerAgain;
    QBuffer in(&written);
    in.open(QIODevice::ReadOnly);
    if (!ReadDesign(in, headerAgain, *again, &layout).isEmpty() || layout != TDesignLayout::Current)
        std::abort();
    QByteArray rewritten;
    QBuffer out2(&rewritten);
    out2.open(QIODevice::WriteOnly);
    if (!WriteDesign(out2, headerAgain, *again).isEmpty() || rewritten != written)
        std::abort();
    return 0;
}
