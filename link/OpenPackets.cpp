#include "link/OpenPackets.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t kAcnIdentifier[12] = {0x41, 0x53, 0x43, 0x2d, 0x45, 0x31,
                                    0x2e, 0x31, 0x37, 0x00, 0x00, 0x00};
const uint8_t kArtNetId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr uint32_t kVectorRootData = 0x00000004;
constexpr uint32_t kVectorRootExtended = 0x00000008;
constexpr uint32_t kVectorFramingData = 0x00000002;
constexpr uint32_t kVectorFramingSync = 0x00000001;
constexpr uint16_t kOpPoll = 0x2000;
constexpr uint16_t kOpPollReply = 0x2100;
constexpr uint16_t kOpDmx = 0x5000;
constexpr uint16_t kOpSync = 0x5200;
constexpr uint16_t kArtNetVersion = 14;
constexpr size_t kArtPollReplySize = 239;

void Put16(TBytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void Put32(TBytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

uint16_t Get16(const uint8_t* b)
{
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t Get32(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// A PDU's flags (0x7) and length from its first byte to the end of the packet.
void PutFlagsLength(TBytes& b, size_t at)
{
    Put16(b, at, uint16_t(0x7000 | ((b.size() - at) & 0x0FFF)));
}

bool FlagsLengthFits(const uint8_t* bytes, size_t size, size_t at)
{
    const uint16_t v = Get16(bytes + at);
    return (v & 0xF000) == 0x7000 && size_t(v & 0x0FFF) == size - at;
}

void PutRoot(TBytes& b, uint32_t vector, const std::array<uint8_t, 16>& cid)
{
    Put16(b, 0, 0x0010);
    Put16(b, 2, 0x0000);
    std::memcpy(b.data() + 4, kAcnIdentifier, 12);
    PutFlagsLength(b, 16);
    Put32(b, 18, vector);
    std::copy(cid.begin(), cid.end(), b.begin() + 22);
}

void PutText(TBytes& b, size_t at, const std::string& text, size_t field)
{
    const size_t n = std::min(text.size(), field - 1);
    std::memcpy(b.data() + at, text.data(), n);
}

std::string GetText(const uint8_t* b, size_t field)
{
    size_t n = 0;
    while (n < field && b[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(b), n);
}

bool IsArtNet(const uint8_t* bytes, size_t size, uint16_t opcode, size_t minSize)
{
    return size >= minSize && std::memcmp(bytes, kArtNetId, 8) == 0 &&
           uint16_t(bytes[8] | bytes[9] << 8) == opcode;
}

TBytes ArtHeader(uint16_t opcode, size_t size)
{
    TBytes b(size, 0);
    std::memcpy(b.data(), kArtNetId, 8);
    b[8] = uint8_t(opcode);
    b[9] = uint8_t(opcode >> 8);
    return b;
}

} // namespace

TBytes E131DataPacket(const TE131Data& data)
{
    const size_t slots = std::min<size_t>(data.Slots.size(), 512);
    TBytes b(126 + slots, 0);
    PutRoot(b, kVectorRootData, data.Cid);
    PutFlagsLength(b, 38);
    Put32(b, 40, kVectorFramingData);
    PutText(b, 44, data.SourceName, 64);
    b[108] = data.Priority;
    Put16(b, 109, data.SyncAddress);
    b[111] = data.Sequence;
    b[112] = data.Options;
    Put16(b, 113, data.Universe);
    PutFlagsLength(b, 115);
    b[117] = 0x02; // set property
    b[118] = 0xa1; // address and data type
    Put16(b, 119, 0x0000);
    Put16(b, 121, 0x0001);
    Put16(b, 123, uint16_t(1 + slots));
    b[125] = data.StartCode;
    std::copy(data.Slots.begin(), data.Slots.begin() + long(slots), b.begin() + 126);
    return b;
}

TBytes E131SyncPacket(const std::array<uint8_t, 16>& cid, uint8_t sequence, uint16_t syncAddress)
{
    TBytes b(49, 0);
    PutRoot(b, kVectorRootExtended, cid);
    PutFlagsLength(b, 38);
    Put32(b, 40, kVectorFramingSync);
    b[44] = sequence;
    Put16(b, 45, syncAddress);
    return b;
}

bool ParseE131Data(const uint8_t* bytes, size_t size, TE131Data& data)
{
    if (size < 126 || size > 126 + 512 || Get16(bytes) != 0x0010 || Get16(bytes + 2) != 0 ||
        std::memcmp(bytes + 4, kAcnIdentifier, 12) != 0 || !FlagsLengthFits(bytes, size, 16) ||
        Get32(bytes + 18) != kVectorRootData || !FlagsLengthFits(bytes, size, 38) ||
        Get32(bytes + 40) != kVectorFramingData || !FlagsLengthFits(bytes, size, 115) ||
        bytes[117] != 0x02 || bytes[118] != 0xa1 || Get16(bytes + 119) != 0 ||
        Get16(bytes + 121) != 1 || Get16(bytes + 123) != size - 125)
        return false;
    std::copy(bytes + 22, bytes + 38, data.Cid.begin());
    data.SourceName = GetText(bytes + 44, 64);
    data.Priority = bytes[108];
    data.SyncAddress = Get16(bytes + 109);
    data.Sequence = bytes[111];
    data.Options = bytes[112];
    data.Universe = Get16(bytes + 113);
    data.StartCode = bytes[125];
    data.Slots.assign(bytes + 126, bytes + size);
    return true;
}

uint32_t E131MulticastGroup(uint16_t universe)
{
    return 0xEFFF0000u | universe;
}

TBytes ArtDmxPacket(const TArtDmx& dmx)
{
    size_t length = std::min<size_t>(dmx.Data.size(), 512);
    length = std::max<size_t>(length + (length & 1), 2);
    TBytes b = ArtHeader(kOpDmx, 18 + length);
    Put16(b, 10, kArtNetVersion);
    b[12] = dmx.Sequence;
    b[13] = dmx.Physical;
    b[14] = uint8_t(dmx.PortAddress);             // SubUni
    b[15] = uint8_t(dmx.PortAddress >> 8 & 0x7F); // Net
    Put16(b, 16, uint16_t(length));
    std::copy(dmx.Data.begin(), dmx.Data.begin() + long(std::min(length, dmx.Data.size())),
              b.begin() + 18);
    return b;
}

bool ParseArtDmx(const uint8_t* bytes, size_t size, TArtDmx& dmx)
{
    if (!IsArtNet(bytes, size, kOpDmx, 20) || Get16(bytes + 10) < kArtNetVersion)
        return false;
    const size_t length = Get16(bytes + 16);
    if (length < 2 || length > 512 || (length & 1) || 18 + length > size)
        return false;
    dmx.Sequence = bytes[12];
    dmx.Physical = bytes[13];
    dmx.PortAddress = uint16_t((bytes[15] & 0x7F) << 8 | bytes[14]);
    dmx.Data.assign(bytes + 18, bytes + 18 + length);
    return true;
}

TBytes ArtSyncPacket()
{
    TBytes b = ArtHeader(kOpSync, 14);
    Put16(b, 10, kArtNetVersion);
    return b;
}

TBytes ArtPollPacket()
{
    TBytes b = ArtHeader(kOpPoll, 22);
    Put16(b, 10, kArtNetVersion);
    b[12] = 0x00;         // flags: reply when polled only
    b[13] = 0x10;         // lowest diagnostics priority
    Put16(b, 14, 0x7FFF); // targeted range: every Port-Address
    Put16(b, 16, 0x0000);
    return b;
}

bool IsArtPoll(const uint8_t* bytes, size_t size)
{
    return IsArtNet(bytes, size, kOpPoll, 14);
}

TBytes ArtPollReplyPacket(const TArtPollReply& reply)
{
    TBytes b = ArtHeader(kOpPollReply, kArtPollReplySize);
    Put32(b, 10, reply.Address);
    b[14] = uint8_t(reply.Port);
    b[15] = uint8_t(reply.Port >> 8);
    const size_t ports = std::min<size_t>(reply.OutputPorts.size(), 4);
    const uint16_t first = ports ? reply.OutputPorts[0] : 0;
    b[18] = uint8_t(first >> 8 & 0x7F); // NetSwitch
    b[19] = uint8_t(first >> 4 & 0x0F); // SubSwitch
    PutText(b, 26, reply.ShortName, 18);
    PutText(b, 44, reply.LongName, 64);
    b[173] = uint8_t(ports);
    for (size_t i = 0; i < ports; ++i) {
        b[174 + i] = 0x80;                                 // output, DMX512
        b[182 + i] = 0x80;                                 // data being sent
        b[190 + i] = uint8_t(reply.OutputPorts[i] & 0x0F); // SwOut
    }
    b[200] = 0x00; // a node
    Put32(b, 207, reply.Address);
    b[211] = 1;    // bind index
    b[212] = 0x08; // Art-Net 4 Port-Addresses (15 bits)
    return b;
}

bool ParseArtPollReply(const uint8_t* bytes, size_t size, TArtPollReply& reply)
{
    if (!IsArtNet(bytes, size, kOpPollReply, 207))
        return false;
    reply.Address = Get32(bytes + 10);
    reply.Port = uint16_t(bytes[14] | bytes[15] << 8);
    reply.ShortName = GetText(bytes + 26, 18);
    reply.LongName = GetText(bytes + 44, 64);
    const size_t ports = std::min<size_t>(bytes[173], 4);
    reply.OutputPorts.clear();
    for (size_t i = 0; i < ports; ++i)
        reply.OutputPorts.push_back(
            uint16_t((bytes[18] & 0x7F) << 8 | (bytes[19] & 0x0F) << 4 | (bytes[190 + i] & 0x0F)));
    return true;
}

TBytes DdpPacket(const TDdpPacket& packet)
{
    const size_t length = std::min<size_t>(packet.Data.size(), 1440);
    TBytes b(10 + length, 0);
    b[0] = uint8_t(0x40 | (packet.Push ? 0x01 : 0x00)); // version 1
    b[1] = uint8_t(packet.Sequence & 0x0F);
    b[2] = packet.DataType;
    b[3] = packet.Destination;
    Put32(b, 4, packet.Offset);
    Put16(b, 8, uint16_t(length));
    std::copy(packet.Data.begin(), packet.Data.begin() + long(length), b.begin() + 10);
    return b;
}

bool ParseDdp(const uint8_t* bytes, size_t size, TDdpPacket& packet)
{
    if (size < 10 || (bytes[0] & 0xC0) != 0x40 || (bytes[0] & 0x10)) // version 1, no timecode
        return false;
    const size_t length = Get16(bytes + 8);
    if (10 + length > size)
        return false;
    packet.Push = bytes[0] & 0x01;
    packet.Sequence = bytes[1] & 0x0F;
    packet.DataType = bytes[2];
    packet.Destination = bytes[3];
    packet.Offset = Get32(bytes + 4);
    packet.Data.assign(bytes + 10, bytes + 10 + length);
    return true;
}
