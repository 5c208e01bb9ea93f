// The library's two transports to the card: a connected UDP socket and a serial device.
#pragma once

#include "DrovanProtocol.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace drovan {

using Clock = std::chrono::steady_clock;

class LinkTransport {
public:
    enum class Received { Frame, TimedOut, Unreachable, Failed };

    virtual ~LinkTransport() = default;
    virtual bool Send(const std::vector<uint8_t>& bytes, Clock::time_point deadline) = 0;
    // Waits until deadline for one well-formed frame from the card.
    virtual Received Receive(Frame& frame, Clock::time_point deadline) = 0;
};

// nullptr when the socket cannot be made; address and port in host order.
std::unique_ptr<LinkTransport> OpenUdpTransport(uint32_t address, uint16_t port);
// nullptr when the device cannot be opened or set to baudRate (8N1, raw).
std::unique_ptr<LinkTransport> OpenSerialTransport(const std::string& device, int baudRate);

bool IsSupportedBaudRate(int baudRate);

// Device of serial port number port: COM<port>=<path> under [Ports] in the library's settings
// file, else /dev/ttyS<port-1>. Empty when the settings file exists but is not a regular file or
// is larger than 64 KiB: it is refused, never waited on or read without end.
std::string SerialDevicePath(int port);

// Parses a dotted address, ignoring blanks; false when it is no address.
bool ParseAddress(const char* text, uint32_t& address);

} // namespace drovan
