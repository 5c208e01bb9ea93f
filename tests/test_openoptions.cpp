// The open protocols' options on the wire, received on the loopback: E1.31's priority, preview
// and universe synchronisation, Art-Net's ArtSync, E1.31 multicast (kept on this machine by the
// loopback interface and a TTL of 0) and the socket bound to the chosen interface.
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "link/OpenController.h"
#include "link/Sockets.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// A UDP socket on the loopback (or on a multicast group joined on the loopback interface).
class TReceiver {
public:
    // group: 0 for 127.0.0.1, else a multicast group (host order) on port.
    explicit TReceiver(uint32_t group = 0, uint16_t port = 0)
    {
        StartSockets();
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                     sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
#ifdef _WIN32
        at.sin_addr.s_addr = htonl(group ? INADDR_ANY : INADDR_LOOPBACK);
#else
        at.sin_addr.s_addr = htonl(group ? group : INADDR_LOOPBACK);
#endif
        Bound = ::bind(FSocket, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        socklen_t size = sizeof at;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&at), &size);
        Port = ntohs(at.sin_port);
        if (group) {
            ip_mreq join{};
            join.imr_multiaddr.s_addr = htonl(group);
            join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
            Bound = Bound && ::setsockopt(FSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                                          reinterpret_cast<const char*>(&join), sizeof join) == 0;
        }
    }
    ~TReceiver()
    {
        CloseSocket(FSocket);
    }

    // The packets that come until none has for waitMs.
    std::vector<TBytes> Packets(int waitMs = 300)
    {
        std::vector<TBytes> packets;
        for (;;) {
            TPollFd p{FSocket, POLLIN, 0};
            if (PollSockets(&p, 1, waitMs) <= 0)
                return packets;
            uint8_t buffer[2048];
            const int n = int(::recv(FSocket, reinterpret_cast<char*>(buffer), sizeof buffer, 0));
            if (n > 0)
                packets.emplace_back(buffer, buffer + n);
        }
    }

    bool Bound = false;
    uint16_t Port = 0;

private:
    TSocket FSocket = kNoSocket;
};

TOpenControllerSettings LoopbackSettings(TControllerKind kind, uint16_t port)
{
    TOpenControllerSettings settings;
    settings.Kind = kind;
    settings.Host = "127.0.0.1";
    settings.Port = port;
    settings.Cid.fill(0x42);
    return settings;
}

// Point 1 of group 1 lit and the frame shown.
void LightPointOne(TLinkController& controller)
{
    TPointColour p;
    p.Group = 0;
    p.Point = 1;
    p.Colour = 0xFFFFFF;
    ASSERT_EQ(controller.Open(TLinkCall::MakeOpen()), kLinkOk);
    ASSERT_EQ(controller.SetPoints(&p, 1), kLinkOk);
    ASSERT_EQ(controller.Show(), kLinkOk);
}

} // namespace

TEST(OpenOptions, E131PriorityPreviewAndSynchronisationReachTheController)
{
    const struct {
        const char* Name;
        uint8_t Priority;
        bool Preview, Sync;
    } cases[] = {{"the defaults", 100, false, false},
                 {"priority 150, preview", 150, true, false},
                 {"synchronised on 7000", 100, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TReceiver receiver;
        ASSERT_TRUE(receiver.Bound);
        TOpenControllerSettings settings = LoopbackSettings(TControllerKind::E131, receiver.Port);
        settings.Priority = c.Priority;
        settings.Preview = c.Preview;
        settings.Sync = c.Sync;
        settings.SyncAddress = c.Sync ? 7000 : 0;
        const auto controller = MakeOpenController(settings);
        LightPointOne(*controller);
        const std::vector<TBytes> packets = receiver.Packets();
        ASSERT_EQ(packets.size(), c.Sync ? 14u : 13u) << "group 1's 13 universes";
        for (size_t i = 0; i < 13; ++i) {
            TE131Data data;
            ASSERT_TRUE(ParseE131Data(packets[i].data(), packets[i].size(), data));
            EXPECT_EQ(data.Universe, i + 1);
            EXPECT_EQ(data.Priority, c.Priority);
            EXPECT_EQ((data.Options & kE131Preview) != 0, c.Preview);
            EXPECT_EQ(data.SyncAddress, c.Sync ? 7000 : 0);
        }
        if (c.Sync) {
            EXPECT_EQ(packets[13], E131SyncPacket(settings.Cid, 0, 7000));
        }
    }
}

TEST(OpenOptions, ArtSyncFollowsEachFrameOnlyWhenChosen)
{
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync);
        TReceiver receiver;
        ASSERT_TRUE(receiver.Bound);
        TOpenControllerSettings settings = LoopbackSettings(TControllerKind::ArtNet, receiver.Port);
        settings.Sync = sync;
        const auto controller = MakeOpenController(settings);
        LightPointOne(*controller);
        const std::vector<TBytes> packets = receiver.Packets();
        ASSERT_EQ(packets.size(), sync ? 14u : 13u);
        TArtDmx dmx;
        ASSERT_TRUE(ParseArtDmx(packets[12].data(), packets[12].size(), dmx));
        EXPECT_EQ(dmx.PortAddress, 12);
        if (sync) {
            EXPECT_EQ(packets[13], ArtSyncPacket());
        }
    }
}

#ifdef Q_OS_LINUX // where the loopback interface carries multicast
TEST(OpenOptions, MulticastSendsEachUniverseToItsGroupFromTheChosenInterfaceOnly)
{
    // Universe 1 and universe 2, each joined on the loopback interface at the same port.
    TReceiver first(E131MulticastGroup(1));
    ASSERT_TRUE(first.Bound);
    TReceiver second(E131MulticastGroup(2), first.Port);
    ASSERT_TRUE(second.Bound);
    TReceiver unicast;
    TOpenControllerSettings settings = LoopbackSettings(TControllerKind::E131, first.Port);
    settings.Host = "";
    settings.Multicast = true;
    settings.MulticastTtl = 0;
    settings.InterfaceAddress = "127.0.0.1";
    const auto controller = MakeOpenController(settings);
    LightPointOne(*controller);
    const auto universesOf = [](const std::vector<TBytes>& packets) {
        std::vector<int> universes;
        for (const TBytes& p : packets) {
            TE131Data data;
            if (ParseE131Data(p.data(), p.size(), data))
                universes.push_back(data.Universe);
        }
        return universes;
    };
    EXPECT_EQ(universesOf(first.Packets()), std::vector<int>{1});
    EXPECT_EQ(universesOf(second.Packets()), std::vector<int>{2});
    EXPECT_EQ(controller->Close(), kLinkOk);

    // Unicast stays the default, to the named address only.
    TOpenControllerSettings named = LoopbackSettings(TControllerKind::E131, unicast.Port);
    named.InterfaceAddress = "127.0.0.1";
    const auto other = MakeOpenController(named);
    LightPointOne(*other);
    EXPECT_EQ(unicast.Packets().size(), 13u);
}
#endif

TEST(OpenOptions, AnInterfaceThatCannotBeUsedOpensNothing)
{
    // An address the machine does not have, and the marker of an interface that is gone.
    for (const char* address : {"192.0.2.1", "none"}) {
        SCOPED_TRACE(address);
        TOpenControllerSettings settings = LoopbackSettings(TControllerKind::Ddp, 9);
        settings.InterfaceAddress = address;
        TLinkWorker worker(MakeOpenController(settings));
        TLinkRequest open;
        open.Kind = QStringLiteral("open");
        open.NeedsOpenLink = false;
        open.Calls = {TLinkCall::MakeOpen()};
        worker.Post(std::move(open));
        ASSERT_TRUE(worker.WaitIdle(5000));
        EXPECT_EQ(worker.State(), TLinkState::PortUnavailable);
    }
}
