// The open protocols' controllers: the mapping from groups to channels, and each protocol end to
// end through the link worker against the practice card's receivers on the loopback.
#include "TestSupport.h"
#include "link/LinkWorker.h"
#include "link/OpenController.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

TEST(OpenMapping, ChannelsOfPointsAcrossUniverses)
{
    TGroupMapping m512 = DefaultGroupMapping(0);
    m512.PerUniverse = 512;
    TGroupMapping shifted = DefaultGroupMapping(2);
    shifted.Channel = 4;
    struct {
        TGroupMapping Mapping;
        int Point, K;
        int Universe, Slot;
    } cases[] = {
        {DefaultGroupMapping(0), 1, 0, 1, 0},
        {DefaultGroupMapping(0), 170, 2, 1, 509},
        {DefaultGroupMapping(0), 171, 0, 2, 0},
        {DefaultGroupMapping(0), 2048, 2, 13, 23},
        {DefaultGroupMapping(15), 1, 0, 196, 0},
        {m512, 171, 0, 1, 510},
        {m512, 171, 2, 2, 0},
        /* straddles at 512 */ {shifted, 1, 0, 27, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Mapping.Universe << " point " << c.Point << "." << c.K);
        const TChannelPlace place = ChannelPlace(c.Mapping, c.Point, c.K);
        EXPECT_EQ(place.Universe, c.Universe);
        EXPECT_EQ(place.Slot, c.Slot);
    }
    EXPECT_EQ(DefaultGroupMapping(3).DdpOffset, 3u * 2048u * 3u);
}

TEST(OpenMapping, ColourOrderAndBrightness)
{
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000; // Windows values
    using C = std::array<uint8_t, 3>;
    EXPECT_EQ(OrderedColour(red, "RGB", 100), (C{255, 0, 0}));
    EXPECT_EQ(OrderedColour(red, "GRB", 100), (C{0, 255, 0}));
    EXPECT_EQ(OrderedColour(blue, "BRG", 100), (C{255, 0, 0}));
    EXPECT_EQ(OrderedColour(green, "BGR", 100), (C{0, 255, 0}));
    EXPECT_EQ(OrderedColour(0xFFFFFF, "RGB", 50), (C{127, 127, 127}));
    EXPECT_EQ(OrderedColour(red, "XYZ", 100), (C{255, 0, 0})); // an unknown order: RGB
    EXPECT_TRUE(ValidColourOrder("GBR"));
    EXPECT_FALSE(ValidColourOrder("RRG"));
    EXPECT_FALSE(ValidColourOrder("RG"));
}

namespace {

struct TProtocolCase {
    TControllerKind Kind;
    const char* Option;
    const char* PortWord;
};

// The port of the line that starts with word, among the first lines after the start.
uint16_t StreamPort(TCardProcess& card, const QString& word)
{
    for (int i = 0; i < 5; ++i) {
        const QString line = card.NextLine();
        if (line.startsWith(word + QLatin1Char(' ')))
            return uint16_t(line.section(QLatin1Char(' '), 1, 1).toUInt());
        if (line.isEmpty())
            break;
    }
    return 0;
}

// The next lines that match pattern, up to count of them, skipping others.
QStringList Lines(TCardProcess& card, const QString& pattern, int count, int waitMs = 3000)
{
    QStringList found;
    const QRegularExpression re(pattern);
    while (found.size() < count) {
        const QString line = card.NextLine(waitMs);
        if (line.isEmpty())
            break;
        if (re.match(line).hasMatch())
            found << line;
    }
    return found;
}

TLinkRequest Request(std::vector<TLinkCall> calls, bool needsOpen = true)
{
    TLinkRequest request;
    request.Kind = QStringLiteral("test");
    request.NeedsOpenLink = needsOpen;
    request.Calls = std::move(calls);
    return request;
}

} // namespace

TEST(OpenControllers, EachProtocolLightsThePointsOfTheDefaultMappingOnThePracticeCard)
{
    const TProtocolCase cases[] = {{TControllerKind::E131, "--e131", "E131"},
                                   {TControllerKind::ArtNet, "--artnet", "ARTNET"},
                                   {TControllerKind::Ddp, "--ddp", "DDP"}};
    for (const TProtocolCase& c : cases) {
        SCOPED_TRACE(c.Option);
        TCardProcess card;
        ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0", c.Option, "127.0.0.1:0", "--random-screen",
                                "11", "--outputs", "2"}));
        const uint16_t port = StreamPort(card, QLatin1String(c.PortWord));
        ASSERT_NE(port, 0);

        TOpenControllerSettings settings;
        settings.Kind = c.Kind;
        settings.Host = "127.0.0.1";
        settings.Port = port;
        TOpenControllerStats stats;
        TLinkWorker worker(MakeOpenController(settings, &stats));
        worker.Post(Request({TLinkCall::MakeOpen()}, false));
        // Group 2's points 3 and 4: white, then only 4 in red.
        worker.Post(Request({TLinkCall::MakeClrScr(), TLinkCall::MakePoint(3, 1, 0, 0xFFFFFF),
                             TLinkCall::MakePoint(4, 1, 0, 0xFFFFFF)}));
        ASSERT_TRUE(worker.WaitIdle(5000));
        EXPECT_EQ(worker.State(), TLinkState::Connected);
        QStringList lit = Lines(card, QStringLiteral("^LIT "), 2);
        ASSERT_EQ(lit.size(), 2);
        EXPECT_TRUE(lit[0].startsWith(QLatin1String("LIT 2 3 ")) && lit[0].endsWith("ffffff"))
            << lit[0].toStdString();
        EXPECT_TRUE(lit[1].startsWith(QLatin1String("LIT 2 4 ")) && lit[1].endsWith("ffffff"))
            << lit[1].toStdString();

        worker.Post(Request({TLinkCall::MakeClrScr(), TLinkCall::MakePoint(4, 1, 0, 0x0000FF)}));
        lit = Lines(card, QStringLiteral("^LIT "), 2);
        ASSERT_EQ(lit.size(), 2); // only the LEDs that changed
        EXPECT_TRUE(lit[0].startsWith(QLatin1String("LIT 2 3 ")) && lit[0].endsWith("000000"));
        EXPECT_TRUE(lit[1].startsWith(QLatin1String("LIT 2 4 ")) && lit[1].endsWith("ff0000"));

        // All off, then the streams end: E1.31 sends three terminated packets a universe.
        worker.Post(Request({TLinkCall::MakeClrScr(), TLinkCall::MakeRelease()}));
        lit = Lines(card, QStringLiteral("^LIT "), 1);
        ASSERT_EQ(lit.size(), 1);
        EXPECT_TRUE(lit[0].startsWith(QLatin1String("LIT 2 4 ")) && lit[0].endsWith("000000"));
        ASSERT_TRUE(worker.WaitIdle(5000));
        if (c.Kind == TControllerKind::E131) {
            const QStringList ends = Lines(card, QStringLiteral("^TERMINATED "), 3 * 13);
            EXPECT_EQ(ends.size(), 3 * 13);
            EXPECT_EQ(ends.count(QStringLiteral("TERMINATED 14")), 3);
            EXPECT_EQ(stats.Terminated, 3u * 13u);
        }
        worker.Post(Request({TLinkCall::MakeClose()}));
        ASSERT_TRUE(worker.WaitIdle(5000));
        EXPECT_EQ(worker.State(), TLinkState::Closed);
    }
}

TEST(OpenControllers, ArtPollFindsThePracticeCardWithItsNameAndPorts)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0", "--artnet", "127.0.0.1:0"}));
    const uint16_t port = StreamPort(card, QStringLiteral("ARTNET"));
    ASSERT_NE(port, 0);
    const std::vector<TArtPollReply> nodes = DiscoverArtNetNodes("127.0.0.1", port, 500);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].ShortName, "practice card");
    EXPECT_EQ(nodes[0].Address, 0x7F000001u);
    EXPECT_EQ(nodes[0].OutputPorts, (std::vector<uint16_t>{0, 1, 2, 3}));
}

TEST(OpenControllers, AnAddressThatIsNoHostIsRefusedAtOpening)
{
    TOpenControllerSettings settings;
    settings.Host = "no host.invalid";
    TLinkWorker worker(MakeOpenController(settings));
    worker.Post(Request({TLinkCall::MakeOpen()}, false));
    ASSERT_TRUE(worker.WaitIdle(5000));
    EXPECT_EQ(worker.State(), TLinkState::BadSettings);
}

TEST(OpenControllers, AReceiverThatIsGoneIsNoAnswerAndIsNotFloodedUntilItIsBack)
{
    auto card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:0", "--random-screen",
                             "11", "--outputs", "1"}));
    const uint16_t port = StreamPort(*card, QStringLiteral("E131"));
    ASSERT_NE(port, 0);
    TOpenControllerSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = port;
    TOpenControllerStats stats;
    TLinkWorker worker(MakeOpenController(settings, &stats));
    worker.EnableReopen(200, 1000);
    worker.Post(Request({TLinkCall::MakeOpen()}, false));
    ASSERT_TRUE(worker.WaitIdle(5000));
    ASSERT_EQ(worker.State(), TLinkState::Connected);

    ASSERT_TRUE(card->Stop());
    TLinkRequest point =
        Request({TLinkCall::MakeClrScr(), TLinkCall::MakePoint(7, 0, 0, 0xFFFFFF)});
    point.ReplacesWaiting = true;
    worker.Post(point);
    // The refusal of the port tells that nobody receives; the tries that follow are paced.
    QElapsedTimer clock;
    clock.start();
    while (worker.State() != TLinkState::NoAnswer && clock.elapsed() < 3000)
        QThread::msleep(10);
    EXPECT_EQ(worker.State(), TLinkState::NoAnswer);
    const uint64_t before = stats.Packets;
    QThread::msleep(1500);
    EXPECT_LE(stats.Packets - before, 3u * 13u) << "frames sent into the refusal";

    // The receiver back on its port: the point it missed lights.
    card = std::make_unique<TCardProcess>();
    ASSERT_TRUE(card->Start({"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:" + QString::number(port),
                             "--random-screen", "11", "--outputs", "1"}));
    const QStringList lit = Lines(*card, QStringLiteral("^LIT "), 1, 5000);
    ASSERT_EQ(lit.size(), 1);
    EXPECT_TRUE(lit[0].startsWith(QLatin1String("LIT 1 7 "))) << lit[0].toStdString();
    EXPECT_EQ(worker.State(), TLinkState::Connected);
}
