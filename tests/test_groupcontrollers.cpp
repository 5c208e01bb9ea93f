// Groups on controllers of their own: each group's points and frames reach only its controller,
// the choice builds one controller per address, and two practice cards each light their group.
#include "TestSupport.h"
#include "link/GroupControllers.h"
#include "link/LinkState.h"
#include "link/LinkWorker.h"
#include "settings/ControllerSettings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Writes every call it gets into a shared log, prefixed with its name; fails the calls named
// in Fails.
class TRecordingController final : public TLinkController {
public:
    TRecordingController(std::string name, std::vector<std::string>& log, std::string fails = {})
        : FName(std::move(name)), FLog(log), FFails(std::move(fails))
    {
    }
    int32_t Open(const TLinkCall&) override { return Note("open"); }
    int32_t Clear() override { return Note("clear"); }
    int32_t SetPoints(const TPointColour* points, size_t count) override
    {
        std::string text = "set";
        for (size_t i = 0; i < count; ++i)
            text +=
                " " + std::to_string(points[i].Group + 1) + "." + std::to_string(points[i].Point);
        return Note(text);
    }
    int32_t Show() override { return Note("show"); }
    int32_t Reset(int32_t) override { return Note("reset"); }
    int32_t Close() override { return Note("close"); }
    int32_t KeepAlive() override { return Note("alive"); }
    int32_t Release() override { return Note("release"); }

private:
    int32_t Note(const std::string& call)
    {
        FLog.push_back(FName + " " + call);
        return call == FFails ? kLinkNoReply : kLinkOk;
    }
    std::string FName;
    std::vector<std::string>& FLog;
    std::string FFails;
};

TPointColour Point(int group, int point)
{
    TPointColour p;
    p.Group = group;
    p.Point = point;
    return p;
}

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

// Every line that matches pattern until none comes for waitMs.
QStringList LinesUntilQuiet(TCardProcess& card, const QString& pattern, int waitMs = 700)
{
    QStringList found;
    const QRegularExpression re(pattern);
    for (QString line; !(line = card.NextLine(waitMs)).isEmpty();)
        if (re.match(line).hasMatch())
            found << line.section(QLatin1Char(' '), 0, 2);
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

TEST(GroupControllers, EachGroupsPointsReachOnlyItsControllerInTheOrderGiven)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TLinkController>> controllers;
    controllers.push_back(std::make_unique<TRecordingController>("A", log));
    controllers.push_back(std::make_unique<TRecordingController>("B", log));
    std::array<int, kMappedGroups> of{};
    of[1] = 1;
    of[2] = 1;
    of[3] = 7; // no such controller: the shared one
    const auto both = MakeGroupControllers(std::move(controllers), of);

    const TPointColour points[] = {Point(0, 1),  Point(1, 5), Point(2, 6), Point(0, 2),
                                   Point(-1, 9), Point(3, 4), Point(1, 7)};
    EXPECT_EQ(both->Open(TLinkCall::MakeOpen()), kLinkOk);
    EXPECT_EQ(both->Clear(), kLinkOk);
    EXPECT_EQ(both->SetPoints(points, std::size(points)), kLinkOk);
    EXPECT_EQ(both->Show(), kLinkOk);
    EXPECT_EQ(both->Release(), kLinkOk);
    const std::vector<std::string> expected = {
        "A open",    "B open",        "A clear",           "B clear",
        "A set 1.1", "B set 2.5 3.6", "A set 1.2 0.9 4.4", "B set 2.7",
        "A show",    "B show",        "A release",         "B release"};
    EXPECT_EQ(log, expected);
}

TEST(GroupControllers, AControllerThatFailsIsReportedAndTheOthersAreStillCalled)
{
    const struct {
        const char* FailsA;
        const char* FailsB;
        int32_t Result;
    } cases[] = {{"", "", kLinkOk}, {"", "close", kLinkNoReply}, {"close", "", kLinkNoReply}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.FailsA) + "/" + c.FailsB);
        std::vector<std::string> log;
        std::vector<std::unique_ptr<TLinkController>> controllers;
        controllers.push_back(std::make_unique<TRecordingController>("A", log, c.FailsA));
        controllers.push_back(std::make_unique<TRecordingController>("B", log, c.FailsB));
        const auto both = MakeGroupControllers(std::move(controllers), {});
        EXPECT_EQ(both->Close(), c.Result);
        EXPECT_EQ(log, (std::vector<std::string>{"A close", "B close"}));
    }
    // A point run that fails stops the frame there.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TLinkController>> controllers;
    controllers.push_back(std::make_unique<TRecordingController>("A", log, "set 1.1"));
    controllers.push_back(std::make_unique<TRecordingController>("B", log));
    std::array<int, kMappedGroups> of{};
    of[1] = 1;
    const auto both = MakeGroupControllers(std::move(controllers), of);
    const TPointColour points[] = {Point(0, 1), Point(1, 2)};
    EXPECT_EQ(both->SetPoints(points, 2), kLinkNoReply);
    EXPECT_EQ(log, (std::vector<std::string>{"A set 1.1"}));
}

TEST(GroupControllers, TwoPracticeCardsEachLightOnlyTheirGroupAndBothStreamsEnd)
{
    TCardProcess shared, own;
    ASSERT_TRUE(shared.Start({"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:0", "--random-screen",
                              "11", "--outputs", "3"}));
    ASSERT_TRUE(own.Start({"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:0", "--random-screen", "11",
                           "--outputs", "3"}));
    const uint16_t sharedPort = StreamPort(shared, QStringLiteral("E131"));
    const uint16_t ownPort = StreamPort(own, QStringLiteral("E131"));
    ASSERT_NE(sharedPort, 0);
    ASSERT_NE(ownPort, 0);

    TControllerChoice choice;
    choice.Kind = TControllerKind::E131;
    choice.Host = QStringLiteral("127.0.0.1");
    choice.Port = sharedPort;
    choice.Cid = QByteArray(16, '\x5a');
    choice.Own[1] = {true, TControllerKind::E131, QStringLiteral("127.0.0.1"), ownPort};
    ASSERT_TRUE(CheckControllerChoice(choice).isEmpty());

    TLinkWorker worker(MakeChoiceController(choice, nullptr));
    worker.Post(Request({TLinkCall::MakeOpen()}, false));
    worker.Post(Request({TLinkCall::MakeClrScr(), TLinkCall::MakePoint(3, 0, 0, 0xFFFFFF),
                         TLinkCall::MakePoint(4, 1, 0, 0xFFFFFF),
                         TLinkCall::MakePoint(5, 2, 0, 0xFFFFFF)}));
    ASSERT_TRUE(worker.WaitIdle(5000));
    EXPECT_EQ(worker.State(), TLinkState::Connected);
    EXPECT_EQ(LinesUntilQuiet(shared, QStringLiteral("^LIT ")),
              QStringList({"LIT 1 3", "LIT 3 5"}));
    EXPECT_EQ(LinesUntilQuiet(own, QStringLiteral("^LIT ")), QStringList({"LIT 2 4"}));

    worker.Post(Request({TLinkCall::MakeRelease(), TLinkCall::MakeClose()}));
    ASSERT_TRUE(worker.WaitIdle(5000));
    // Each card's stream ends on the universes it was sent: groups 1 and 3 on one, 2 on the other.
    const QStringList sharedEnds = LinesUntilQuiet(shared, QStringLiteral("^TERMINATED "));
    const QStringList ownEnds = LinesUntilQuiet(own, QStringLiteral("^TERMINATED "));
    EXPECT_EQ(sharedEnds.size(), 3 * 26);
    EXPECT_EQ(sharedEnds.count(QStringLiteral("TERMINATED 1")), 3);
    EXPECT_EQ(sharedEnds.count(QStringLiteral("TERMINATED 27")), 3);
    EXPECT_EQ(sharedEnds.count(QStringLiteral("TERMINATED 14")), 0);
    EXPECT_EQ(ownEnds.size(), 3 * 13);
    EXPECT_EQ(ownEnds.count(QStringLiteral("TERMINATED 14")), 3);
}

TEST(GroupControllers, EachGroupOfTheChoiceGetsItsControllersSettingsAndTitle)
{
    std::vector<std::string> log;
    TControllerChoice choice;
    choice.Kind = TControllerKind::E131;
    choice.Host = QStringLiteral("127.0.0.1");
    choice.Port = 9;
    choice.Own[1] = {true, TControllerKind::E131, QStringLiteral("127.0.0.1"), 9};
    EXPECT_EQ(GroupControllerTitle(choice, 1), QStringLiteral("E1.31 127.0.0.1:9"));
    choice.Own[2] = {true, TControllerKind::Ddp, QStringLiteral("10.0.0.8"), 0};
    EXPECT_EQ(GroupControllerTitle(choice, 2), QStringLiteral("DDP 10.0.0.8"));
    EXPECT_EQ(GroupControllerTitle(choice, 3), QStringLiteral("E1.31 127.0.0.1:9"));
    EXPECT_EQ(choice.KindOf(2), TControllerKind::Ddp);
    EXPECT_EQ(choice.KindOf(3), TControllerKind::E131);
    const TOpenControllerSettings own = GroupSettingsOf(choice, 2);
    EXPECT_EQ(own.Kind, TControllerKind::Ddp);
    EXPECT_EQ(own.Host, "10.0.0.8");
    EXPECT_EQ(own.Port, 0);
    EXPECT_EQ(GroupSettingsOf(choice, 4).Host, "127.0.0.1");

    // The card shares with the groups that have none of their own.
    TControllerChoice card;
    card.Own[5] = {true, TControllerKind::E131, QStringLiteral("127.0.0.1"), 9};
    const auto controller =
        MakeChoiceController(card, std::make_unique<TRecordingController>("card", log));
    const TPointColour points[] = {Point(0, 1), Point(4, 2), Point(5, 3)};
    EXPECT_EQ(controller->SetPoints(points, 3), kLinkNotOpen)
        << "group 6's controller was not opened";
    EXPECT_EQ(log, (std::vector<std::string>{"card set 1.1 5.2"}));
}
