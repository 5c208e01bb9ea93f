// What the tool asks of any controller: open it and say whether it answered, clear the frame, set
// points of a group in it, show it, reset, close. The card library is one implementation; the
// open pixel protocols (E1.31, Art-Net, DDP) are others. The link worker, the live indication,
// the checks on the screen and camera wiring reach a controller only through this interface.
// Results are the card library's values (LinkState.h).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

struct TDV_Dll;
struct TLinkCall;

// A point of a group and its colour (Windows value: red in the low byte). X and Y are the same
// point in the card's frame; Group is -1 when only the frame pixel is known.
struct TPointColour {
    int Group = -1; // 0 to 15
    int Point = 0;  // 1 to 2048
    uint32_t Colour = 0;
    int32_t X = 0;
    uint16_t Y = 0;
};

class TLinkController {
public:
    virtual ~TLinkController() = default;

    // Opens the link. opening: the card's opening call; the open protocols take no arguments from
    // it. kLinkOk when the controller answered (or, for a protocol that never answers, when its
    // socket is ready).
    virtual int32_t Open(const TLinkCall& opening) = 0;
    // All points of the frame dark.
    virtual int32_t Clear() = 0;
    // Points set in the frame, in the order given.
    virtual int32_t SetPoints(const TPointColour* points, size_t count) = 0;
    // The frame is complete: send what is not yet on the controller.
    virtual int32_t Show() = 0;
    virtual int32_t Reset(int32_t mode) = 0;
    virtual int32_t Close() = 0;
    // Called about once a second while the link is open and idle; a result other than kLinkOk
    // tells that the controller no longer answers.
    virtual int32_t KeepAlive() = 0;
    // Ends the streams so that the controller falls back to its own show (all off, close).
    virtual int32_t Release() = 0;
};

// The card answers every call and has no call that only asks, so its keep-alive waits for this
// long without a call.
constexpr int kCardQuietMs = 5000;

// The card library's six calls on link number link, unchanged: Open runs the opening call,
// Clear DV_ClrScr, each point one DV_SetPixel at its frame pixel, Reset DV_Reset, Close
// DV_Close; Show and Release call nothing. KeepAlive calls nothing until quietMs have passed
// since the last call, then repeats the last DV_ClrScr or DV_SetPixel since the opening (none
// before the first, and none after DV_Reset or DV_Close).
std::unique_ptr<TLinkController> MakeCardController(const TDV_Dll& dll, int32_t link,
                                                    int quietMs = kCardQuietMs);
