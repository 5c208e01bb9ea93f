// Fuzzes the controller protocol's frame parsers: the whole input as one datagram, then as a
// byte stream delivered in pieces whose sizes the input's own bytes choose.
#include "DrovanProtocol.h"

#include <cstdint>
#include <cstdlib>

using namespace drovan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Frame frame;
    if (DecodeDatagram(data, size, frame) == DecodeError::None) {
        // A frame that was accepted encodes back to the same bytes.
        const std::vector<uint8_t> encoded = EncodeFrame(frame);
        if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data))
            std::abort();
    }

    StreamDecoder decoder;
    size_t delivered = 0;
    size_t taken = 0; // bytes accounted for: frames and skipped bytes
    size_t pos = 0;
    while (pos < size) {
        const size_t piece = std::min(size - pos, size_t(data[pos] % 23) + 1);
        decoder.Feed(data + pos, piece);
        pos += piece;
        delivered += piece;
        for (;;) {
            Frame next;
            size_t skipped = 0;
            DecodeError error = DecodeError::None;
            const StreamDecoder::Result result = decoder.Next(next, skipped, error);
            if (result == StreamDecoder::Result::NeedMore)
                break;
            if (result == StreamDecoder::Result::FrameReady) {
                if (next.Payload.size() > kMaxPayload)
                    std::abort();
                taken += kHeaderSize + next.Payload.size() + kCrcSize;
            } else {
                if (skipped == 0 || error == DecodeError::None)
                    std::abort();
                taken += skipped;
            }
        }
        // Drained, the decoder keeps less than one frame, and loses no byte.
        if (decoder.Buffered() >= kMaxFrame || taken + decoder.Buffered() != delivered)
            std::abort();
    }
    return 0;
}
