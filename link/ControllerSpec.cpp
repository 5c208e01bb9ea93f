#include "link/ControllerSpec.h"

#include "link/CommSettings.h"
#include "link/DV_Dll.h"
#include "link/LinkWorker.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

bool Number(const std::string& text, long low, long high, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(by, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// "COMn" in any case: a serial port number, 0 when text is none.
int SerialPortNumber(const std::string& text)
{
    if (text.size() < 4 || std::toupper(static_cast<unsigned char>(text[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(text[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(text[2])) != 'M')
        return 0;
    long value = 0;
    return Number(text.substr(3), 1, 255, value) ? int(value) : 0;
}

} // namespace

bool NamesController(const std::string& text)
{
    for (const char* protocol : {"card:", "e131:", "sacn:", "artnet:", "ddp:"})
        if (text.rfind(protocol, 0) == 0)
            return true;
    return false;
}

bool ParseControllerSpec(const std::string& text, TControllerSpec& target, std::string& error)
{
    target = TControllerSpec();
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "controller \"" + text + "\" names no protocol (card:, e131:, artnet:, ddp:)";
        return false;
    }
    const std::string protocol = text.substr(0, colon);
    if (protocol == "card")
        target.Kind = TControllerKind::Card;
    else if (protocol == "e131" || protocol == "sacn")
        target.Kind = TControllerKind::E131;
    else if (protocol == "artnet")
        target.Kind = TControllerKind::ArtNet;
    else if (protocol == "ddp")
        target.Kind = TControllerKind::Ddp;
    else {
        error = "unknown controller protocol \"" + protocol + "\" (card, e131, artnet, ddp)";
        return false;
    }
    const std::vector<std::string> parts = Split(text.substr(colon + 1), ',');
    const std::vector<std::string> address = Split(parts[0], ':');
    target.Host = address[0];
    if (target.Host.empty() || address.size() > 2) {
        error = "controller \"" + text + "\" needs HOST or HOST:PORT";
        return false;
    }
    long value = 0;
    if (target.Kind == TControllerKind::Card && address.size() == 1)
        target.SerialPort = SerialPortNumber(target.Host);
    const bool serial = target.SerialPort != 0;
    if (address.size() == 2) {
        if (!Number(address[1], 1, 65535, value)) {
            error = "bad port \"" + address[1] + "\" (1 to 65535)";
            return false;
        }
        target.Port = uint16_t(value);
    } else if (target.Kind == TControllerKind::Card && !serial) {
        error = "the card needs card:HOST:PORT or card:COMn (n 1 to 255)";
        return false;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string v = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
        const bool open = target.Kind != TControllerKind::Card;
        const bool dmx =
            target.Kind == TControllerKind::E131 || target.Kind == TControllerKind::ArtNet;
        if (key == "universe" && dmx) {
            const bool art = target.Kind == TControllerKind::ArtNet;
            if (!Number(v, art ? 0 : 1, art ? kArtNetMaxPortAddress : kE131MaxUniverse, value)) {
                error = art ? "bad universe \"" + v + "\" (Port-Address 0 to 32767)"
                            : "bad universe \"" + v + "\" (1 to 63999)";
                return false;
            }
            target.Universe = int(value) + (art ? 1 : 0);
        } else if (key == "per-universe" && dmx) {
            if (v != "510" && v != "512") {
                error = "bad per-universe \"" + v + "\" (510 or 512)";
                return false;
            }
            target.PerUniverse = v == "512" ? 512 : 510;
        } else if (key == "channel" && dmx) {
            if (!Number(v, 1, 512, value)) {
                error = "bad channel \"" + v + "\" (1 to 512)";
                return false;
            }
            target.Channel = int(value);
        } else if (key == "offset" && target.Kind == TControllerKind::Ddp) {
            if (!Number(v, 0, 0x7FFFFFFF, value)) {
                error = "bad offset \"" + v + "\"";
                return false;
            }
            target.Offset = uint32_t(value);
            target.HasOffset = true;
        } else if (key == "order" && open) {
            if (!ValidColourOrder(v)) {
                error = "bad colour order \"" + v + "\" (RGB, RBG, GRB, GBR, BRG or BGR)";
                return false;
            }
            target.Order = v;
        } else if (key == "brightness" && open) {
            if (!Number(v, 1, 100, value)) {
                error = "bad brightness \"" + v + "\" (1 to 100 percent)";
                return false;
            }
            target.Brightness = int(value);
        } else if (key == "access" && !open && !serial && eq != std::string::npos) {
            target.Access = v;
        } else if (serial &&
                   (key == "baud" || key == "address" || key == "timeout" || key == "retries")) {
            const struct {
                const char* Key;
                long Low, High;
                int& Value;
            } ranges[] = {{"baud", 300, 4000000, target.BaudRate},
                          {"address", 0, 255, target.CardAddress},
                          {"timeout", 0, 60000, target.TimeOut},
                          {"retries", 0, 10, target.RetryTimes}};
            for (const auto& r : ranges)
                if (key == r.Key) {
                    if (!Number(v, r.Low, r.High, value)) {
                        error = "bad " + key + " \"" + v + "\" (" + std::to_string(r.Low) + " to " +
                                std::to_string(r.High) + ")";
                        return false;
                    }
                    r.Value = int(value);
                }
        } else {
            error = "unknown controller option \"" + parts[i] + "\" for " + protocol;
            return false;
        }
    }
    if (target.Channel > target.PerUniverse) {
        error = "channel " + std::to_string(target.Channel) + " lies beyond " +
                std::to_string(target.PerUniverse) + " channels a universe";
        return false;
    }
    return true;
}

std::string ControllerSpecName(const TControllerSpec& target)
{
    if (target.SerialPort != 0)
        return "card COM" + std::to_string(target.SerialPort);
    const uint16_t port = target.Port ? target.Port : DefaultPort(target.Kind);
    const std::string where = target.Host + ":" + std::to_string(port);
    switch (target.Kind) {
    case TControllerKind::Card:
        return "card " + where;
    case TControllerKind::E131:
        return "E1.31 " + where;
    case TControllerKind::ArtNet:
        return "Art-Net " + where;
    case TControllerKind::Ddp:
        return "DDP " + where;
    }
    return where;
}

TOpenControllerSettings SpecSettings(const TControllerSpec& target, int group)
{
    TOpenControllerSettings settings;
    settings.Kind = target.Kind;
    settings.Host = target.Host;
    settings.Port = target.Port;
    settings.Brightness = target.Brightness;
    if (group >= 0 && group < kMappedGroups) {
        TGroupMapping& m = settings.Groups[size_t(group)];
        if (target.Universe > 0)
            m.Universe = target.Universe;
        m.Channel = target.Channel;
        m.PerUniverse = target.PerUniverse;
        if (target.HasOffset)
            m.DdpOffset = target.Offset;
    }
    for (TGroupMapping& m : settings.Groups)
        m.Order = target.Order;
    return settings;
}

std::unique_ptr<TLinkController> MakeSpecController(const TControllerSpec& target, int group,
                                                    const TDV_Dll& dll)
{
    if (target.Kind == TControllerKind::Card)
        return MakeCardController(dll, kLinkNumber);
    return MakeOpenController(SpecSettings(target, group));
}

TLinkCall SpecOpening(const TControllerSpec& target, const std::string& accessText)
{
    if (target.Kind != TControllerKind::Card)
        return TLinkCall::MakeOpen();
    if (target.SerialPort != 0)
        return TLinkCall::MakeComInitial(target.SerialPort, target.BaudRate, target.CardAddress,
                                         target.TimeOut, target.RetryTimes);
    const std::string access = target.Access.empty() ? accessText : target.Access;
    return TLinkCall::MakeNetInitial(QByteArray::fromStdString(access),
                                     QByteArray::fromStdString(target.Host), 0, 2, target.Port);
}

std::unique_ptr<TLinkWorker> OpenSpecWorker(const TControllerSpec& target, int group,
                                            const TDV_Dll& dll, const std::string& accessText,
                                            std::string& error)
{
    if (target.Kind == TControllerKind::Card && !dll.Complete()) {
        error = "the controller library DrovanLink is not bound";
        return nullptr;
    }
    auto worker = std::make_unique<TLinkWorker>(MakeSpecController(target, group, dll));
    TLinkRequest open;
    open.Kind = QStringLiteral("open");
    open.NeedsOpenLink = false;
    open.Calls = {SpecOpening(target, accessText)};
    worker->Post(std::move(open));
    worker->WaitIdle();
    switch (worker->State()) {
    case TLinkState::Connected:
        return worker;
    case TLinkState::Refused:
        error = ControllerSpecName(target) + " did not open: the card refused the link" +
                (target.SerialPort != 0 ? "" : " (access text)");
        break;
    case TLinkState::NoAnswer:
        error = ControllerSpecName(target) + " did not open: no answer";
        break;
    case TLinkState::PortUnavailable:
        error =
            ControllerSpecName(target) + " did not open: the socket or port could not be opened";
        break;
    case TLinkState::BadSettings:
        error =
            ControllerSpecName(target) + " did not open: the address or settings cannot be used";
        break;
    default:
        error = ControllerSpecName(target) + " did not open: the link failed";
    }
    return nullptr;
}
