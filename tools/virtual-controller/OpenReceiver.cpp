#include "OpenReceiver.h"

#include "VirtualCard.h"
#include "link/PointIndication.h"

#include <cerrno>
#include <cstdlib>

TOpenReceiver::TOpenReceiver(TControllerKind kind, TVirtualCard& card, int p08p16)
    : FKind(kind), FCard(card), FP08P16(p08p16)
{
    for (int g = 0; g < kMappedGroups; ++g) {
        FMapping[size_t(g)] = DefaultGroupMapping(g);
        FReceived[size_t(g)].assign(size_t(3 * kMappedPoints), 0);
        FShown[size_t(g)].assign(size_t(3 * kMappedPoints), 0);
    }
}

TOpenReceiver::~TOpenReceiver()
{
    if (FSocket != kNoSocket)
        CloseSocket(FSocket);
}

bool TOpenReceiver::Listen(const std::string& text, std::string& error)
{
    std::string host = "127.0.0.1";
    std::string port = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(port.c_str(), &end, 10);
    in_addr address{};
    if (port.empty() || errno != 0 || *end != '\0' || number < 0 || number > 65535 ||
        !ParseIPv4(host.c_str(), address)) {
        error = "bad address " + text;
        return false;
    }
    FSocket = OpenSocket(SOCK_DGRAM);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(uint16_t(number));
    socklen_t length = sizeof local;
    if (FSocket == kNoSocket ||
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot listen on " + text + ": " + SocketErrorText(LastSocketError());
        return false;
    }
    FHost = host;
    FPort = ntohs(local.sin_port);
    return true;
}

static const char* KindName(TControllerKind kind)
{
    switch (kind) {
    case TControllerKind::E131:
        return "E131";
    case TControllerKind::ArtNet:
        return "ARTNET";
    case TControllerKind::Ddp:
        return "DDP";
    case TControllerKind::Card:
        break;
    }
    return "CARD";
}

std::string TOpenReceiver::Name() const
{
    return std::string(KindName(FKind)) + " " + FHost + ":" + std::to_string(FPort);
}

std::string TOpenReceiver::PortLine() const
{
    return std::string(KindName(FKind)) + " " + std::to_string(FPort);
}

void TOpenReceiver::Read()
{
    uint8_t buffer[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const auto n = ::recvfrom(FSocket, reinterpret_cast<char*>(buffer), sizeof buffer, kNoWait,
                                  reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            if (SocketInterrupted(LastSocketError()))
                continue;
            return;
        }
        const std::vector<uint8_t> reply = Handle(buffer, size_t(n));
        if (!reply.empty())
            ::sendto(FSocket, reinterpret_cast<const char*>(reply.data()),
                     TSocketSize(reply.size()), kNoWait, reinterpret_cast<const sockaddr*>(&from),
                     length);
    }
}

std::vector<uint8_t> TOpenReceiver::Handle(const uint8_t* data, size_t size)
{
    switch (FKind) {
    case TControllerKind::E131: {
        TE131Data packet;
        if (!ParseE131Data(data, size, packet) || packet.StartCode != 0 ||
            (packet.Options & kE131Preview))
            break;
        if (packet.Options & kE131Terminated) {
            if (OnLine)
                OnLine("TERMINATED " + std::to_string(packet.Universe));
            break;
        }
        Universe(packet.Universe, packet.Slots);
        break;
    }
    case TControllerKind::ArtNet: {
        if (IsArtPoll(data, size)) {
            TArtPollReply reply;
            in_addr address{};
            ParseIPv4(FHost.c_str(), address);
            reply.Address = ntohl(address.s_addr);
            reply.Port = FPort;
            reply.ShortName = "practice card";
            reply.LongName = "Tessaline practice screen";
            for (int u = 0; u < 4; ++u)
                reply.OutputPorts.push_back(uint16_t(u));
            if (OnLine)
                OnLine("ARTPOLL");
            return ArtPollReplyPacket(reply);
        }
        TArtDmx dmx;
        if (ParseArtDmx(data, size, dmx))
            Universe(dmx.PortAddress + 1, dmx.Data);
        break;
    }
    case TControllerKind::Ddp: {
        TDdpPacket packet;
        if (!ParseDdp(data, size, packet))
            break;
        for (int g = 0; g < kMappedGroups; ++g) {
            const uint64_t from = FMapping[size_t(g)].DdpOffset;
            const uint64_t to = from + FReceived[size_t(g)].size();
            for (size_t i = 0; i < packet.Data.size(); ++i) {
                const uint64_t at = uint64_t(packet.Offset) + i;
                if (at >= from && at < to) {
                    FReceived[size_t(g)][size_t(at - from)] = packet.Data[i];
                    FPending[size_t(g)] = true;
                }
            }
        }
        if (packet.Push)
            for (int g = 0; g < kMappedGroups; ++g)
                if (FPending[size_t(g)]) {
                    FPending[size_t(g)] = false;
                    Apply(g);
                }
        break;
    }
    case TControllerKind::Card:
        break;
    }
    return {};
}

// The channels of one universe into every group whose points it carries.
void TOpenReceiver::Universe(int universe, const std::vector<uint8_t>& channels)
{
    for (int g = 0; g < kMappedGroups; ++g) {
        const TGroupMapping& m = FMapping[size_t(g)];
        if (ChannelPlace(m, kMappedPoints, 2).Universe < universe || m.Universe > universe)
            continue;
        bool touched = false;
        for (int p = 1; p <= kMappedPoints; ++p)
            for (int k = 0; k < 3; ++k) {
                const TChannelPlace place = ChannelPlace(m, p, k);
                if (place.Universe != universe)
                    continue;
                const uint8_t v = size_t(place.Slot) < channels.size()
                                      ? channels[size_t(place.Slot)]
                                      : uint8_t(0);
                FReceived[size_t(g)][size_t(3 * (p - 1) + k)] = v;
                touched = true;
            }
        if (touched)
            Apply(g);
    }
}

// Every LED of group whose colour changed, set on the card.
void TOpenReceiver::Apply(int group)
{
    std::vector<uint8_t>& shown = FShown[size_t(group)];
    const std::vector<uint8_t>& received = FReceived[size_t(group)];
    const std::string& order = FMapping[size_t(group)].Order;
    for (int p = 1; p <= kMappedPoints; ++p) {
        const size_t at = size_t(3 * (p - 1));
        if (std::equal(received.begin() + long(at), received.begin() + long(at + 3),
                       shown.begin() + long(at)))
            continue;
        std::copy(received.begin() + long(at), received.begin() + long(at + 3),
                  shown.begin() + long(at));
        uint32_t r = 0, gr = 0, b = 0;
        for (size_t i = 0; i < 3; ++i) {
            const uint32_t v = received[at + i];
            (order[i] == 'R' ? r : order[i] == 'G' ? gr : b) = v;
        }
        const TControllerPixel pixel = PointPixel(p, group, FP08P16);
        FCard.SetStreamPixel(pixel.X, pixel.Y, r << 16 | gr << 8 | b);
    }
}
