// A controller named in one line of text, as the command line takes it:
//   card:HOST:PORT[,access=TEXT]
//   card:COMn[,baud=B][,address=A][,timeout=MS][,retries=R]   (the card on serial port n)
//   e131:HOST[:PORT],universe=U[,channel=C][,per-universe=510|512]
//   artnet:HOST[:PORT],universe=U       (U the Port-Address: Art-Net counts from 0)
//   ddp:HOST[:PORT][,offset=O]
// each with [,order=RGB][,brightness=PERCENT]. Universe and offset, when left out, are those of
// the default mapping for the group lit.
#pragma once

#include "link/OpenController.h"

#include <memory>
#include <string>
#include <vector>

struct TDV_Dll;
struct TLinkCall;

struct TControllerSpec {
    TControllerKind Kind = TControllerKind::Card;
    std::string Host;
    uint16_t Port = 0; // 0: the protocol's own (the card needs one)
    int Universe = 0;  // 0: the default mapping's (E1.31 numbering, Art-Net's + 1)
    int Channel = 1;
    int PerUniverse = 510;
    bool HasOffset = false;
    uint32_t Offset = 0;
    std::string Order = "RGB";
    int Brightness = 100;
    std::string Access; // the card's access text; empty: the tool's setting
    // The card over serial port COM<SerialPort> (the library's port number; 0: over the network).
    int SerialPort = 0;
    int BaudRate = 115200;
    int CardAddress = 1;
    int TimeOut = 0; // ms; 0: the library's own
    int RetryTimes = 1;
};

// True when text begins with a protocol of a CONTROLLER (card:, e131:, sacn:, artnet:, ddp:).
bool NamesController(const std::string& text);
// False, and why in error (English), for a text that names no controller.
bool ParseControllerSpec(const std::string& text, TControllerSpec& target, std::string& error);
// "E1.31 HOST:PORT universe U", "card HOST:PORT"...
std::string ControllerSpecName(const TControllerSpec& target);

// The open protocol's settings for a target whose mapping applies to group (0 to 15); the other
// groups keep the default mapping.
TOpenControllerSettings SpecSettings(const TControllerSpec& target, int group);
// The controller of a target (the card through dll), and the call that opens it. accessText is
// used for the card when the target names none.
std::unique_ptr<TLinkController> MakeSpecController(const TControllerSpec& target, int group,
                                                    const TDV_Dll& dll);
TLinkCall SpecOpening(const TControllerSpec& target, const std::string& accessText);

class TLinkWorker;
// A link worker on the target's controller, opened (the card through dll, with accessText when
// the target names no access text); null, and why in error (English), when it did not open. For
// the commands that light a design's points (wzdtool light, wzdtool camera --card CONTROLLER).
std::unique_ptr<TLinkWorker> OpenSpecWorker(const TControllerSpec& target, int group,
                                            const TDV_Dll& dll, const std::string& accessText,
                                            std::string& error);
