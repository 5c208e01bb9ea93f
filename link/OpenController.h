// The open pixel protocols as controllers: E1.31 (sACN), Art-Net 4 and DDP over UDP, unicast to
// the address the technician names. The design's groups reach the controller's channels through
// a mapping per group; frames go out at Show, each universe at most once in 22 ms, unchanged
// universes again about once a second, and the streams end with three terminated packets (E1.31)
// on release and close. Plain C++, no Qt.
#pragma once

#include "link/Controller.h"
#include "link/OpenPackets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TControllerKind { Card, E131, ArtNet, Ddp };

constexpr int kMappedGroups = 16;
constexpr int kMappedPoints = 2048;
constexpr int kFrameLimitMs = 22; // per universe

struct TGroupMapping {
    int Universe = 1;          // E1.31 universe (1 to 63999); Art-Net Port-Address + 1
    int Channel = 1;           // first channel, 1 to PerUniverse
    int PerUniverse = 510;     // 510 or 512
    uint32_t DdpOffset = 0;    // DDP byte offset
    std::string Order = "RGB"; // the controller's colour order
};

// The mapping both the tool and the practice card take when none is set: each group one string
// of up to 2048 RGB pixels, 510 channels a universe, group g (0 to 15) from universe 1 + 13 g,
// channel 1; DDP from byte 3 x 2048 x g.
TGroupMapping DefaultGroupMapping(int group);

struct TOpenControllerSettings {
    TControllerKind Kind = TControllerKind::E131;
    std::string Host;  // an IPv4 address or a host name
    uint16_t Port = 0; // 0: the protocol's own port
    std::array<TGroupMapping, kMappedGroups> Groups;
    std::array<uint8_t, 16> Cid{}; // E1.31 source id, kept per install
    std::string SourceName = "Tessaline";
    uint8_t Priority = 100;
    int Brightness = 100; // percent, applied to every colour
    bool Preview = false;
    bool Sync = false;        // E1.31 universe synchronisation / ArtSync after each frame
    uint16_t SyncAddress = 0; // E1.31 synchronisation universe (0: none)
    int KeepAliveMs = 1000;
    // E1.31 only: each universe to its multicast group (239.255.hi.lo) instead of to Host.
    bool Multicast = false;
    int MulticastTtl = 1; // 0 keeps the packets on this machine
    // The IPv4 address of the network interface to send from; empty: the system's choice.
    std::string InterfaceAddress;

    TOpenControllerSettings();
};

uint16_t DefaultPort(TControllerKind kind);

// The pixel, universe and slot of channel k (0 to 2) of point n (1-based) under a mapping: the
// universe (E1.31 numbering) and the slot (0-based) it lands on.
struct TChannelPlace {
    int Universe;
    int Slot;
};
TChannelPlace ChannelPlace(const TGroupMapping& mapping, int point, int k);
// The three channel values of colour (Windows value, red in the low byte) in the mapping's order
// at brightness percent.
std::array<uint8_t, 3> OrderedColour(uint32_t colour, const std::string& order, int brightness);
// True for the orders the tool applies (RGB, RBG, GRB, GBR, BRG, BGR).
bool ValidColourOrder(const std::string& order);

// Counts of what a controller sent, for tests and benchmarks.
struct TOpenControllerStats {
    uint64_t Packets = 0;
    uint64_t Terminated = 0;
};

std::unique_ptr<TLinkController> MakeOpenController(const TOpenControllerSettings& settings,
                                                    TOpenControllerStats* stats = nullptr);

// Art-Net discovery: one ArtPoll sent to address (a node, or the chosen interface's broadcast
// address), the replies gathered for timeoutMs. interfaceAddress, when given, is the IPv4
// address of the interface the poll leaves from and the replies come in on.
std::vector<TArtPollReply> DiscoverArtNetNodes(const std::string& address, uint16_t port,
                                               int timeoutMs,
                                               const std::string& interfaceAddress = {});
