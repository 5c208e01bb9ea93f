// Frames of the DrovanLink wire protocol: encoding, a datagram parser and a byte-stream
// parser that resynchronises after noise. Shared by the library and the virtual controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drovan {

constexpr uint8_t kStartByte = 0xA5;
constexpr size_t kHeaderSize = 9; // start, address, command, sequence, link (4), length
constexpr size_t kCrcSize = 2;
constexpr size_t kMaxPayload = 48;
constexpr size_t kMaxFrame = kHeaderSize + kMaxPayload + kCrcSize;

constexpr uint8_t kReplyFlag = 0x80; // command of a reply = command of the request | 0x80

enum Command : uint8_t {
    CmdHello = 0x01,
    CmdAuth = 0x02,
    CmdClrScr = 0x10,
    CmdPixel = 0x11,
    CmdReset = 0x12,
    CmdClose = 0x13,
};

// First payload byte of every reply.
enum Status : uint8_t {
    StatusOk = 0,
    StatusRefusedAccess = 1,
    StatusRefusedLink = 2,
    StatusOutOfFrame = 3,
};

// Transport byte in the payload of a hello.
constexpr uint8_t kHelloNet = 'N';
constexpr uint8_t kHelloSerial = 'S';

constexpr size_t kChallengeSize = 16;
constexpr size_t kMacSize = 32;

constexpr int kFrameWidth = 256;
constexpr int kFrameHeight = 256;

struct Frame {
    uint8_t Address = 0;
    uint8_t Command = 0;
    uint8_t Sequence = 0;
    int32_t Link = 0;
    std::vector<uint8_t> Payload;
};

// Whole frame with start byte and checksum; the payload is cut to kMaxPayload.
std::vector<uint8_t> EncodeFrame(const Frame& frame);

enum class DecodeError {
    None,
    TooShort,
    BadStart,
    BadLength,
    BadChecksum,
    TrailingBytes,
};
const char* DecodeErrorText(DecodeError error);

// One datagram must hold exactly one frame.
DecodeError DecodeDatagram(const uint8_t* data, size_t size, Frame& frame);

// Byte-stream parser: feed it what the line delivered, then take frames and rejects out of it
// until it needs more bytes. Memory stays bounded whatever it is fed.
class StreamDecoder {
public:
    enum class Result { NeedMore, FrameReady, Skipped };

    void Feed(const uint8_t* data, size_t size);
    // FrameReady: frame is set. Skipped: bytes were thrown away; skippedBytes and error
    // (BadStart for noise, BadLength or BadChecksum for a broken frame) say why.
    Result Next(Frame& frame, size_t& skippedBytes, DecodeError& error);
    void Clear() { FBuffer.clear(); }
    size_t Buffered() const { return FBuffer.size(); }

private:
    std::vector<uint8_t> FBuffer;
};

uint16_t Crc16(const uint8_t* data, size_t size);

void PutInt32(std::vector<uint8_t>& out, int32_t value);
void PutUInt16(std::vector<uint8_t>& out, uint16_t value);
void PutUInt32(std::vector<uint8_t>& out, uint32_t value);
int32_t GetInt32(const uint8_t* p);
uint16_t GetUInt16(const uint8_t* p);
uint32_t GetUInt32(const uint8_t* p);

// HMAC-SHA256 keyed by the access text over the challenge and the link number; false when
// the digest could not be made.
bool AccessMac(const std::string& accessText, const uint8_t* challenge, int32_t link,
               std::array<uint8_t, kMacSize>& mac);
bool SameMac(const uint8_t* a, const uint8_t* b);

} // namespace drovan
