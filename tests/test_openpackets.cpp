// The open protocols' packets byte for byte: E1.31 against the standard's own example packets,
// Art-Net 4 and DDP against their published layouts, and each read back.
#include "link/OpenPackets.h"

#include <gtest/gtest.h>

namespace {

const std::array<uint8_t, 16> kExampleCid = {0xef, 0x07, 0xc8, 0xdd, 0x00, 0x64, 0x44, 0x01,
                                             0xa3, 0xa2, 0x45, 0x9e, 0xf8, 0xe6, 0x14, 0x3e};

// The header of the E1.31-2018 example data packet (universe 1, "Source_A", priority 100,
// synchronisation address 7962, sequence 154), up to and including the START code.
TBytes ExampleDataHeader()
{
    TBytes b = {0x00, 0x10, 0x00, 0x00, 0x41, 0x53, 0x43, 0x2d, 0x45, 0x31, 0x2e,
                0x31, 0x37, 0x00, 0x00, 0x00, 0x72, 0x6e, 0x00, 0x00, 0x00, 0x04};
    b.insert(b.end(), kExampleCid.begin(), kExampleCid.end());
    const TBytes framing = {0x72, 0x58, 0x00, 0x00, 0x00, 0x02};
    b.insert(b.end(), framing.begin(), framing.end());
    const std::string name = "Source_A";
    b.insert(b.end(), name.begin(), name.end());
    b.resize(b.size() + 64 - name.size(), 0);
    const TBytes rest = {100,  0x1F, 0x1A, 154,  0x00, 0x00, 0x01, 0x72, 0x0b,
                         0x02, 0xa1, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

TE131Data ExampleData()
{
    TE131Data data;
    data.Cid = kExampleCid;
    data.SourceName = "Source_A";
    data.Priority = 100;
    data.SyncAddress = 7962;
    data.Sequence = 154;
    data.Universe = 1;
    data.Slots.assign(512, 0);
    return data;
}

} // namespace

TEST(OpenPackets, E131DataPacketIsTheStandardsExample)
{
    TBytes expected = ExampleDataHeader();
    ASSERT_EQ(expected.size(), 126u);
    expected.resize(638, 0);
    EXPECT_EQ(E131DataPacket(ExampleData()), expected);

    TE131Data back;
    ASSERT_TRUE(ParseE131Data(expected.data(), expected.size(), back));
    EXPECT_EQ(back.Cid, kExampleCid);
    EXPECT_EQ(back.SourceName, "Source_A");
    EXPECT_EQ(back.SyncAddress, 7962);
    EXPECT_EQ(back.Sequence, 154);
    EXPECT_EQ(back.Universe, 1);
    EXPECT_EQ(back.Slots.size(), 512u);
}

TEST(OpenPackets, E131SyncPacketIsTheStandardsExample)
{
    TBytes expected = {0x00, 0x10, 0x00, 0x00, 0x41, 0x53, 0x43, 0x2d, 0x45, 0x31, 0x2e,
                       0x31, 0x37, 0x00, 0x00, 0x00, 0x70, 0x21, 0x00, 0x00, 0x00, 0x08};
    expected.insert(expected.end(), kExampleCid.begin(), kExampleCid.end());
    const TBytes framing = {0x70, 0x0b, 0x00, 0x00, 0x00, 0x01, 0x70, 0x1F, 0x1A, 0x00, 0x00};
    expected.insert(expected.end(), framing.begin(), framing.end());
    EXPECT_EQ(E131SyncPacket(kExampleCid, 0x70, 7962), expected);
}

TEST(OpenPackets, E131LengthsOptionsAndShortUniverses)
{
    struct {
        size_t Channels;
        uint8_t Options;
    } cases[] = {{0, 0}, {3, kE131Terminated}, {510, kE131Preview}, {512, kE131ForceSync}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Channels);
        TE131Data data = ExampleData();
        data.Slots.assign(c.Channels, 0x5a);
        data.Options = c.Options;
        data.SourceName = std::string(80, 'x'); // kept to 63 bytes and a terminating zero
        const TBytes b = E131DataPacket(data);
        ASSERT_EQ(b.size(), 126 + c.Channels);
        EXPECT_EQ((b[16] << 8 | b[17]), int(0x7000 | (b.size() - 16)));
        EXPECT_EQ((b[38] << 8 | b[39]), int(0x7000 | (b.size() - 38)));
        EXPECT_EQ((b[115] << 8 | b[116]), int(0x7000 | (b.size() - 115)));
        EXPECT_EQ((b[123] << 8 | b[124]), int(1 + c.Channels));
        EXPECT_EQ(b[112], c.Options);
        EXPECT_EQ(b[44 + 62], 'x');
        EXPECT_EQ(b[44 + 63], 0);
        TE131Data back;
        ASSERT_TRUE(ParseE131Data(b.data(), b.size(), back));
        EXPECT_EQ(back.Slots, data.Slots);
        EXPECT_EQ(back.Options, c.Options);
    }
    EXPECT_EQ(E131MulticastGroup(0x1234), 0xEFFF1234u);
}

TEST(OpenPackets, DamagedE131PacketsAreRefused)
{
    const TBytes good = E131DataPacket(ExampleData());
    struct {
        size_t At;
        uint8_t Value;
    } damage[] = {{1, 0x11},  {4, 0x40},   {17, 0x6d},  {21, 0x08},
                  {43, 0x01}, {117, 0x03}, {118, 0xa2}, {124, 0x00}};
    for (const auto& d : damage) {
        SCOPED_TRACE(d.At);
        TBytes b = good;
        b[d.At] = d.Value;
        TE131Data back;
        EXPECT_FALSE(ParseE131Data(b.data(), b.size(), back));
    }
    TE131Data back;
    EXPECT_FALSE(ParseE131Data(good.data(), good.size() - 1, back));
    EXPECT_FALSE(ParseE131Data(good.data(), 100, back));
}

TEST(OpenPackets, ArtDmxLayout)
{
    TArtDmx dmx;
    dmx.Sequence = 7;
    dmx.Physical = 1;
    dmx.PortAddress = 0x1234 & 0x7FFF; // Net 0x12, Sub-Net 3, Universe 4
    dmx.Data = {1, 2, 3};              // odd: padded to an even length
    const TBytes expected = {'A',  'r', 't', '-',  'N',  'e',  't',  0, 0x00, 0x50, 0x00,
                             0x0e, 7,   1,   0x34, 0x12, 0x00, 0x04, 1, 2,    3,    0};
    EXPECT_EQ(ArtDmxPacket(dmx), expected);
    TArtDmx back;
    ASSERT_TRUE(ParseArtDmx(expected.data(), expected.size(), back));
    EXPECT_EQ(back.PortAddress, 0x1234);
    EXPECT_EQ(back.Data, (TBytes{1, 2, 3, 0}));
    EXPECT_EQ(ArtDmxPacket(TArtDmx()).size(), 20u); // the shortest: two channels

    TBytes odd = expected;
    odd[17] = 0x03;
    EXPECT_FALSE(ParseArtDmx(odd.data(), odd.size(), back));
    TBytes wrongOp = expected;
    wrongOp[9] = 0x51;
    EXPECT_FALSE(ParseArtDmx(wrongOp.data(), wrongOp.size(), back));
}

TEST(OpenPackets, ArtSyncAndArtPollLayouts)
{
    EXPECT_EQ(ArtSyncPacket(),
              (TBytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0x00, 0x0e, 0, 0}));
    const TBytes poll = ArtPollPacket();
    ASSERT_EQ(poll.size(), 22u);
    EXPECT_EQ(TBytes(poll.begin(), poll.begin() + 14),
              (TBytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0x00, 0x0e, 0x00, 0x10}));
    EXPECT_TRUE(IsArtPoll(poll.data(), poll.size()));
    EXPECT_TRUE(IsArtPoll(poll.data(), 14)); // an Art-Net 3 poll
    EXPECT_FALSE(IsArtPoll(poll.data(), 13));
}

TEST(OpenPackets, ArtPollReplyCarriesNameAddressAndPortUniverses)
{
    TArtPollReply reply;
    reply.Address = 0x7F000001;
    reply.ShortName = "practice";
    reply.LongName = std::string(100, 'L');
    reply.OutputPorts = {0x0120, 0x0121, 0x0122};
    const TBytes b = ArtPollReplyPacket(reply);
    ASSERT_EQ(b.size(), 239u);
    EXPECT_EQ((TBytes{b[8], b[9]}), (TBytes{0x00, 0x21}));
    EXPECT_EQ((TBytes{b[10], b[11], b[12], b[13], b[14], b[15]}),
              (TBytes{127, 0, 0, 1, 0x36, 0x19}));
    EXPECT_EQ(b[18], 0x01); // NetSwitch
    EXPECT_EQ(b[19], 0x02); // SubSwitch
    EXPECT_EQ(b[173], 3);   // NumPorts
    EXPECT_EQ((TBytes{b[190], b[191], b[192], b[193]}), (TBytes{0, 1, 2, 0}));
    EXPECT_EQ(b[44 + 63], 0);
    TArtPollReply back;
    ASSERT_TRUE(ParseArtPollReply(b.data(), b.size(), back));
    EXPECT_EQ(back.Address, reply.Address);
    EXPECT_EQ(back.ShortName, "practice");
    EXPECT_EQ(back.LongName, std::string(63, 'L'));
    EXPECT_EQ(back.OutputPorts, reply.OutputPorts);
}

TEST(OpenPackets, DdpHeaderOffsetsAndPush)
{
    TDdpPacket packet;
    packet.Push = true;
    packet.Sequence = 5;
    packet.Offset = 3 * 2048;
    packet.Data = {0xff, 0x00, 0x80};
    const TBytes expected = {0x41, 0x05, 0x0B, 0x01, 0x00, 0x00, 0x18,
                             0x00, 0x00, 0x03, 0xff, 0x00, 0x80};
    EXPECT_EQ(DdpPacket(packet), expected);
    TDdpPacket back;
    ASSERT_TRUE(ParseDdp(expected.data(), expected.size(), back));
    EXPECT_TRUE(back.Push);
    EXPECT_EQ(back.Offset, 6144u);
    EXPECT_EQ(back.Data, packet.Data);

    packet.Push = false;
    packet.Data.assign(2000, 1); // at most 480 pixels a packet
    const TBytes full = DdpPacket(packet);
    EXPECT_EQ(full.size(), 10u + 1440u);
    EXPECT_EQ(full[0], 0x40);
    TBytes truncated = expected;
    truncated.pop_back();
    EXPECT_FALSE(ParseDdp(truncated.data(), truncated.size(), back));
    TBytes version2 = expected;
    version2[0] = 0x81;
    EXPECT_FALSE(ParseDdp(version2.data(), version2.size(), back));
}
