#include "link/OpenController.h"

#include "link/LinkState.h"
#include "link/LinkWorker.h"

#include "link/Sockets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

TGroupMapping DefaultGroupMapping(int group)
{
    TGroupMapping m;
    m.Universe = 1 + 13 * group;
    m.Channel = 1;
    m.PerUniverse = 510;
    m.DdpOffset = uint32_t(3 * kMappedPoints * group);
    return m;
}

TOpenControllerSettings::TOpenControllerSettings()
{
    for (int g = 0; g < kMappedGroups; ++g)
        Groups[size_t(g)] = DefaultGroupMapping(g);
}

uint16_t DefaultPort(TControllerKind kind)
{
    switch (kind) {
    case TControllerKind::E131:
        return kE131Port;
    case TControllerKind::ArtNet:
        return kArtNetPort;
    case TControllerKind::Ddp:
        return kDdpPort;
    case TControllerKind::Card:
        break;
    }
    return 0;
}

TChannelPlace ChannelPlace(const TGroupMapping& mapping, int point, int k)
{
    const int per = mapping.PerUniverse == 512 ? 512 : 510;
    const long linear = long(mapping.Channel - 1) + 3L * (point - 1) + k;
    return {mapping.Universe + int(linear / per), int(linear % per)};
}

bool ValidColourOrder(const std::string& order)
{
    if (order.size() != 3)
        return false;
    std::string sorted = order;
    std::sort(sorted.begin(), sorted.end());
    return sorted == "BGR";
}

std::array<uint8_t, 3> OrderedColour(uint32_t colour, const std::string& order, int brightness)
{
    const int level = std::clamp(brightness, 0, 100);
    auto scaled = [&](uint32_t v) { return uint8_t((v & 0xFF) * uint32_t(level) / 100); };
    const uint8_t r = scaled(colour), g = scaled(colour >> 8), b = scaled(colour >> 16);
    const std::string use = ValidColourOrder(order) ? order : std::string("RGB");
    std::array<uint8_t, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = use[i] == 'R' ? r : use[i] == 'G' ? g : b;
    return out;
}

namespace {

using TClock = std::chrono::steady_clock;

bool Resolve(const std::string& host, uint16_t port, sockaddr_in& to)
{
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    to.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

class TOpenController final : public TLinkController {
public:
    TOpenController(const TOpenControllerSettings& settings, TOpenControllerStats* stats)
        : FSettings(settings), FStats(stats)
    {
        if (FSettings.Port == 0)
            FSettings.Port = DefaultPort(FSettings.Kind);
        for (auto& frame : FFrames)
            frame.assign(size_t(3 * kMappedPoints), 0);
    }
    ~TOpenController() override { Close(); }

    int32_t Open(const TLinkCall&) override
    {
        CloseSocket();
        // Nobody listened on the port a moment ago: opening again at once would only send the
        // frame into the same refusal, so the worker waits as for a card that does not answer.
        if (FRefused && TClock::now() - FRefusedAt < std::chrono::milliseconds(kRefusalPauseMs))
            return kLinkNoReply;
        FRefused = false;
        sockaddr_in to;
        if (!Multicasting() && !Resolve(FSettings.Host, FSettings.Port, to))
            return kLinkBadArgument;
        if (!StartSockets())
            return kLinkPortError;
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (FSocket == kNoSocket)
            return kLinkPortError;
        if (!FSettings.InterfaceAddress.empty()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            if (inet_pton(AF_INET, FSettings.InterfaceAddress.c_str(), &from.sin_addr) != 1 ||
                ::bind(FSocket, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
                CloseSocket();
                return kLinkPortError;
            }
            FInterface = from.sin_addr;
        }
        if (Multicasting()) {
            // Each universe to its group, from the chosen interface only, as far as the TTL says.
            const int ttl = FSettings.MulticastTtl;
            ::setsockopt(FSocket, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                         sizeof ttl);
            if (!FSettings.InterfaceAddress.empty() &&
                ::setsockopt(FSocket, IPPROTO_IP, IP_MULTICAST_IF,
                             reinterpret_cast<const char*>(&FInterface), sizeof FInterface) != 0) {
                CloseSocket();
                return kLinkPortError;
            }
            return kLinkOk;
        }
        // Connected: packets go to the named address only, and a closed port is reported.
        if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            CloseSocket();
            return kLinkPortError;
        }
        return kLinkOk;
    }

    int32_t Clear() override
    {
        for (int g = 0; g < kMappedGroups; ++g) {
            std::vector<uint8_t>& frame = FFrames[size_t(g)];
            if (std::any_of(frame.begin(), frame.end(), [](uint8_t v) { return v != 0; })) {
                std::fill(frame.begin(), frame.end(), 0);
                FDirty[size_t(g)] = true;
            }
        }
        return FSocket != kNoSocket ? kLinkOk : kLinkNotOpen;
    }

    int32_t SetPoints(const TPointColour* points, size_t count) override
    {
        if (FSocket == kNoSocket)
            return kLinkNotOpen;
        for (size_t i = 0; i < count; ++i) {
            const TPointColour& p = points[i];
            if (p.Group < 0 || p.Group >= kMappedGroups || p.Point < 1 || p.Point > kMappedPoints)
                continue;
            const TGroupMapping& m = FSettings.Groups[size_t(p.Group)];
            const auto rgb = OrderedColour(p.Colour, m.Order, FSettings.Brightness);
            std::copy(rgb.begin(), rgb.end(),
                      FFrames[size_t(p.Group)].begin() + 3 * long(p.Point - 1));
            FDirty[size_t(p.Group)] = true;
        }
        return kLinkOk;
    }

    int32_t Show() override
    {
        if (FSocket == kNoSocket)
            return kLinkNotOpen;
        std::array<bool, kMappedGroups> groups = FDirty;
        FDirty.fill(false);
        return Send(groups, 0);
    }

    int32_t Reset(int32_t) override { return FSocket != kNoSocket ? kLinkOk : kLinkNotOpen; }

    int32_t Close() override
    {
        if (FSocket == kNoSocket)
            return kLinkOk;
        Release();
        CloseSocket();
        return kLinkOk;
    }

    int32_t KeepAlive() override
    {
        if (FSocket == kNoSocket)
            return kLinkNotOpen;
        std::array<bool, kMappedGroups> groups{};
        for (int g = 0; g < kMappedGroups; ++g)
            groups[size_t(g)] = FActive[size_t(g)];
        return Send(groups, 0);
    }

    int32_t Release() override
    {
        if (FSocket == kNoSocket)
            return kLinkNotOpen;
        int32_t result = kLinkOk;
        if (FSettings.Kind == TControllerKind::E131) {
            std::array<bool, kMappedGroups> groups = FActive;
            for (int i = 0; i < 3 && result == kLinkOk; ++i)
                result = Send(groups, kE131Terminated);
        }
        FActive.fill(false);
        return result;
    }

private:
    void CloseSocket()
    {
        if (FSocket != kNoSocket)
            ::CloseSocket(FSocket);
        FSocket = kNoSocket;
    }

    bool Multicasting() const
    {
        return FSettings.Multicast && FSettings.Kind == TControllerKind::E131;
    }

    // universe: the E1.31 universe whose multicast group gets the packet, when multicasting.
    int32_t SendBytes(const TBytes& bytes, int universe = 0)
    {
        sockaddr_in group{};
        if (Multicasting()) {
            group.sin_family = AF_INET;
            group.sin_port = htons(FSettings.Port);
            group.sin_addr.s_addr = htonl(E131MulticastGroup(uint16_t(universe)));
        }
        const int sent =
            Multicasting() ? int(::sendto(FSocket, reinterpret_cast<const char*>(bytes.data()),
                                          TSocketSize(bytes.size()), 0,
                                          reinterpret_cast<const sockaddr*>(&group), sizeof group))
                           : int(::send(FSocket, reinterpret_cast<const char*>(bytes.data()),
                                        TSocketSize(bytes.size()), 0));
        if (sent != int(bytes.size())) {
            if (!SocketRefused(LastSocketError()))
                return kLinkIoError;
            FRefused = true;
            FRefusedAt = TClock::now();
            return kLinkNoReply;
        }
        if (FStats)
            ++FStats->Packets;
        return kLinkOk;
    }

    // At most one frame in kFrameLimitMs per universe.
    void WaitFrameLimit(int universe)
    {
        const auto it = FLastSent.find(universe);
        const auto now = TClock::now();
        if (it != FLastSent.end()) {
            const auto due = it->second + std::chrono::milliseconds(kFrameLimitMs);
            if (due > now)
                std::this_thread::sleep_until(due);
        }
        FLastSent[universe] = TClock::now();
    }

    int32_t Send(const std::array<bool, kMappedGroups>& groups, uint8_t options)
    {
        if (FSettings.Kind == TControllerKind::Ddp)
            return SendDdp(groups);
        // The universes of the groups, with their channels.
        std::map<int, TBytes> universes;
        for (int g = 0; g < kMappedGroups; ++g) {
            if (!groups[size_t(g)])
                continue;
            FActive[size_t(g)] = options == 0;
            const TGroupMapping& m = FSettings.Groups[size_t(g)];
            const std::vector<uint8_t>& frame = FFrames[size_t(g)];
            for (int p = 1; p <= kMappedPoints; ++p)
                for (int k = 0; k < 3; ++k) {
                    const TChannelPlace place = ChannelPlace(m, p, k);
                    TBytes& channels = universes[place.Universe];
                    const size_t per = size_t(m.PerUniverse == 512 ? 512 : 510);
                    if (channels.size() < per)
                        channels.resize(per, 0);
                    channels[size_t(place.Slot)] = frame[size_t(3 * (p - 1) + k)];
                }
        }
        for (const auto& [universe, channels] : universes) {
            if (universe < 1 || universe > kE131MaxUniverse + 1)
                continue;
            WaitFrameLimit(universe);
            const int32_t r = FSettings.Kind == TControllerKind::E131
                                  ? SendE131(universe, channels, options)
                                  : SendArtDmx(universe, channels);
            if (r != kLinkOk)
                return r;
        }
        if (FSettings.Sync && !universes.empty() && options == 0) {
            if (FSettings.Kind == TControllerKind::E131 && FSettings.SyncAddress != 0)
                return SendBytes(
                    E131SyncPacket(FSettings.Cid, FSyncSequence++, FSettings.SyncAddress),
                    FSettings.SyncAddress);
            if (FSettings.Kind == TControllerKind::ArtNet)
                return SendBytes(ArtSyncPacket());
        }
        return kLinkOk;
    }

    int32_t SendE131(int universe, const TBytes& channels, uint8_t options)
    {
        TE131Data data;
        data.Cid = FSettings.Cid;
        data.SourceName = FSettings.SourceName;
        data.Priority = FSettings.Priority;
        data.SyncAddress = FSettings.Sync ? FSettings.SyncAddress : 0;
        data.Sequence = FSequence[universe]++;
        data.Options = uint8_t(options | (FSettings.Preview ? kE131Preview : 0));
        data.Universe = uint16_t(universe);
        data.Slots = channels;
        if (options & kE131Terminated && FStats)
            ++FStats->Terminated;
        return SendBytes(E131DataPacket(data), universe);
    }

    int32_t SendArtDmx(int universe, const TBytes& channels)
    {
        TArtDmx dmx;
        uint8_t& sequence = FSequence[universe];
        sequence = uint8_t(sequence % 255 + 1); // 1 to 255; 0 would turn reordering off
        dmx.Sequence = sequence;
        dmx.PortAddress = uint16_t(universe - 1);
        dmx.Data = channels;
        return SendBytes(ArtDmxPacket(dmx));
    }

    int32_t SendDdp(const std::array<bool, kMappedGroups>& groups)
    {
        std::vector<int> sending;
        for (int g = 0; g < kMappedGroups; ++g)
            if (groups[size_t(g)]) {
                sending.push_back(g);
                FActive[size_t(g)] = true;
            }
        if (sending.empty())
            return kLinkOk;
        WaitFrameLimit(0);
        for (size_t s = 0; s < sending.size(); ++s) {
            const int g = sending[s];
            const std::vector<uint8_t>& frame = FFrames[size_t(g)];
            const size_t step = size_t(3 * kDdpPixelsPerPacket);
            for (size_t at = 0; at < frame.size(); at += step) {
                TDdpPacket packet;
                packet.Offset = FSettings.Groups[size_t(g)].DdpOffset + uint32_t(at);
                packet.Data.assign(frame.begin() + long(at),
                                   frame.begin() + long(std::min(frame.size(), at + step)));
                packet.Push = s + 1 == sending.size() && at + step >= frame.size();
                FDdpSequence = uint8_t(FDdpSequence % 15 + 1);
                packet.Sequence = FDdpSequence;
                const int32_t r = SendBytes(DdpPacket(packet));
                if (r != kLinkOk)
                    return r;
            }
        }
        return kLinkOk;
    }

    TOpenControllerSettings FSettings;
    TOpenControllerStats* FStats;
    TSocket FSocket = kNoSocket;
    in_addr FInterface{};
    std::array<std::vector<uint8_t>, kMappedGroups> FFrames;
    std::array<bool, kMappedGroups> FDirty{};
    std::array<bool, kMappedGroups> FActive{}; // sent since the last release
    std::map<int, uint8_t> FSequence;
    std::map<int, TClock::time_point> FLastSent;
    uint8_t FSyncSequence = 0;
    uint8_t FDdpSequence = 0;
    bool FRefused = false;
    TClock::time_point FRefusedAt;
    static constexpr int kRefusalPauseMs = 1000;
};

} // namespace

std::unique_ptr<TLinkController> MakeOpenController(const TOpenControllerSettings& settings,
                                                    TOpenControllerStats* stats)
{
    return std::make_unique<TOpenController>(settings, stats);
}

std::vector<TArtPollReply> DiscoverArtNetNodes(const std::string& address, uint16_t port,
                                               int timeoutMs, const std::string& interfaceAddress)
{
    std::vector<TArtPollReply> nodes;
    sockaddr_in to;
    if (!Resolve(address, port == 0 ? kArtNetPort : port, to))
        return nodes;
    if (!StartSockets())
        return nodes;
    const TSocket s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s == kNoSocket)
        return nodes;
    if (!interfaceAddress.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, interfaceAddress.c_str(), &from.sin_addr) != 1 ||
            ::bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            CloseSocket(s);
            return nodes;
        }
    }
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
    const TBytes poll = ArtPollPacket();
    ::sendto(s, reinterpret_cast<const char*>(poll.data()), TSocketSize(poll.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const auto end = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
        if (left <= 0)
            break;
        TPollFd p{s, POLLIN, 0};
        if (PollSockets(&p, 1, int(left)) <= 0)
            break;
        uint8_t buffer[1024];
        const int n = int(::recv(s, reinterpret_cast<char*>(buffer), sizeof buffer, 0));
        TArtPollReply reply;
        if (n > 0 && ParseArtPollReply(buffer, size_t(n), reply))
            nodes.push_back(reply);
    }
    CloseSocket(s);
    return nodes;
}
