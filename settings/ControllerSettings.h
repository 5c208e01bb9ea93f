// The controller the tool lights: the card (its link settings read from the LED player's, as
// always: the default) or an open pixel protocol with its address and the mapping of every
// group, kept in the tool's own section (Controller*), and checked before it is kept.
#pragma once

#include "link/OpenController.h"

#include <QByteArray>
#include <QString>
#include <array>

class FMyRegistry;

struct TControllerChoice {
    TControllerKind Kind = TControllerKind::Card;
    QString Host; // an IPv4 address or a host name
    int Port = 0; // 0: the protocol's own port
    int Brightness = 100;
    std::array<TGroupMapping, kMappedGroups> Groups;
    QByteArray Cid; // 16 bytes, the E1.31 source id of this install

    TControllerChoice();
    bool IsCard() const { return Kind == TControllerKind::Card; }
    bool operator==(const TControllerChoice& other) const;
    bool operator!=(const TControllerChoice& other) const { return !(*this == other); }
};

// The choice as stored; the card when none is. A CID is made (and kept) the first time an
// open protocol is read without one.
TControllerChoice LoadControllerChoice(FMyRegistry& registry);
// Empty on success, otherwise the error naming the value. The choice must have passed
// CheckControllerChoice.
QString SaveControllerChoice(FMyRegistry& registry, const TControllerChoice& choice);

// Empty when the choice can be kept, otherwise what is wrong, in the window's words: an address
// that is neither an IPv4 address nor a host name, a port, universe, channel or offset out of
// range, or two groups whose channels overlap.
QString CheckControllerChoice(const TControllerChoice& choice);

// What the status bar calls the controller: "E1.31 192.168.1.50", "Art-Net ...", "DDP ...".
QString ControllerTitle(const TControllerChoice& choice);
QString ControllerKindName(TControllerKind kind);

TOpenControllerSettings OpenSettingsOf(const TControllerChoice& choice);
