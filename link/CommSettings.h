// The controller link settings, read from the LED player's settings.
#pragma once

#include <QByteArray>
#include <cstdint>

constexpr int kLinkNumber = 143; // first argument of every controller library call
constexpr int kRemoteIPMax = 64; // bytes of RemoteIP kept

struct TCommSettings {
    bool Connected = false;   // the link was opened at start
    bool Enabled = false;     // RemoteIP not empty and CommPort not 0
    bool ComTransfer = false; // serial port (true) or network (false)
    uint16_t CommPort = 0;
    int32_t BaudRate = 0;
    uint16_t TimeOut = 0;
    uint16_t RetryTimes = 0;
    uint16_t CardAddress = 0; // last part of the dotted RemoteIP, 255 when it is no address
    QByteArray RemoteIP;      // as read, blanks included, at most 64 bytes
    uint16_t UDPPort = 0;
    uint16_t NetDelay = 0;
    uint16_t NetMode = 0; // always 2
};
