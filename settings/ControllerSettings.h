// The controller the tool lights: the card (its link settings read from the LED player's, as
// always: the default) or an open pixel protocol with its address and the mapping of every
// group; groups may have an open protocol's controller of their own beside the shared one. Kept
// in the tool's own section (Controller*), with the protocols' options, and checked before it is
// kept.
#pragma once

#include "link/OpenController.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

class FMyRegistry;

// A group's controller of its own, instead of the one the other groups share: an open protocol
// at its address (the group's mapping applies on it).
struct TGroupController {
    bool Own = false;
    TControllerKind Kind = TControllerKind::E131;
    QString Host;
    int Port = 0; // 0: the protocol's own port
};

struct TControllerChoice {
    TControllerKind Kind = TControllerKind::Card;
    QString Host; // an IPv4 address or a host name
    int Port = 0; // 0: the protocol's own port
    int Brightness = 100;
    std::array<TGroupMapping, kMappedGroups> Groups;
    QByteArray Cid; // 16 bytes, the E1.31 source id of this install
    std::array<TGroupController, kMappedGroups> Own;
    int Priority = 100;     // E1.31, 0 to 200
    bool Preview = false;   // E1.31 preview data: not for a live show
    bool E131Sync = false;  // E1.31 universe synchronisation on SyncUniverse
    int SyncUniverse = 1;   // 1 to 63999
    bool ArtSync = false;   // Art-Net: an ArtSync after each frame
    bool Multicast = false; // E1.31 to the universes' multicast groups, not to Host
    QString Interface;      // the network interface's name; empty: the system's choice

    TControllerChoice();
    bool IsCard() const { return Kind == TControllerKind::Card; }
    // True when some group has a controller of its own.
    bool HasOwnControllers() const;
    // The protocol that lights group g (its own controller's or the shared one's).
    TControllerKind KindOf(int g) const;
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
// The title of the controller that lights group g.
QString GroupControllerTitle(const TControllerChoice& choice, int g);

// The shared controller's settings (the interface's address, when one is chosen, looked up now).
TOpenControllerSettings OpenSettingsOf(const TControllerChoice& choice);
// The settings of the controller that lights group g (an open protocol's).
TOpenControllerSettings GroupSettingsOf(const TControllerChoice& choice, int g);
// The controller of the whole choice: card is the card's controller, used where the card lights
// groups (null when the choice names no card). Groups with the same controller share one.
std::unique_ptr<TLinkController> MakeChoiceController(const TControllerChoice& choice,
                                                      std::unique_ptr<TLinkController> card);

// The IPv4 address of network interface name and the address its broadcasts go to (the
// interface's own where it has none, as on a point-to-point link); false when it has no IPv4
// address.
bool InterfaceAddresses(const QString& name, QString& address, QString& broadcast);
