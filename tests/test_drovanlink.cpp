// The controller library against the virtual controller card, over UDP on loopback and over a
// pseudo-terminal.
#include "drovanlink/DrovanLink.h"
#include "drovanlink/DrovanProtocol.h"
#include "link/DV_Dll.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr int32_t kLink = 143;
constexpr uint32_t kWhite = 0xFFFFFF;

// The six calls have the types the program binds them with.
static_assert(std::is_same_v<decltype(&DV_ComInitial), TDV_ComInitial>);
static_assert(std::is_same_v<decltype(&DV_NetInitial), TDV_NetInitial>);
static_assert(std::is_same_v<decltype(&DV_ClrScr), TDV_ClrScr>);
static_assert(std::is_same_v<decltype(&DV_SetPixel), TDV_SetPixel>);
static_assert(std::is_same_v<decltype(&DV_Reset), TDV_Reset>);
static_assert(std::is_same_v<decltype(&DV_Close), TDV_Close>);

// A UDP socket on loopback, closed at the end of the test.
struct TSocket {
    int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t Port = 0;

    TSocket()
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        bind(Fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        getsockname(Fd, reinterpret_cast<sockaddr*>(&local), &length);
        Port = ntohs(local.sin_port);
    }
    ~TSocket() { close(Fd); }

    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(Fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // One datagram within waitMs, with the sender's port; false when none came.
    bool Receive(std::vector<uint8_t>& bytes, uint16_t& fromPort, int waitMs) const
    {
        pollfd p{Fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1)
            return false;
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return false;
        bytes.assign(buffer, buffer + n);
        fromPort = ntohs(from.sin_port);
        return true;
    }
};

int32_t NetInit(uint16_t port, const char* access = "WIRINGLINK", int32_t link = kLink,
                int32_t netDelay = 300)
{
    return DV_NetInitial(link, access, "127.0.0.1", netDelay, 2, port, 0);
}

std::vector<uint8_t> ClrScrFrame(int32_t link)
{
    drovan::Frame frame;
    frame.Command = drovan::CmdClrScr;
    frame.Sequence = 200;
    frame.Link = link;
    return drovan::EncodeFrame(frame);
}

bool WritePortSetting(int port, const QString& device)
{
    // The library reads $XDG_CONFIG_HOME itself (the test main points it at a temporary folder).
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vexmoor");
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QStringLiteral("/DrovanLink.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QStringLiteral("[General]\nOther=1\n\n[Ports]\nCOM%1 = %2\n")
                   .arg(port)
                   .arg(device)
                   .toUtf8());
    return true;
}

// Lines without the IGNORED ones, whose number depends on how the bytes were cut up.
QStringList WithoutIgnored(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines)
        if (!line.startsWith(QLatin1String("IGNORED ")))
            kept << line;
    return kept;
}

} // namespace

TEST(DrovanLink, NetCommandsReachTheCardAsExactLines)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "0", "--exit-after-close"}));
    // Blanks in the address text do not matter.
    ASSERT_EQ(DV_NetInitial(kLink, "WIRINGLINK", " 127. 0.0 .1 ", 300, 2, card.Port, 0), DV_OK);
    EXPECT_EQ(DV_ClrScr(kLink, 0), DV_OK);
    EXPECT_EQ(DV_SetPixel(kLink, 255, 7, kWhite), DV_OK);
    EXPECT_EQ(DV_SetPixel(kLink, 0, 255, 0x0080FF),
              DV_OK); // Windows colour: blue 00, green 80, red FF
    EXPECT_NE(DV_SetPixel(kLink, 256, 0, kWhite), DV_OK);
    EXPECT_NE(DV_SetPixel(kLink, -1, 0, kWhite), DV_OK);
    EXPECT_NE(DV_SetPixel(kLink, 0, 65535, kWhite), DV_OK);
    EXPECT_EQ(DV_ClrScr(kLink + 1, 0), DV_ERR_NOT_OPEN); // only the open link's number
    EXPECT_EQ(DV_Reset(kLink, 1), DV_OK);
    EXPECT_EQ(DV_Close(kLink), DV_OK);
    EXPECT_EQ(DV_ClrScr(kLink, 0), DV_ERR_NOT_OPEN);

    QStringList lines;
    ASSERT_TRUE(card.WaitForExit(lines));
    EXPECT_EQ(lines, QStringList({"INIT NET 143", "CLRSCR 143", "PIXEL 143 255 7 ffffff",
                                  "PIXEL 143 0 255 ff8000", "REFUSED pixel outside frame",
                                  "REFUSED pixel outside frame", "REFUSED pixel outside frame",
                                  "RESET 143 1", "CLOSE 143"}));
}

TEST(DrovanLink, NetInitialisationProvesAccessTextAndLink)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "0", "--access", "SECRETWORD"}));
    struct Case {
        const char* Access;
        int32_t Link;
        bool Accepted;
        const char* Line;
    };
    const Case cases[] = {
        {"WIRINGLINK", kLink, false, "REFUSED access text"},
        {"SECRETWORX", kLink, false, "REFUSED access text"},
        {"SECRETWORD", kLink + 1, false, "REFUSED link number"},
        {"SECRETWORD", kLink, true, "INIT NET 143"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Access);
        const int32_t result = NetInit(card.Port, c.Access, c.Link);
        EXPECT_EQ(result == DV_OK, c.Accepted) << result;
        EXPECT_EQ(card.NextLine(), QString::fromLatin1(c.Line));
        // After a refusal no link is open, and calls fail at once.
        if (!c.Accepted) {
            EXPECT_EQ(DV_ClrScr(kLink, 0), DV_ERR_NOT_OPEN);
        }
    }
    EXPECT_EQ(DV_ClrScr(kLink, 0), DV_OK);
    EXPECT_EQ(card.NextLine(), QStringLiteral("CLRSCR 143"));
    // A new initialisation replaces the open link; a failed one leaves none.
    EXPECT_NE(NetInit(card.Port, "WRONGTEXTS"), DV_OK);
    EXPECT_EQ(card.NextLine(), QStringLiteral("REFUSED access text"));
    EXPECT_EQ(DV_ClrScr(kLink, 0), DV_ERR_NOT_OPEN);
    EXPECT_TRUE(card.Stop());
}

TEST(DrovanLink, BadArgumentsFailWithoutSending)
{
    EXPECT_EQ(DV_NetInitial(kLink, nullptr, "127.0.0.1", 100, 2, 9, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_NetInitial(kLink, "", "127.0.0.1", 100, 2, 9, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_NetInitial(kLink, "WIRINGLINK", "", 100, 2, 9, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_NetInitial(kLink, "WIRINGLINK", "127.0.0.x", 100, 2, 9, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_NetInitial(kLink, "WIRINGLINK", nullptr, 100, 2, 9, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_NetInitial(kLink, "WIRINGLINK", "127.0.0.1", 100, 2, 0, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_NetInitial(kLink, "WIRINGLINK", "127.0.0.1", 100, 1, 9, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_ComInitial(kLink, 0, 115200, 1, 100, 0, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_ComInitial(kLink, 1, 12345, 1, 100, 0, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_ComInitial(kLink, 1, 115200, 256, 100, 0, 0), DV_ERR_ARGUMENT);
    EXPECT_EQ(DV_Reset(kLink, 1), DV_ERR_NOT_OPEN);
    EXPECT_EQ(DV_Close(kLink), DV_ERR_NOT_OPEN);
}

TEST(DrovanLink, MissingOrSilentCardNeverHangsACall)
{
    int freePort = 0;
    {
        TSocket probe; // a port that nobody listens on once the probe is closed
        freePort = probe.Port;
    }
    EXPECT_EQ(NetInit(uint16_t(freePort), "WIRINGLINK", kLink, 100), DV_ERR_NO_REPLY);
    EXPECT_EQ(DV_ClrScr(kLink, 0), DV_ERR_NOT_OPEN);

    // A card that reads but never answers, and a reply time-out far above the call's limit.
    TSocket silent;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(NetInit(silent.Port, "WIRINGLINK", kLink, 60000), DV_ERR_NO_REPLY);
    EXPECT_LT(clock.elapsed(), 10000);
    std::vector<uint8_t> bytes;
    uint16_t from = 0;
    ASSERT_TRUE(silent.Receive(bytes, from, 0)); // the hello did go out
    drovan::Frame hello;
    ASSERT_EQ(drovan::DecodeDatagram(bytes.data(), bytes.size(), hello), drovan::DecodeError::None);
    EXPECT_EQ(hello.Command, drovan::CmdHello);
    EXPECT_EQ(hello.Link, kLink);
}

TEST(DrovanLink, CardIgnoresForeignPeersAndGarbage)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "0"}));
    TSocket stranger;
    // Before any initialisation, a well-formed command is still refused.
    stranger.SendTo(card.Port, ClrScrFrame(kLink));
    EXPECT_EQ(card.NextLine(), QStringLiteral("IGNORED not initialised"));

    ASSERT_EQ(NetInit(card.Port), DV_OK);
    EXPECT_EQ(card.NextLine(), QStringLiteral("INIT NET 143"));

    std::vector<uint8_t> damaged = ClrScrFrame(kLink);
    damaged.back() ^= 0x55;
    drovan::Frame unknown;
    unknown.Command = 0x7E;
    unknown.Link = kLink;
    const std::vector<std::pair<std::vector<uint8_t>, QString>> cases = {
        {ClrScrFrame(kLink), "IGNORED foreign peer"},
        {{'h', 'e', 'l', 'l', 'o'}, "IGNORED short frame"},
        {std::vector<uint8_t>(40, 0xA5), "IGNORED bad length"},
        {std::vector<uint8_t>(40, 0x00), "IGNORED bad start byte"},
        {damaged, "IGNORED bad checksum"},
        {drovan::EncodeFrame(unknown), "IGNORED unknown command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second.toStdString());
        stranger.SendTo(card.Port, c.first);
        EXPECT_EQ(card.NextLine(), c.second);
    }
    // The link still works, and the stranger got no answer to anything.
    EXPECT_EQ(DV_SetPixel(kLink, 3, 4, kWhite), DV_OK);
    EXPECT_EQ(card.NextLine(), QStringLiteral("PIXEL 143 3 4 ffffff"));
    std::vector<uint8_t> bytes;
    uint16_t from = 0;
    EXPECT_FALSE(stranger.Receive(bytes, from, 0));
    EXPECT_EQ(DV_Close(kLink), DV_OK);
    EXPECT_EQ(card.NextLine(), QStringLiteral("CLOSE 143"));
    EXPECT_TRUE(card.Stop());
}

TEST(DrovanLink, HelloFloodFromOtherPeersDoesNotLockOutTheTool)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "0"}));
    // Strangers on the loopback keep asking for challenges, from several ports, each as soon as
    // the last one came (as fast as the card answers, without drowning its socket), while the
    // tool opens its link again and again.
    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 4; ++i) {
        flooders.emplace_back([&card, &stop] {
            TSocket stranger;
            drovan::Frame hello;
            hello.Command = drovan::CmdHello;
            hello.Link = kLink;
            hello.Payload = {drovan::kHelloNet};
            std::vector<uint8_t> reply;
            uint16_t from = 0;
            for (uint8_t sequence = 0; !stop; ++sequence) {
                hello.Sequence = sequence;
                stranger.SendTo(card.Port, drovan::EncodeFrame(hello));
                stranger.Receive(reply, from, 100);
            }
        });
    }
    int opened = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (NetInit(card.Port) == DV_OK)
            ++opened;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread& flooder : flooders)
        flooder.join();
    EXPECT_EQ(opened, 5);
    for (int i = 0; i < opened; ++i)
        EXPECT_EQ(card.NextLine(), QStringLiteral("INIT NET 143"));
    EXPECT_EQ(DV_SetPixel(kLink, 1, 2, kWhite), DV_OK);
    EXPECT_EQ(card.NextLine(), QStringLiteral("PIXEL 143 1 2 ffffff"));
    EXPECT_TRUE(card.Stop());
}

TEST(DrovanLink, CardTakesItsAccessTextFromAFileOrTheEnvironment)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("access"));
    const QString emptyFile = folder.filePath(QStringLiteral("empty"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("FROMAFILE1\n");
        QFile empty(emptyFile);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    struct Case {
        QStringList Args;
        const char* Environment; // VIRTUAL_CONTROLLER_ACCESS, or null for none
        const char* Accepted;    // the text the card takes
        const char* Refused;
    };
    // The command line comes first, then the file, then the environment.
    const Case cases[] = {
        {{"--access-file", file}, nullptr, "FROMAFILE1", "WIRINGLINK"},
        {{}, "FROMENVIRO", "FROMENVIRO", "WIRINGLINK"},
        {{"--access-file", file}, "FROMENVIRO", "FROMAFILE1", "FROMENVIRO"},
        {{"--access", "FROMARGUME"}, "FROMENVIRO", "FROMARGUME", "FROMENVIRO"},
        {{}, nullptr, "WIRINGLINK", "FROMENVIRO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Accepted);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VIRTUAL_CONTROLLER_ACCESS"));
        if (c.Environment)
            env.insert(QStringLiteral("VIRTUAL_CONTROLLER_ACCESS"),
                       QString::fromLatin1(c.Environment));
        TCardProcess card;
        ASSERT_TRUE(card.Start(QStringList{"--udp", "0"} + c.Args, env));
        EXPECT_NE(NetInit(card.Port, c.Refused), DV_OK);
        EXPECT_EQ(card.NextLine(), QStringLiteral("REFUSED access text"));
        EXPECT_EQ(NetInit(card.Port, c.Accepted), DV_OK);
        EXPECT_EQ(card.NextLine(), QStringLiteral("INIT NET 143"));
        EXPECT_TRUE(card.Stop());
    }
    // A file that is missing or empty is an error, not an empty or default access text.
    for (const QString& bad : {folder.filePath(QStringLiteral("missing")), emptyFile}) {
        QProcess process;
        process.start(QStringLiteral(TESSALINE_BIN_DIR "/virtual-controller"),
                      {"--headless", "--udp", "0", "--access-file", bad});
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2) << bad.toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("access")) << bad.toStdString();
    }
}

TEST(DrovanLink, LibraryTakesRepliesOnlyFromItsCard)
{
    // A fake card: a stranger answers the hello first with its own challenge, then the card.
    TSocket fakeCard;
    TSocket stranger;
    const uint8_t forged[drovan::kChallengeSize] = {0xEE, 0xEE, 0xEE, 0xEE};
    const uint8_t genuine[drovan::kChallengeSize] = {0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> answer;
    std::thread cardThread([&] {
        std::vector<uint8_t> bytes;
        uint16_t libraryPort = 0;
        drovan::Frame hello;
        if (!fakeCard.Receive(bytes, libraryPort, 5000) ||
            drovan::DecodeDatagram(bytes.data(), bytes.size(), hello) != drovan::DecodeError::None)
            return;
        drovan::Frame reply = hello;
        reply.Command = drovan::CmdHello | drovan::kReplyFlag;
        for (const uint8_t* challenge : {forged, genuine}) {
            reply.Payload.assign(1, drovan::StatusOk);
            reply.Payload.insert(reply.Payload.end(), challenge,
                                 challenge + drovan::kChallengeSize);
            (challenge == forged ? stranger : fakeCard)
                .SendTo(libraryPort, drovan::EncodeFrame(reply));
        }
        drovan::Frame frame;
        while (fakeCard.Receive(bytes, libraryPort, 3000)) {
            if (drovan::DecodeDatagram(bytes.data(), bytes.size(), frame) ==
                    drovan::DecodeError::None &&
                frame.Command == drovan::CmdAuth) {
                answer = frame.Payload;
                return;
            }
        }
    });
    EXPECT_NE(NetInit(fakeCard.Port, "WIRINGLINK", kLink, 300), DV_OK); // the auth goes unanswered
    cardThread.join();
    std::array<uint8_t, drovan::kMacSize> expected{};
    ASSERT_TRUE(drovan::AccessMac("WIRINGLINK", genuine, kLink, expected));
    EXPECT_EQ(answer, std::vector<uint8_t>(expected.begin(), expected.end()));
}

// Whatever DrovanLink.conf is, the serial initialisation keeps its time bound: a FIFO is not
// waited on, /dev/zero and an oversized file are not read to their end; each is refused.
TEST(DrovanLink, ASettingsFileThatIsNoPortMapIsRefusedAtOnce)
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vexmoor");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString conf = folder + QStringLiteral("/DrovanLink.conf");
    const QString fifo = folder + QStringLiteral("/ports.fifo");
    QFile::remove(fifo);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray oversized(100 * 1024, '#');
    oversized += "\n[Ports]\nCOM3 = /dev/null\n";

    enum TKind { Fifo, LinkToZero, Oversized };
    for (const TKind kind : {Fifo, LinkToZero, Oversized}) {
        SCOPED_TRACE(int(kind));
        QFile::remove(conf);
        if (kind == Fifo)
            ASSERT_TRUE(QFile::link(fifo, conf));
        else if (kind == LinkToZero)
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), conf));
        else
            ASSERT_TRUE(WriteWholeFile(conf, oversized));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(DV_ComInitial(kLink, 3, 115200, 7, 100, 0, 0), DV_ERR_PORT);
        EXPECT_LT(clock.elapsed(), 2000) << "the library's bound for every call";
    }
    QFile::remove(conf);
    QFile::remove(fifo);
}

TEST(DrovanLink, SerialLinkOverAPseudoTerminal)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--serial", "--card-address", "7", "--exit-after-close"}));
    ASSERT_TRUE(WritePortSetting(3, card.SerialPath));

    // A card at another address does not answer.
    EXPECT_EQ(DV_ComInitial(kLink, 3, 115200, 8, 100, 1, 0), DV_ERR_NO_REPLY);
    EXPECT_EQ(card.NextLine(), QStringLiteral("IGNORED card address"));
    // A port the settings do not name is /dev/ttyS<n-1>, and one that does not exist fails.
    EXPECT_EQ(DV_ComInitial(kLink, 200, 115200, 7, 100, 0, 0), DV_ERR_PORT);

    ASSERT_EQ(DV_ComInitial(kLink, 3, 115200, 7, 300, 2, 0), DV_OK);
    // Noise on the line, then a damaged frame, from another writer on the same line.
    {
        const int line = open(card.SerialPath.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
        ASSERT_GE(line, 0);
        std::vector<uint8_t> noise = {'n', 'o', 'i', 's', 'e', drovan::kStartByte, 0x00};
        std::vector<uint8_t> damaged = ClrScrFrame(kLink);
        damaged[1] = 7;
        damaged.back() ^= 0x01;
        noise.insert(noise.end(), damaged.begin(), damaged.end());
        ASSERT_EQ(write(line, noise.data(), noise.size()), ssize_t(noise.size()));
        close(line);
    }
    EXPECT_EQ(DV_ClrScr(kLink, 0), DV_OK);
    EXPECT_EQ(DV_SetPixel(kLink, 10, 20, kWhite), DV_OK);
    EXPECT_EQ(DV_Reset(kLink, 1), DV_OK);
    EXPECT_EQ(DV_Close(kLink), DV_OK);

    QStringList lines;
    ASSERT_TRUE(card.WaitForExit(lines));
    EXPECT_TRUE(lines.contains(QStringLiteral("IGNORED bad checksum")))
        << lines.join('|').toStdString();
    EXPECT_EQ(WithoutIgnored(lines),
              QStringList({"INIT COM 143", "CLRSCR 143", "PIXEL 143 10 20 ffffff", "RESET 143 1",
                           "CLOSE 143"}));
}

TEST(DrovanLink, ProgramBindsAllSixCallsFromItsFolder)
{
    TDV_Dll dll;
    ASSERT_TRUE(BindDrovanLink(dll, QStringLiteral(TESSALINE_BIN_DIR)));
    EXPECT_TRUE(dll.Complete());
    EXPECT_EQ(dll.DV_ClrScr(kLink, 0), DV_ERR_NOT_OPEN); // the same library, with no link open
}
