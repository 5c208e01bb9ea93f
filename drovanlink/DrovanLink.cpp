// DrovanLink: the six calls of the controller library over one link to the card.
#include "DrovanLink.h"

#include "DrovanProtocol.h"
#include "LinkTransport.h"

#include <algorithm>
#include <mutex>

using namespace drovan;

namespace {

constexpr int kDefaultReplyMs = 500;
constexpr int kCallLimitMs = 2000; // no call holds its caller longer than this
constexpr int kNetRetries = 2;
constexpr int kMaxRetries = 20;

struct Link {
    std::unique_ptr<LinkTransport> Transport;
    int32_t Number = 0;
    uint8_t Address = 0;
    uint8_t Sequence = 0;
    int ReplyMs = kDefaultReplyMs;
    int Retries = 0;
};

std::mutex linkMutex;
Link openLink;

Clock::time_point CallDeadline()
{
    return Clock::now() + std::chrono::milliseconds(kCallLimitMs);
}

void CloseLink()
{
    openLink = Link{};
}

// Sends a request and waits for its reply, retrying when no reply comes; the reply's status
// byte is checked by the caller.
int32_t Exchange(uint8_t command, const std::vector<uint8_t>& payload, Clock::time_point deadline,
                 Frame& reply)
{
    Link& link = openLink;
    Frame request;
    request.Address = link.Address;
    request.Command = command;
    request.Sequence = ++link.Sequence;
    request.Link = link.Number;
    request.Payload = payload;
    const std::vector<uint8_t> bytes = EncodeFrame(request);

    for (int attempt = 0; attempt <= link.Retries && Clock::now() < deadline; ++attempt) {
        if (!link.Transport->Send(bytes, deadline))
            return DV_ERR_IO;
        const Clock::time_point attemptEnd =
            std::min(deadline, Clock::now() + std::chrono::milliseconds(link.ReplyMs));
        for (;;) {
            const LinkTransport::Received received = link.Transport->Receive(reply, attemptEnd);
            if (received == LinkTransport::Received::Failed)
                return DV_ERR_IO;
            if (received != LinkTransport::Received::Frame)
                break; // this attempt is over
            if (reply.Command == (command | kReplyFlag) && reply.Sequence == request.Sequence &&
                reply.Link == request.Link && reply.Address == request.Address &&
                !reply.Payload.empty())
                return DV_OK;
            // A late reply to an earlier request, or not for us: keep waiting.
        }
    }
    return DV_ERR_NO_REPLY;
}

int32_t SendCommand(int32_t link, uint8_t command, const std::vector<uint8_t>& payload)
{
    if (!openLink.Transport || link != openLink.Number)
        return DV_ERR_NOT_OPEN;
    Frame reply;
    const int32_t result = Exchange(command, payload, CallDeadline(), reply);
    if (result != DV_OK)
        return result;
    return reply.Payload[0] == StatusOk ? DV_OK : DV_ERR_REFUSED;
}

} // namespace

extern "C" {

DV_API int32_t DV_ComInitial(int32_t link, int32_t commPort, int32_t baudRate, int32_t cardAddress,
                             int32_t timeOut, int32_t retryTimes, int32_t)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    CloseLink();
    if (commPort < 1 || cardAddress < 0 || cardAddress > 255 || !IsSupportedBaudRate(baudRate))
        return DV_ERR_ARGUMENT;
    const Clock::time_point deadline = CallDeadline();
    openLink.Transport = OpenSerialTransport(SerialDevicePath(commPort), baudRate);
    if (!openLink.Transport)
        return DV_ERR_PORT;
    openLink.Number = link;
    openLink.Address = uint8_t(cardAddress);
    openLink.ReplyMs = timeOut > 0 ? timeOut : kDefaultReplyMs;
    openLink.Retries = std::clamp(retryTimes, 0, kMaxRetries);

    Frame reply;
    int32_t result = Exchange(CmdHello, {kHelloSerial}, deadline, reply);
    if (result == DV_OK && reply.Payload[0] != StatusOk)
        result = DV_ERR_REFUSED;
    if (result != DV_OK)
        CloseLink();
    return result;
}

DV_API int32_t DV_NetInitial(int32_t link, const char* accessText, const char* remoteIP,
                             int32_t netDelay, int32_t netMode, uint16_t udpPort, int32_t)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    CloseLink();
    uint32_t address = 0;
    if (!accessText || !*accessText || !ParseAddress(remoteIP, address) || udpPort == 0 ||
        netMode != 2)
        return DV_ERR_ARGUMENT;
    const std::string text(accessText);
    const Clock::time_point deadline = CallDeadline();
    openLink.Transport = OpenUdpTransport(address, udpPort);
    if (!openLink.Transport)
        return DV_ERR_PORT;
    openLink.Number = link;
    openLink.ReplyMs = netDelay > 0 ? netDelay : kDefaultReplyMs;
    openLink.Retries = kNetRetries;

    // The card sends a fresh challenge; the answer proves the access text and the link number.
    Frame reply;
    int32_t result = Exchange(CmdHello, {kHelloNet}, deadline, reply);
    if (result == DV_OK &&
        (reply.Payload[0] != StatusOk || reply.Payload.size() != 1 + kChallengeSize))
        result = DV_ERR_REFUSED;
    std::array<uint8_t, kMacSize> mac{};
    if (result == DV_OK && !AccessMac(text, reply.Payload.data() + 1, link, mac))
        result = DV_ERR_ARGUMENT;
    if (result == DV_OK) {
        result = Exchange(CmdAuth, std::vector<uint8_t>(mac.begin(), mac.end()), deadline, reply);
        if (result == DV_OK && reply.Payload[0] != StatusOk)
            result = DV_ERR_REFUSED;
    }
    if (result != DV_OK)
        CloseLink();
    return result;
}

DV_API int32_t DV_ClrScr(int32_t link, int32_t)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    return SendCommand(link, CmdClrScr, {});
}

DV_API int32_t DV_SetPixel(int32_t link, int32_t x, uint16_t y, uint32_t colour)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    std::vector<uint8_t> payload;
    PutInt32(payload, x);
    PutUInt16(payload, y);
    PutUInt32(payload, colour);
    return SendCommand(link, CmdPixel, payload);
}

DV_API int32_t DV_Reset(int32_t link, int32_t mode)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    std::vector<uint8_t> payload;
    PutInt32(payload, mode);
    return SendCommand(link, CmdReset, payload);
}

DV_API int32_t DV_Close(int32_t link)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    const int32_t result = SendCommand(link, CmdClose, {});
    if (result != DV_ERR_NOT_OPEN)
        CloseLink();
    return result;
}

} // extern "C"
