// Fuzzes the MJPEG stream parser: the first byte sets the size of the pieces the rest is fed in.
#include "camera/MjpegParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    TMjpegLimits limits;
    limits.MaxHeaderBytes = 1024;
    limits.MaxPartHeaderBytes = 256;
    limits.MaxFrameBytes = 4096;
    limits.MaxQueuedFrames = 2;
    limits.MaxForeignParts = 3;
    TMjpegParser parser(limits);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    bool failed = false;
    for (size_t at = 0; at < length; at += piece) {
        const bool ok = parser.Feed(bytes + at, std::min(piece, length - at));
        // Once failed, a stream stays failed.
        if (failed && ok)
            std::abort();
        failed = !ok;
        if (ok != !parser.Failed() || (failed && parser.Error().empty()))
            std::abort();
        // What is held stays within the limits, whatever comes.
        if (parser.BufferedBytes() > limits.MaxFrameBytes + limits.MaxHeaderBytes + piece + 1024)
            std::abort();
        std::string frame;
        while (parser.TakeFrame(frame)) {
            const size_t start = frame.find_first_not_of("\r\n");
            if (frame.size() > limits.MaxFrameBytes || start != 0 || frame.size() < 2 ||
                uint8_t(frame[0]) != 0xFF || uint8_t(frame[1]) != 0xD8)
                std::abort();
        }
    }
    return 0;
}
