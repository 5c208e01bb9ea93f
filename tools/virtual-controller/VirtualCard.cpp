// The virtual controller card's handling of frames.
#include "VirtualCard.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using namespace drovan;

namespace {

std::vector<uint8_t> Reply(const Frame& request, uint8_t status,
                           const std::vector<uint8_t>& data = {})
{
    Frame reply;
    reply.Address = request.Address;
    reply.Command = uint8_t(request.Command | kReplyFlag);
    reply.Sequence = request.Sequence;
    reply.Link = request.Link;
    reply.Payload.resize(1 + data.size());
    reply.Payload[0] = status;
    std::copy(data.begin(), data.end(), reply.Payload.begin() + 1);
    return EncodeFrame(reply);
}

bool IsCommand(uint8_t command)
{
    switch (command) {
    case CmdHello:
    case CmdAuth:
    case CmdClrScr:
    case CmdPixel:
    case CmdReset:
    case CmdClose:
        return true;
    default:
        return false;
    }
}

} // namespace

TVirtualCard::TVirtualCard(TOptions options)
    : FOptions(std::move(options)), FPixels(size_t(kFrameWidth) * kFrameHeight, 0)
{
}

bool TVirtualCard::TakeFrameChanged()
{
    const bool changed = FFrameChanged;
    FFrameChanged = false;
    return changed;
}

void TVirtualCard::Line(const std::string& text)
{
    if (OnLine)
        OnLine(text);
}

void TVirtualCard::Remember(TSession& session, const Frame& frame,
                            const std::vector<uint8_t>& reply)
{
    session.HasLast = true;
    session.LastCommand = frame.Command;
    session.LastSequence = frame.Sequence;
    session.LastReply = reply;
}

std::vector<uint8_t> TVirtualCard::HandleDatagram(const uint8_t* data, size_t size,
                                                  const TCardPeer& peer)
{
    Frame frame;
    const DecodeError error = DecodeDatagram(data, size, frame);
    if (error != DecodeError::None) {
        Ignore(DecodeErrorText(error));
        return {};
    }
    return HandleFrame(frame, FNet, false, peer);
}

std::vector<uint8_t> TVirtualCard::HandleSerial(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    FSerialDecoder.Feed(data, size);
    for (;;) {
        Frame frame;
        size_t skipped = 0;
        DecodeError error = DecodeError::None;
        const StreamDecoder::Result result = FSerialDecoder.Next(frame, skipped, error);
        if (result == StreamDecoder::Result::NeedMore)
            break;
        if (result == StreamDecoder::Result::Skipped) {
            if (error == DecodeError::BadStart)
                Ignore("noise " + std::to_string(skipped) + " bytes");
            else
                Ignore(DecodeErrorText(error));
            continue;
        }
        const std::vector<uint8_t> reply = HandleFrame(frame, FSerial, true, TCardPeer{});
        out.insert(out.end(), reply.begin(), reply.end());
    }
    return out;
}

std::vector<uint8_t> TVirtualCard::HandleFrame(const Frame& frame, TSession& session, bool serial,
                                               const TCardPeer& peer)
{
    if (!IsCommand(frame.Command)) {
        Ignore("unknown command");
        return {};
    }
    if (serial) {
        // On a shared line, frames for other cards are not ours.
        if ((FOptions.CardAddress >= 0 && frame.Address != FOptions.CardAddress) ||
            (session.Open && frame.Address != session.Address)) {
            Ignore("card address");
            return {};
        }
    }
    // A retry of the last request whose reply was lost gets the same reply again.
    if (session.HasLast && frame.Command != CmdHello && frame.Command == session.LastCommand &&
        frame.Sequence == session.LastSequence && frame.Link == session.Link &&
        (serial || peer == session.Peer)) {
        return session.LastReply;
    }
    if (frame.Command == CmdHello)
        return serial ? SerialHello(frame, session) : NetHello(frame, peer);
    if (frame.Command == CmdAuth) {
        if (serial) {
            Ignore("unexpected command");
            return {};
        }
        return NetAuth(frame, session, peer);
    }
    if (!session.Open) {
        Ignore("not initialised");
        return {};
    }
    if (!serial && !(peer == session.Peer)) {
        Ignore("foreign peer");
        return {};
    }
    if (frame.Link != session.Link) {
        Ignore("wrong link");
        return {};
    }
    return Execute(frame, session);
}

std::vector<uint8_t> TVirtualCard::NetHello(const Frame& frame, const TCardPeer& peer)
{
    if (frame.Payload.size() != 1 || frame.Payload[0] != kHelloNet) {
        Ignore("bad payload");
        return {};
    }
    if (frame.Link != FOptions.Link) {
        Line("REFUSED link number");
        return Reply(frame, StatusRefusedLink);
    }
    // A repeated hello (its reply was lost) gets the same challenge, a new one a fresh one.
    // Each peer has its own, so that hellos from others cannot take the place of the tool's.
    auto own = std::find_if(FChallenges.begin(), FChallenges.end(),
                            [&](const TChallenge& c) { return c.Peer == peer; });
    if (own != FChallenges.end() && own->Sequence == frame.Sequence)
        return Reply(frame, StatusOk, std::vector<uint8_t>(own->Bytes.begin(), own->Bytes.end()));
    if (own != FChallenges.end())
        FChallenges.erase(own);
    TChallenge challenge;
    challenge.Peer = peer;
    challenge.Sequence = frame.Sequence;
    // The system's own random source (getrandom, /dev/urandom, or Windows' RtlGenRandom).
    for (auto& byte : challenge.Bytes)
        byte = uint8_t(QRandomGenerator::system()->bounded(256));
    if (FChallenges.size() >= kMaxChallenges)
        FChallenges.pop_front();
    FChallenges.push_back(challenge);
    return Reply(frame, StatusOk,
                 std::vector<uint8_t>(challenge.Bytes.begin(), challenge.Bytes.end()));
}

std::vector<uint8_t> TVirtualCard::NetAuth(const Frame& frame, TSession& session,
                                           const TCardPeer& peer)
{
    if (frame.Payload.size() != kMacSize) {
        Ignore("bad payload");
        return {};
    }
    const auto own = std::find_if(FChallenges.begin(), FChallenges.end(),
                                  [&](const TChallenge& c) { return c.Peer == peer; });
    if (own == FChallenges.end()) {
        Ignore("no challenge");
        return {};
    }
    // One answer per challenge.
    const TChallenge challenge = *own;
    FChallenges.erase(own);
    std::array<uint8_t, kMacSize> expected{};
    if (frame.Link != FOptions.Link ||
        !AccessMac(FOptions.AccessText, challenge.Bytes.data(), frame.Link, expected) ||
        !SameMac(expected.data(), frame.Payload.data())) {
        Line("REFUSED access text");
        return Reply(frame, StatusRefusedAccess);
    }
    // The card now takes commands from this peer only.
    return OpenSession(frame, session, peer, "INIT NET ");
}

std::vector<uint8_t> TVirtualCard::SerialHello(const Frame& frame, TSession& session)
{
    if (frame.Payload.size() != 1 || frame.Payload[0] != kHelloSerial) {
        Ignore("bad payload");
        return {};
    }
    if (frame.Link != FOptions.Link) {
        Line("REFUSED link number");
        return Reply(frame, StatusRefusedLink);
    }
    return OpenSession(frame, session, TCardPeer{}, "INIT COM ");
}

std::vector<uint8_t> TVirtualCard::OpenSession(const Frame& frame, TSession& session,
                                               const TCardPeer& peer, const char* line)
{
    session = TSession{};
    session.Open = true;
    session.Link = frame.Link;
    session.Address = frame.Address;
    session.Peer = peer;
    Line(line + std::to_string(frame.Link));
    const std::vector<uint8_t> reply = Reply(frame, StatusOk);
    Remember(session, frame, reply);
    return reply;
}

std::vector<uint8_t> TVirtualCard::Execute(const Frame& frame, TSession& session)
{
    const std::string link = std::to_string(frame.Link);
    std::vector<uint8_t> reply;
    switch (frame.Command) {
    case CmdClrScr:
        if (!frame.Payload.empty())
            break;
        std::fill(FPixels.begin(), FPixels.end(), 0);
        FFrameChanged = true;
        Line("CLRSCR " + link);
        if (OnClear)
            OnClear();
        reply = Reply(frame, StatusOk);
        break;
    case CmdPixel: {
        if (frame.Payload.size() != 10)
            break;
        const int32_t x = GetInt32(frame.Payload.data());
        const uint16_t y = GetUInt16(frame.Payload.data() + 4);
        const uint32_t colour = GetUInt32(frame.Payload.data() + 6);
        if (x < 0 || x >= kFrameWidth || y >= kFrameHeight) {
            Line("REFUSED pixel outside frame");
            reply = Reply(frame, StatusOutOfFrame);
            break;
        }
        // Windows colour: red in the low byte, then green, then blue.
        const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        FPixels[size_t(y) * kFrameWidth + size_t(x)] = rgb;
        FFrameChanged = true;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", unsigned(rgb));
        Line("PIXEL " + link + " " + std::to_string(x) + " " + std::to_string(y) + " " + hex);
        if (OnPixel)
            OnPixel(x, y, rgb);
        reply = Reply(frame, StatusOk);
        break;
    }
    case CmdReset:
        if (frame.Payload.size() != 4)
            break;
        std::fill(FPixels.begin(), FPixels.end(), 0);
        FFrameChanged = true;
        Line("RESET " + link + " " + std::to_string(GetInt32(frame.Payload.data())));
        if (OnClear)
            OnClear();
        reply = Reply(frame, StatusOk);
        break;
    case CmdClose:
        if (!frame.Payload.empty())
            break;
        Line("CLOSE " + link);
        reply = Reply(frame, StatusOk);
        session.Open = false;
        FCloseSeen = true;
        break;
    default:
        break;
    }
    if (reply.empty()) {
        Ignore("bad payload");
        return {};
    }
    Remember(session, frame, reply);
    return reply;
}
