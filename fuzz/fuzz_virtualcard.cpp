// Fuzzes the virtual controller card with a run of datagrams and serial pieces. The input is
// a list of records: a kind byte, a length byte, then that many bytes.
//   kind % 4 == 0: a datagram from peer (kind / 4) % 2
//   kind % 4 == 1: a piece of the serial line
//   kind % 4 == 2: a correct answer to the last challenge (sequence and link from the bytes),
//                  so that the commands after a granted access are reached too
//   kind % 4 == 3: a net hello with the card's link, to get a challenge
#include "VirtualCard.h"

#include <cstdint>
#include <cstdlib>

using namespace drovan;

namespace {

constexpr int32_t kLink = 143;
const char* const kAccess = "WIRINGLINK";

void CheckReply(const std::vector<uint8_t>& reply, bool serial)
{
    if (reply.empty())
        return;
    if (serial) {
        // Several replies may follow each other on the line: all of them must decode.
        StreamDecoder decoder;
        decoder.Feed(reply.data(), reply.size());
        Frame frame;
        size_t skipped = 0;
        DecodeError error = DecodeError::None;
        while (decoder.Next(frame, skipped, error) == StreamDecoder::Result::FrameReady) {
        }
        if (decoder.Buffered() != 0)
            std::abort();
        return;
    }
    Frame frame;
    if (DecodeDatagram(reply.data(), reply.size(), frame) != DecodeError::None ||
        (frame.Command & kReplyFlag) == 0 || frame.Payload.empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TVirtualCard::TOptions options;
    options.AccessText = kAccess;
    options.Link = kLink;
    TVirtualCard card(options);
    size_t lines = 0;
    card.OnLine = [&lines](const std::string&) { ++lines; };

    const TCardPeer peers[2] = {{0x7F000001, 40000}, {0x0A000002, 40001}};
    std::vector<uint8_t> challenge; // from the last hello reply
    size_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t kind = data[pos];
        const size_t length = std::min<size_t>(data[pos + 1], size - pos - 2);
        const uint8_t* bytes = data + pos + 2;
        pos += 2 + length;
        const TCardPeer& peer = peers[(kind / 4) % 2];
        std::vector<uint8_t> reply;
        switch (kind % 4) {
        case 0:
            reply = card.HandleDatagram(bytes, length, peer);
            break;
        case 1:
            reply = card.HandleSerial(bytes, length);
            CheckReply(reply, true);
            continue;
        case 2: {
            if (challenge.size() != kChallengeSize)
                continue;
            Frame auth;
            auth.Command = CmdAuth;
            auth.Sequence = length > 0 ? bytes[0] : 0;
            auth.Link = length > 1 && bytes[1] != 0 ? int32_t(bytes[1]) : kLink;
            std::array<uint8_t, kMacSize> mac{};
            if (!AccessMac(kAccess, challenge.data(), auth.Link, mac))
                std::abort();
            auth.Payload.assign(mac.begin(), mac.end());
            const std::vector<uint8_t> frame = EncodeFrame(auth);
            reply = card.HandleDatagram(frame.data(), frame.size(), peer);
            break;
        }
        default: {
            Frame hello;
            hello.Command = CmdHello;
            hello.Sequence = length > 0 ? bytes[0] : 0;
            hello.Link = kLink;
            hello.Payload = {kHelloNet};
            const std::vector<uint8_t> frame = EncodeFrame(hello);
            reply = card.HandleDatagram(frame.data(), frame.size(), peer);
            break;
        }
        }
        CheckReply(reply, false);
        Frame answer;
        if (!reply.empty() &&
            DecodeDatagram(reply.data(), reply.size(), answer) == DecodeError::None &&
            answer.Command == (CmdHello | kReplyFlag) &&
            answer.Payload.size() == 1 + kChallengeSize && answer.Payload[0] == StatusOk)
            challenge.assign(answer.Payload.begin() + 1, answer.Payload.end());
    }
    if (card.Pixels().size() != size_t(kFrameWidth) * kFrameHeight)
        std::abort();
    return 0;
}
