// The controller link's state as the window shows it in the status bar.
#pragma once

#include "link/CommSettings.h"

#include <QMetaType>
#include <QString>
#include <cstdint>

enum class TLinkState {
    Closed,          // not opened (yet), or closed at exit
    Incomplete,      // a link setting is missing: the link is not opened
    LibraryMissing,  // the controller library is not beside the program
    Opening,         // the opening call is under way
    Connected,       // the card answers
    Refused,         // the card answered and refused (a wrong access text)
    NoAnswer,        // the card did not answer in time
    PortUnavailable, // the serial device or the socket could not be opened
    BadSettings,     // the library cannot use the settings (an address, a speed...)
    Failed,          // any other failure of the library
};
Q_DECLARE_METATYPE(TLinkState)

// The controller library's results (the values of DrovanLink.h).
constexpr int32_t kLinkOk = 0;
constexpr int32_t kLinkNotOpen = 1;
constexpr int32_t kLinkBadArgument = 2;
constexpr int32_t kLinkPortError = 3;
constexpr int32_t kLinkNoReply = 4;
constexpr int32_t kLinkRefused = 5;
constexpr int32_t kLinkIoError = 6;

// The state an opening call's result leaves.
TLinkState StateOfOpening(int32_t result);

// The name of the first link setting that is missing for the chosen link ("RemoteIP",
// "CommPort", then "UDPPort" for the network or "BaudRate" for the serial port); empty when the
// settings are complete. RemoteIP and CommPort decide whether the link is opened at all.
QString MissingLinkSetting(const TCommSettings& comm);

// Short text for the status bar panel, and a longer one saying what to check.
// missing: the setting named by MissingLinkSetting for the Incomplete state.
QString LinkStateText(TLinkState state, const QString& missing = QString());
QString LinkStateHint(TLinkState state, const QString& missing = QString());
