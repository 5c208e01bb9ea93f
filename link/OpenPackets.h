// Packet layouts of the open pixel protocols: E1.31 (sACN, ANSI E1.31-2018), Art-Net 4 and DDP.
// Plain C++, no Qt: built by the tool's senders, read by the practice card's receivers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

constexpr uint16_t kE131Port = 5568;
constexpr uint16_t kArtNetPort = 6454;
constexpr uint16_t kDdpPort = 4048;
constexpr int kDdpPixelsPerPacket = 480; // 1440 bytes of RGB
constexpr int kE131MaxUniverse = 63999;
constexpr int kArtNetMaxPortAddress = 32767;

// E1.31 data packet options.
constexpr uint8_t kE131Preview = 0x80;
constexpr uint8_t kE131Terminated = 0x40;
constexpr uint8_t kE131ForceSync = 0x20;

struct TE131Data {
    std::array<uint8_t, 16> Cid{};
    std::string SourceName; // UTF-8, at most 63 bytes kept
    uint8_t Priority = 100;
    uint16_t SyncAddress = 0;
    uint8_t Sequence = 0;
    uint8_t Options = 0;
    uint16_t Universe = 1;
    uint8_t StartCode = 0;
    TBytes Slots; // 0 to 512 channel values
};
TBytes E131DataPacket(const TE131Data& data);
TBytes E131SyncPacket(const std::array<uint8_t, 16>& cid, uint8_t sequence, uint16_t syncAddress);
// A data packet read back; false for anything else (wrong identifier, vectors, lengths).
bool ParseE131Data(const uint8_t* bytes, size_t size, TE131Data& data);
// The multicast group of a universe (239.255.hi.lo), host order.
uint32_t E131MulticastGroup(uint16_t universe);

// Art-Net 4.
struct TArtDmx {
    uint8_t Sequence = 0;
    uint8_t Physical = 0;
    uint16_t PortAddress = 0; // 15 bits: Net (7), Sub-Net (4), Universe (4)
    TBytes Data;              // 2 to 512 bytes, an even number (padded with 0 when odd)
};
TBytes ArtDmxPacket(const TArtDmx& dmx);
bool ParseArtDmx(const uint8_t* bytes, size_t size, TArtDmx& dmx);
TBytes ArtSyncPacket();
TBytes ArtPollPacket();
bool IsArtPoll(const uint8_t* bytes, size_t size);

struct TArtPollReply {
    uint32_t Address = 0; // IPv4, host order
    uint16_t Port = kArtNetPort;
    std::string ShortName; // at most 17 bytes kept
    std::string LongName;  // at most 63 bytes kept
    // Up to 4 output ports, each its 15-bit Port-Address.
    std::vector<uint16_t> OutputPorts;
};
TBytes ArtPollReplyPacket(const TArtPollReply& reply);
bool ParseArtPollReply(const uint8_t* bytes, size_t size, TArtPollReply& reply);

// DDP: a 10-byte header, then the data at a byte offset of the device's frame.
struct TDdpPacket {
    bool Push = false;       // the last packet of a frame: show it
    uint8_t Sequence = 0;    // 1 to 15, 0: not used
    uint8_t DataType = 0x0B; // RGB, 8 bits a channel
    uint8_t Destination = 1; // the default output device
    uint32_t Offset = 0;
    TBytes Data;
};
TBytes DdpPacket(const TDdpPacket& packet);
bool ParseDdp(const uint8_t* bytes, size_t size, TDdpPacket& packet);
