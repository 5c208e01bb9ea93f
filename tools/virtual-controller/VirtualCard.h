// The virtual controller card: answers DrovanLink frames from UDP peers and a serial line,
// keeps the 256 x 256 frame of colours and reports each command as one line of text.
#pragma once

#include "DrovanProtocol.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct TCardPeer {
    uint32_t Address = 0; // host order
    uint16_t Port = 0;
    bool operator==(const TCardPeer& other) const
    {
        return Address == other.Address && Port == other.Port;
    }
};

class TVirtualCard {
public:
    struct TOptions {
        std::string AccessText = "WIRINGLINK";
        int32_t Link = 143;   // the link number the card answers to
        int CardAddress = -1; // serial address; -1: whatever the first hello names
    };

    explicit TVirtualCard(TOptions options);

    // Receives one line per accepted, refused or ignored command.
    std::function<void(const std::string&)> OnLine;
    // Called for each pixel set, after its line: frame position and colour 0xRRGGBB.
    std::function<void(int x, int y, uint32_t rgb)> OnPixel;
    // Called when the whole frame goes dark (clear screen, reset), after its line.
    std::function<void()> OnClear;

    // Challenges kept at once, one per peer; a new peer beyond these drops the oldest.
    static constexpr size_t kMaxChallenges = 64;

    // Each returns the bytes to send back, empty when nothing is answered.
    std::vector<uint8_t> HandleDatagram(const uint8_t* data, size_t size, const TCardPeer& peer);
    std::vector<uint8_t> HandleSerial(const uint8_t* data, size_t size);

    // A pixel set by a stream of an open protocol (no command line of its own): the frame, then
    // OnPixel, as a pixel command does.
    void SetStreamPixel(int x, int y, uint32_t rgb);

    // Colours 0xRRGGBB, row by row; 0 is a dark LED.
    const std::vector<uint32_t>& Pixels() const { return FPixels; }
    bool TakeFrameChanged();
    bool CloseSeen() const { return FCloseSeen; }

private:
    struct TSession {
        bool Open = false;
        int32_t Link = 0;
        uint8_t Address = 0;
        TCardPeer Peer;
        bool HasLast = false; // the last request and its reply, for retries whose reply was lost
        uint8_t LastCommand = 0;
        uint8_t LastSequence = 0;
        std::vector<uint8_t> LastReply;
    };
    struct TChallenge {
        TCardPeer Peer;
        uint8_t Sequence = 0;
        std::array<uint8_t, drovan::kChallengeSize> Bytes{};
    };

    std::vector<uint8_t> HandleFrame(const drovan::Frame& frame, TSession& session, bool serial,
                                     const TCardPeer& peer);
    std::vector<uint8_t> NetHello(const drovan::Frame& frame, const TCardPeer& peer);
    std::vector<uint8_t> NetAuth(const drovan::Frame& frame, TSession& session,
                                 const TCardPeer& peer);
    std::vector<uint8_t> SerialHello(const drovan::Frame& frame, TSession& session);
    // Opens session for the link of frame (peer: the network peer, empty for serial), prints
    // line and the link number, and replies OK.
    std::vector<uint8_t> OpenSession(const drovan::Frame& frame, TSession& session,
                                     const TCardPeer& peer, const char* line);
    std::vector<uint8_t> Execute(const drovan::Frame& frame, TSession& session);
    void Remember(TSession& session, const drovan::Frame& frame, const std::vector<uint8_t>& reply);
    void Line(const std::string& text);
    void Ignore(const std::string& reason) { Line("IGNORED " + reason); }

    TOptions FOptions;
    std::vector<uint32_t> FPixels;
    bool FFrameChanged = true;
    bool FCloseSeen = false;
    TSession FNet;
    TSession FSerial;
    std::deque<TChallenge> FChallenges; // oldest first
    drovan::StreamDecoder FSerialDecoder;
};
