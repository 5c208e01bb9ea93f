// Frames of the DrovanLink wire protocol.
#include "DrovanProtocol.h"
#include "Sha256.h"

#include <algorithm>

namespace drovan {

// Builds and parses checksummed binary frames and computes the keyed digest for link access.
// Encoding appends little-endian fields to a byte vector and ends with a CRC over everything after
// the start byte. Both decoders validate with CheckFrame and extract with FillFrame, which does no
// checks itself and so must run only on bytes that have passed. The datagram path accepts exactly
// one frame, while the stream path keeps bytes in FBuffer between calls: Feed appends at the end
// and Next removes from the front.
uint16_t Crc16(const uint8_t* data, size_t size)
{
    // CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// The low byte goes first, so 0x1234 is stored as 34 12, the order GetUInt16 reads back.
void PutUInt16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutUInt32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    PutUInt32(out, uint32_t(value));
}

uint16_t GetUInt16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t GetUInt32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int32_t GetInt32(const uint8_t* p)
{
    return int32_t(GetUInt32(p));
}

std::vector<uint8_t> EncodeFrame(const Frame& frame)
{
    // The cut length is used for both the length byte and the copy, so the two agree: a payload of
    // 60 bytes is sent as 48, in a frame of 59.
    const size_t length = std::min(frame.Payload.size(), kMaxPayload);
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + length + kCrcSize);
    out.push_back(kStartByte);
    out.push_back(frame.Address);
    out.push_back(frame.Command);
    out.push_back(frame.Sequence);
    PutInt32(out, frame.Link);
    out.push_back(uint8_t(length));
    out.insert(out.end(), frame.Payload.begin(), frame.Payload.begin() + length);
    // The checksum is computed before its own two bytes are appended, over the same range that
    // CheckFrame verifies: 8 header bytes plus the payload.
    PutUInt16(out, Crc16(out.data() + 1, out.size() - 1));
    return out;
}

const char* DecodeErrorText(DecodeError error)
{
    switch (error) {
    case DecodeError::None:
        return "none";
    case DecodeError::TooShort:
        return "short frame";
    case DecodeError::BadStart:
        return "bad start byte";
    case DecodeError::BadLength:
        return "bad length";
    case DecodeError::BadChecksum:
        return "bad checksum";
    case DecodeError::TrailingBytes:
        return "trailing bytes";
    }
    return "unknown";
}

namespace {

// Checks the frame at data (at least a header) and says how long it is.
DecodeError CheckFrame(const uint8_t* data, size_t size, size_t& total)
{
    if (data[0] != kStartByte)
        return DecodeError::BadStart;
    const size_t length = data[kHeaderSize - 1];
    if (length > kMaxPayload)
        return DecodeError::BadLength;
    total = kHeaderSize + length + kCrcSize;
    // Tested before the checksum, which would otherwise read past the data. StreamDecoder::Next
    // takes this result as a request for more bytes, not as damage.
    if (size < total)
        return DecodeError::TooShort;
    const uint16_t crc = Crc16(data + 1, kHeaderSize + length - 1);
    if (GetUInt16(data + kHeaderSize + length) != crc)
        return DecodeError::BadChecksum;
    return DecodeError::None;
}

void FillFrame(const uint8_t* data, Frame& frame)
{
    frame.Address = data[1];
    frame.Command = data[2];
    frame.Sequence = data[3];
    frame.Link = GetInt32(data + 4);
    const size_t length = data[kHeaderSize - 1];
    frame.Payload.assign(data + kHeaderSize, data + kHeaderSize + length);
}

} // namespace

DecodeError DecodeDatagram(const uint8_t* data, size_t size, Frame& frame)
{
    // CheckFrame reads the length byte at index 8 without testing size, so anything under 11
    // bytes, an empty datagram included, must be turned away first.
    if (size < kHeaderSize + kCrcSize)
        return DecodeError::TooShort;
    size_t total = 0;
    const DecodeError error = CheckFrame(data, size, total);
    if (error != DecodeError::None)
        return error;
    if (size != total)
        return DecodeError::TrailingBytes;
    FillFrame(data, frame);
    return DecodeError::None;
}

void StreamDecoder::Feed(const uint8_t* data, size_t size)
{
    FBuffer.insert(FBuffer.end(), data, data + size);
}

// Gives one outcome per call, so the caller repeats it until NeedMore. FrameReady and Skipped both
// remove at least one byte, which guarantees that such a loop ends.
StreamDecoder::Result StreamDecoder::Next(Frame& frame, size_t& skippedBytes, DecodeError& error)
{
    skippedBytes = 0;
    error = DecodeError::None;
    if (FBuffer.empty())
        return Result::NeedMore;
    if (FBuffer[0] != kStartByte) {
        // Without a start byte in the buffer, start is the end and all of the noise is dropped at
        // once.
        const auto start = std::find(FBuffer.begin(), FBuffer.end(), kStartByte);
        skippedBytes = size_t(start - FBuffer.begin());
        FBuffer.erase(FBuffer.begin(), start);
        error = DecodeError::BadStart;
        return Result::Skipped;
    }
    if (FBuffer.size() < kHeaderSize)
        return Result::NeedMore;
    size_t total = 0;
    const DecodeError check = CheckFrame(FBuffer.data(), FBuffer.size(), total);
    if (check == DecodeError::TooShort)
        return Result::NeedMore;
    if (check != DecodeError::None) {
        // The start byte was noise or the frame is damaged: look for the next start after it.
        FBuffer.erase(FBuffer.begin());
        skippedBytes = 1;
        error = check;
        return Result::Skipped;
    }
    FillFrame(FBuffer.data(), frame);
    // Removes this frame only; bytes of a following frame stay for the next call.
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + total);
    return Result::FrameReady;
}

bool AccessMac(const std::string& accessText, const uint8_t* challenge, int32_t link,
               std::array<uint8_t, kMacSize>& mac)
{
    std::vector<uint8_t> message(challenge, challenge + kChallengeSize);
    PutInt32(message, link);
    mac = HmacSha256(reinterpret_cast<const uint8_t*>(accessText.data()), accessText.size(),
                     message.data(), message.size());
    return true;
}

bool SameMac(const uint8_t* a, const uint8_t* b)
{
    return SameBytes(a, b, kMacSize);
}

} // namespace drovan
