// The practice card's receivers of the open pixel protocols (E1.31, Art-Net 4, DDP): the
// packets of the default mapping become the points of the screen's groups, each LED whose colour
// changed set on the card as a pixel command would (its LIT line, the window, the camera).
// Art-Net polls are answered.
#pragma once

#include "link/OpenController.h"
#include "link/Sockets.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TVirtualCard;

class TOpenReceiver {
public:
    // p08p16: the screen's hardware type, which places a group's point in the card's frame.
    TOpenReceiver(TControllerKind kind, TVirtualCard& card, int p08p16);
    ~TOpenReceiver();

    // Binds [ADDR:]PORT (the loopback when no address is given); false and why in error.
    bool Listen(const std::string& text, std::string& error);
    TSocket Socket() const { return FSocket; }
    uint16_t Port() const { return FPort; }
    std::string Name() const; // "E131 127.0.0.1:5568"
    // The line printed at start: "E131 PORT", "ARTNET PORT", "DDP PORT".
    std::string PortLine() const;
    // Reads every waiting datagram.
    void Read();

    // Lines beside the LIT lines (termination, polls).
    std::function<void(const std::string&)> OnLine;

    // One packet, as read from the socket; the reply to send back, if any.
    std::vector<uint8_t> Handle(const uint8_t* data, size_t size);

private:
    void Universe(int universe, const std::vector<uint8_t>& channels);
    void Apply(int group);

    TControllerKind FKind;
    TVirtualCard& FCard;
    int FP08P16;
    TSocket FSocket = kNoSocket;
    uint16_t FPort = 0;
    std::string FHost;
    std::array<TGroupMapping, kMappedGroups> FMapping;
    std::array<std::vector<uint8_t>, kMappedGroups> FReceived; // channels as they came
    std::array<std::vector<uint8_t>, kMappedGroups> FShown;    // as the LEDs show them
    std::array<bool, kMappedGroups> FPending{};                // DDP data waiting for its push
};
