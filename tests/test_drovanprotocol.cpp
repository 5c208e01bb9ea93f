// Frames of the DrovanLink wire protocol: encoding, datagram checks and stream resync.
#include "drovanlink/DrovanProtocol.h"
#include "drovanlink/Sha256.h"

#include <gtest/gtest.h>

#include <random>

using namespace drovan;

namespace {

Frame MakeFrame(uint8_t command, size_t payloadSize, uint8_t sequence = 7)
{
    Frame frame;
    frame.Address = 0x2C;
    frame.Command = command;
    frame.Sequence = sequence;
    frame.Link = 143;
    for (size_t i = 0; i < payloadSize; ++i)
        frame.Payload.push_back(uint8_t(i * 37 + 1));
    return frame;
}

void ExpectSameFrame(const Frame& a, const Frame& b)
{
    EXPECT_EQ(a.Address, b.Address);
    EXPECT_EQ(a.Command, b.Command);
    EXPECT_EQ(a.Sequence, b.Sequence);
    EXPECT_EQ(a.Link, b.Link);
    EXPECT_EQ(a.Payload, b.Payload);
}

// Drains the decoder; returns the frames and adds up the bytes it threw away.
std::vector<Frame> Drain(StreamDecoder& decoder, size_t& skippedTotal,
                         std::vector<DecodeError>* errors = nullptr)
{
    std::vector<Frame> frames;
    for (;;) {
        Frame frame;
        size_t skipped = 0;
        DecodeError error = DecodeError::None;
        const auto result = decoder.Next(frame, skipped, error);
        if (result == StreamDecoder::Result::NeedMore)
            return frames;
        if (result == StreamDecoder::Result::FrameReady) {
            frames.push_back(frame);
        } else {
            EXPECT_GT(skipped, 0u);
            skippedTotal += skipped;
            if (errors)
                errors->push_back(error);
        }
    }
}

} // namespace

TEST(DrovanProtocol, Crc16IsCcittFalse)
{
    const char* check = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x29B1);
}

TEST(DrovanProtocol, FramesRoundTrip)
{
    for (size_t size : {size_t(0), size_t(1), size_t(10), kMaxPayload}) {
        SCOPED_TRACE(size);
        const Frame original = MakeFrame(CmdPixel, size);
        const std::vector<uint8_t> bytes = EncodeFrame(original);
        EXPECT_EQ(bytes.size(), kHeaderSize + size + kCrcSize);
        Frame decoded;
        ASSERT_EQ(DecodeDatagram(bytes.data(), bytes.size(), decoded), DecodeError::None);
        ExpectSameFrame(decoded, original);
    }
    Frame negative = MakeFrame(CmdReset, 0);
    negative.Link = -5;
    const auto bytes = EncodeFrame(negative);
    Frame decoded;
    ASSERT_EQ(DecodeDatagram(bytes.data(), bytes.size(), decoded), DecodeError::None);
    EXPECT_EQ(decoded.Link, -5);
}

TEST(DrovanProtocol, OverlongPayloadIsCut)
{
    const std::vector<uint8_t> bytes = EncodeFrame(MakeFrame(CmdAuth, kMaxPayload + 20));
    Frame decoded;
    ASSERT_EQ(DecodeDatagram(bytes.data(), bytes.size(), decoded), DecodeError::None);
    EXPECT_EQ(decoded.Payload.size(), kMaxPayload);
}

TEST(DrovanProtocol, DamagedDatagramsAreRejected)
{
    const std::vector<uint8_t> good = EncodeFrame(MakeFrame(CmdPixel, 10));
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        DecodeError Expected;
    };
    std::vector<uint8_t> badStart = good;
    badStart[0] = 0x5A;
    std::vector<uint8_t> badLength = good;
    badLength[kHeaderSize - 1] = uint8_t(kMaxPayload + 1);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const std::vector<Case> cases = {
        {"empty", {}, DecodeError::TooShort},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + kHeaderSize),
         DecodeError::TooShort},
        {"cut payload", std::vector<uint8_t>(good.begin(), good.end() - 3), DecodeError::TooShort},
        {"start byte", badStart, DecodeError::BadStart},
        {"length", badLength, DecodeError::BadLength},
        {"trailing byte", longer, DecodeError::TrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Frame frame;
        EXPECT_EQ(DecodeDatagram(c.Bytes.data(), c.Bytes.size(), frame), c.Expected);
    }
}

TEST(DrovanProtocol, EverySingleBitErrorIsCaught)
{
    const std::vector<uint8_t> good = EncodeFrame(MakeFrame(CmdPixel, 10));
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> bytes = good;
            bytes[i] ^= uint8_t(1 << bit);
            Frame frame;
            EXPECT_NE(DecodeDatagram(bytes.data(), bytes.size(), frame), DecodeError::None)
                << "byte " << i << " bit " << bit;
        }
    }
}

TEST(DrovanProtocol, StreamResynchronisesAfterNoiseAndDamage)
{
    const Frame first = MakeFrame(CmdHello, 1, 1);
    const Frame second = MakeFrame(CmdPixel, 10, 2);
    const Frame third = MakeFrame(CmdClose, 0, 3);
    std::vector<uint8_t> damaged = EncodeFrame(MakeFrame(CmdReset, 4, 9));
    damaged[kHeaderSize + 1] ^= 0xFF;

    std::vector<uint8_t> stream = {0x00, 0x13, 'z', kStartByte}; // noise and a false start
    for (const Frame* frame : {&first, &second}) {
        const auto bytes = EncodeFrame(*frame);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    const auto last = EncodeFrame(third);
    stream.insert(stream.end(), last.begin(), last.end());

    // Whole at once, and one byte at a time: the same three frames.
    for (size_t chunk : {stream.size(), size_t(1)}) {
        SCOPED_TRACE(chunk);
        StreamDecoder decoder;
        std::vector<Frame> frames;
        std::vector<DecodeError> errors;
        size_t skipped = 0;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            decoder.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
            const auto more = Drain(decoder, skipped, &errors);
            frames.insert(frames.end(), more.begin(), more.end());
        }
        ASSERT_EQ(frames.size(), 3u);
        ExpectSameFrame(frames[0], first);
        ExpectSameFrame(frames[1], second);
        ExpectSameFrame(frames[2], third);
        EXPECT_EQ(skipped, 4 + damaged.size());
        EXPECT_NE(std::find(errors.begin(), errors.end(), DecodeError::BadChecksum), errors.end());
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
}

TEST(DrovanProtocol, RandomBytesNeverBreakTheStreamDecoder)
{
    std::mt19937 random(20240611);
    const auto valid = EncodeFrame(MakeFrame(CmdPixel, 10));
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> stream(random() % 400);
        for (uint8_t& byte : stream)
            byte = (random() % 4 == 0) ? kStartByte : uint8_t(random());
        // Now and then a real frame, sometimes with a byte changed.
        if (round % 3 == 0) {
            auto frame = valid;
            if (round % 2 == 0)
                frame[random() % frame.size()] ^= uint8_t(1 + random() % 255);
            stream.insert(stream.begin() + long(random() % (stream.size() + 1)), frame.begin(),
                          frame.end());
        }
        StreamDecoder decoder;
        size_t skipped = 0;
        size_t framed = 0;
        for (size_t at = 0; at < stream.size();) {
            const size_t chunk = std::min<size_t>(1 + random() % 64, stream.size() - at);
            decoder.Feed(stream.data() + at, chunk);
            at += chunk;
            for (const Frame& frame : Drain(decoder, skipped)) {
                ASSERT_LE(frame.Payload.size(), kMaxPayload);
                framed += kHeaderSize + frame.Payload.size() + kCrcSize;
            }
            ASSERT_LT(decoder.Buffered(), kMaxFrame);
        }
        // Every byte is either in a frame, thrown away, or still waiting.
        EXPECT_EQ(framed + skipped + decoder.Buffered(), stream.size());
    }
}

namespace {

std::string Hex(const Sha256Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

Sha256Digest HmacOf(const std::string& key, const std::string& message)
{
    return HmacSha256(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                      reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

} // namespace

// The published vectors: FIPS 180-4's examples (one block, two blocks, a million bytes) and
// RFC 4231's HMAC cases (a short key, a key longer than a block).
TEST(Sha256, GivesThePublishedDigestsAndMacs)
{
    const struct {
        std::string Message;
        size_t Repeat;
        std::string Digest;
    } hashes[] = {
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : hashes) {
        Sha256 hash;
        for (size_t i = 0; i < c.Repeat; ++i)
            hash.Add(reinterpret_cast<const uint8_t*>(c.Message.data()), c.Message.size());
        EXPECT_EQ(Hex(hash.Finish()), c.Digest) << c.Message.substr(0, 10);
    }
    EXPECT_EQ(Hex(HmacOf(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(Hex(HmacOf("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(Hex(HmacOf(std::string(131, '\xaa'),
                         "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// The access MAC is the HMAC-SHA256 keyed by the access text over the challenge and the link
// number (little-endian), byte for byte what the cards compute.
TEST(DrovanProtocol, AccessMacIsTheHmacOfTheChallengeAndTheLink)
{
    const uint8_t challenge[kChallengeSize] = {1, 2,  3,  4,  5,  6,  7,  8,
                                               9, 10, 11, 12, 13, 14, 15, 16};
    std::array<uint8_t, kMacSize> mac{};
    ASSERT_TRUE(AccessMac("WIRINGLINK", challenge, 143, mac));
    EXPECT_EQ(Hex(mac), "2f318af4caaed46eb50dd0a8c0a7973efd05f60f441f91849a6bd53e59da1b5e");
    ASSERT_TRUE(AccessMac(std::string(100, 'K'), challenge, 143, mac));
    EXPECT_EQ(Hex(mac), "697fd694b76bba0674c74a188d892885cbc06cf1a05c6d37ed9c61414359f755");
}

TEST(DrovanProtocol, AccessMacDependsOnTextChallengeAndLink)
{
    uint8_t challenge[kChallengeSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::array<uint8_t, kMacSize> base{}, other{};
    ASSERT_TRUE(AccessMac("WIRINGLINK", challenge, 143, base));
    ASSERT_TRUE(AccessMac("WIRINGLINK", challenge, 143, other));
    EXPECT_TRUE(SameMac(base.data(), other.data()));
    ASSERT_TRUE(AccessMac("WIRINGLINX", challenge, 143, other));
    EXPECT_FALSE(SameMac(base.data(), other.data()));
    ASSERT_TRUE(AccessMac("WIRINGLINK", challenge, 144, other));
    EXPECT_FALSE(SameMac(base.data(), other.data()));
    challenge[15] ^= 1;
    ASSERT_TRUE(AccessMac("WIRINGLINK", challenge, 143, other));
    EXPECT_FALSE(SameMac(base.data(), other.data()));
}
