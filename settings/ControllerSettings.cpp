#include "settings/ControllerSettings.h"

#include "link/GroupControllers.h"
#include "settings/MyRegistry.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

const QString kToolSection = QStringLiteral("Tessaline");

QString KindKey(TControllerKind kind)
{
    switch (kind) {
    case TControllerKind::E131:
        return QStringLiteral("e131");
    case TControllerKind::ArtNet:
        return QStringLiteral("artnet");
    case TControllerKind::Ddp:
        return QStringLiteral("ddp");
    case TControllerKind::Card:
        break;
    }
    return QStringLiteral("card");
}

QString GroupKey(int g)
{
    return QStringLiteral("ControllerGroup%1").arg(g + 1);
}

QString OwnKey(int g)
{
    return QStringLiteral("ControllerGroup%1Own").arg(g + 1);
}

// "kind,host,port"; empty: the shared controller.
QString OwnText(const TGroupController& c)
{
    if (!c.Own)
        return QString();
    return QStringLiteral("%1,%2,%3").arg(KindKey(c.Kind), c.Host).arg(c.Port);
}

bool ReadOwn(const QString& text, TGroupController& c)
{
    c = TGroupController();
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int port = parts[2].toInt(&ok);
    if (!ok)
        return false;
    for (TControllerKind k : {TControllerKind::E131, TControllerKind::ArtNet, TControllerKind::Ddp})
        if (parts[0] == KindKey(k)) {
            c.Own = true;
            c.Kind = k;
            c.Host = parts[1].trimmed();
            c.Port = port;
        }
    return c.Own;
}

// "universe,channel,per-universe,offset,order"
QString GroupText(const TGroupMapping& m)
{
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(m.Universe)
        .arg(m.Channel)
        .arg(m.PerUniverse)
        .arg(m.DdpOffset)
        .arg(QString::fromStdString(m.Order));
}

bool ReadGroup(const QString& text, TGroupMapping& m)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 5)
        return false;
    bool ok[4] = {};
    TGroupMapping read;
    read.Universe = parts[0].toInt(&ok[0]);
    read.Channel = parts[1].toInt(&ok[1]);
    read.PerUniverse = parts[2].toInt(&ok[2]);
    read.DdpOffset = parts[3].toUInt(&ok[3]);
    read.Order = parts[4].trimmed().toStdString();
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return false;
    m = read;
    return true;
}

bool HostNameValid(const QString& host)
{
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,"
        "61}[A-Za-z0-9])?)*$"));
    if (host.isEmpty())
        return false;
    // Only digits and dots: it must be a whole dotted IPv4 address.
    static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
    if (dotted.match(host).hasMatch()) {
        QHostAddress address;
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol &&
               host.count(QLatin1Char('.')) == 3;
    }
    return name.match(host).hasMatch();
}

} // namespace

TControllerChoice::TControllerChoice()
{
    for (int g = 0; g < kMappedGroups; ++g)
        Groups[size_t(g)] = DefaultGroupMapping(g);
}

bool TControllerChoice::HasOwnControllers() const
{
    return std::any_of(Own.begin(), Own.end(), [](const TGroupController& c) { return c.Own; });
}

TControllerKind TControllerChoice::KindOf(int g) const
{
    return Own[size_t(g)].Own ? Own[size_t(g)].Kind : Kind;
}

namespace {

bool Multicasts(const TControllerChoice& choice, TControllerKind kind)
{
    return choice.Multicast && kind == TControllerKind::E131;
}

// Names one controller: groups with the same name share it (and its channels).
QString ControllerKey(const TControllerChoice& choice, int g)
{
    const TGroupController& own = choice.Own[size_t(g)];
    const TControllerKind kind = choice.KindOf(g);
    if (kind == TControllerKind::Card)
        return QStringLiteral("card");
    if (Multicasts(choice, kind))
        return QStringLiteral("e131,multicast");
    const QString host = (own.Own ? own.Host : choice.Host).toLower();
    const int port = own.Own ? own.Port : choice.Port;
    return QStringLiteral("%1,%2,%3")
        .arg(KindKey(kind), host)
        .arg(port != 0 ? port : DefaultPort(kind));
}

QString TitleOf(TControllerKind kind, const QString& host, int port, bool multicast)
{
    if (kind == TControllerKind::Card)
        return ControllerKindName(kind);
    if (multicast)
        return ControllerKindName(kind) + QStringLiteral(" 组播");
    QString title = ControllerKindName(kind) + QLatin1Char(' ') + host;
    if (port != 0 && port != DefaultPort(kind))
        title += QLatin1Char(':') + QString::number(port);
    return title;
}

// What is wrong with an open protocol's address and port; empty when nothing is.
QString CheckAddress(const TControllerChoice& choice, TControllerKind kind, const QString& host,
                     int port, const QString& whose)
{
    if (!(Multicasts(choice, kind) && host.isEmpty()) && !HostNameValid(host))
        return QStringLiteral("%1控制器地址“%2”不是 IPv4 地址, 也不是主机名").arg(whose, host);
    if (port < 0 || port > 65535)
        return QStringLiteral("%1端口 %2 超出范围 (1 到 65535, 0 为默认端口)").arg(whose).arg(port);
    return {};
}

} // namespace

bool TControllerChoice::operator==(const TControllerChoice& o) const
{
    if (Kind != o.Kind || Host != o.Host || Port != o.Port || Brightness != o.Brightness ||
        Cid != o.Cid || Priority != o.Priority || Preview != o.Preview || E131Sync != o.E131Sync ||
        SyncUniverse != o.SyncUniverse || ArtSync != o.ArtSync || Multicast != o.Multicast ||
        Interface != o.Interface)
        return false;
    for (size_t g = 0; g < Own.size(); ++g) {
        const TGroupController &a = Own[g], &b = o.Own[g];
        if (a.Own != b.Own || (a.Own && (a.Kind != b.Kind || a.Host != b.Host || a.Port != b.Port)))
            return false;
    }
    for (size_t g = 0; g < Groups.size(); ++g) {
        const TGroupMapping &a = Groups[g], &b = o.Groups[g];
        if (a.Universe != b.Universe || a.Channel != b.Channel || a.PerUniverse != b.PerUniverse ||
            a.DdpOffset != b.DdpOffset || a.Order != b.Order)
            return false;
    }
    return true;
}

TControllerChoice LoadControllerChoice(FMyRegistry& registry)
{
    TControllerChoice choice;
    registry.OpenSection(kToolSection);
    const QString kind = registry.ReadStr(QStringLiteral("ControllerKind"), QStringLiteral("card"));
    for (TControllerKind k : {TControllerKind::E131, TControllerKind::ArtNet, TControllerKind::Ddp})
        if (kind == KindKey(k))
            choice.Kind = k;
    choice.Host = registry.ReadStr(QStringLiteral("ControllerHost"), QString()).trimmed();
    choice.Port = registry.ReadInt(QStringLiteral("ControllerPort"), 0);
    choice.Brightness = registry.ReadInt(QStringLiteral("ControllerBrightness"), 100);
    for (int g = 0; g < kMappedGroups; ++g) {
        ReadGroup(registry.ReadStr(GroupKey(g), QString()), choice.Groups[size_t(g)]);
        ReadOwn(registry.ReadStr(OwnKey(g), QString()), choice.Own[size_t(g)]);
    }
    choice.Priority = registry.ReadInt(QStringLiteral("ControllerPriority"), 100);
    choice.Preview = registry.ReadInt(QStringLiteral("ControllerPreview"), 0) != 0;
    choice.E131Sync = registry.ReadInt(QStringLiteral("ControllerE131Sync"), 0) != 0;
    choice.SyncUniverse = registry.ReadInt(QStringLiteral("ControllerSyncUniverse"), 1);
    choice.ArtSync = registry.ReadInt(QStringLiteral("ControllerArtSync"), 0) != 0;
    choice.Multicast = registry.ReadInt(QStringLiteral("ControllerMulticast"), 0) != 0;
    choice.Interface = registry.ReadStr(QStringLiteral("ControllerInterface"), QString()).trimmed();
    choice.Cid = QByteArray::fromHex(
        registry.ReadStr(QStringLiteral("ControllerCid"), QString()).toLatin1());
    registry.CloseSection();
    // A stored choice that no longer passes the checks is not used: the card, as by default.
    if ((!choice.IsCard() || choice.HasOwnControllers()) &&
        !CheckControllerChoice(choice).isEmpty()) {
        choice.Kind = TControllerKind::Card;
        choice.Own.fill(TGroupController());
    }
    const bool open = !choice.IsCard() || choice.HasOwnControllers();
    if (open && choice.Cid.size() != 16) {
        choice.Cid = QUuid::createUuid().toRfc4122();
        registry.OpenSection(kToolSection);
        registry.WriteStr(QStringLiteral("ControllerCid"), QString::fromLatin1(choice.Cid.toHex()));
        registry.CloseSection();
    }
    return choice;
}

QString SaveControllerChoice(FMyRegistry& registry, const TControllerChoice& choice)
{
    TControllerChoice kept = choice;
    if ((!kept.IsCard() || kept.HasOwnControllers()) && kept.Cid.size() != 16)
        kept.Cid = QUuid::createUuid().toRfc4122();
    registry.OpenSection(kToolSection);
    registry.WriteStr(QStringLiteral("ControllerKind"), KindKey(kept.Kind));
    registry.WriteStr(QStringLiteral("ControllerHost"), kept.Host);
    registry.WriteInt(QStringLiteral("ControllerPort"), kept.Port);
    registry.WriteInt(QStringLiteral("ControllerBrightness"), kept.Brightness);
    for (int g = 0; g < kMappedGroups; ++g) {
        registry.WriteStr(GroupKey(g), GroupText(kept.Groups[size_t(g)]));
        registry.WriteStr(OwnKey(g), OwnText(kept.Own[size_t(g)]));
    }
    registry.WriteInt(QStringLiteral("ControllerPriority"), kept.Priority);
    registry.WriteInt(QStringLiteral("ControllerPreview"), kept.Preview ? 1 : 0);
    registry.WriteInt(QStringLiteral("ControllerE131Sync"), kept.E131Sync ? 1 : 0);
    registry.WriteInt(QStringLiteral("ControllerSyncUniverse"), kept.SyncUniverse);
    registry.WriteInt(QStringLiteral("ControllerArtSync"), kept.ArtSync ? 1 : 0);
    registry.WriteInt(QStringLiteral("ControllerMulticast"), kept.Multicast ? 1 : 0);
    registry.WriteStr(QStringLiteral("ControllerInterface"), kept.Interface);
    if (kept.Cid.size() == 16)
        registry.WriteStr(QStringLiteral("ControllerCid"), QString::fromLatin1(kept.Cid.toHex()));
    const QString error = registry.WriteError();
    registry.CloseSection();
    return error;
}

QString CheckControllerChoice(const TControllerChoice& choice)
{
    if (choice.IsCard() && !choice.HasOwnControllers())
        return {};
    QString error;
    if (!choice.IsCard() &&
        !(error = CheckAddress(choice, choice.Kind, choice.Host, choice.Port, QString())).isEmpty())
        return error;
    for (int g = 0; g < kMappedGroups; ++g) {
        const TGroupController& own = choice.Own[size_t(g)];
        if (!own.Own)
            continue;
        if (own.Kind == TControllerKind::Card)
            return QStringLiteral("组 %1 自己的控制器应为 E1.31、Art-Net 或 DDP").arg(g + 1);
        if (!(error = CheckAddress(choice, own.Kind, own.Host, own.Port,
                                   QStringLiteral("组 %1 的").arg(g + 1)))
                 .isEmpty())
            return error;
    }
    if (choice.Brightness < 1 || choice.Brightness > 100)
        return QStringLiteral("亮度 %1 超出范围 (1 到 100)").arg(choice.Brightness);
    if (choice.Priority < 0 || choice.Priority > 200)
        return QStringLiteral("E1.31 优先级 %1 超出范围 (0 到 200)").arg(choice.Priority);
    if (choice.E131Sync && (choice.SyncUniverse < 1 || choice.SyncUniverse > kE131MaxUniverse))
        return QStringLiteral("同步 universe %1 超出范围 (1 到 63999)").arg(choice.SyncUniverse);
    // Each group's channels as a range of one line on its controller: universe x 512 + slot
    // (or DDP bytes).
    struct TRange {
        int64_t From, To;
        int Group;
    };
    std::map<QString, std::vector<TRange>> controllers;
    for (int g = 0; g < kMappedGroups; ++g) {
        const TControllerKind kind = choice.KindOf(g);
        if (kind == TControllerKind::Card)
            continue;
        std::vector<TRange>& ranges = controllers[ControllerKey(choice, g)];
        const TGroupMapping& m = choice.Groups[size_t(g)];
        if (!ValidColourOrder(m.Order))
            return QStringLiteral("组 %1 的颜色顺序“%2”无效 (RGB、RBG、GRB、GBR、BRG 或 BGR)")
                .arg(g + 1)
                .arg(QString::fromStdString(m.Order));
        if (kind == TControllerKind::Ddp) {
            if (int64_t(m.DdpOffset) + 3 * kMappedPoints > 0xFFFFFFFFLL)
                return QStringLiteral("组 %1 的 DDP 偏移 %2 超出范围").arg(g + 1).arg(m.DdpOffset);
            ranges.push_back(
                {int64_t(m.DdpOffset), int64_t(m.DdpOffset) + 3 * kMappedPoints - 1, g});
            continue;
        }
        const bool art = kind == TControllerKind::ArtNet;
        if (m.PerUniverse != 510 && m.PerUniverse != 512)
            return QStringLiteral("组 %1 每个 universe 的通道数应为 510 或 512").arg(g + 1);
        if (m.Channel < 1 || m.Channel > m.PerUniverse)
            return QStringLiteral("组 %1 的起始通道 %2 超出范围 (1 到 %3)")
                .arg(g + 1)
                .arg(m.Channel)
                .arg(m.PerUniverse);
        const TChannelPlace last = ChannelPlace(m, kMappedPoints, 2);
        const int high = art ? kArtNetMaxPortAddress + 1 : kE131MaxUniverse;
        if (m.Universe < 1 || last.Universe > high) {
            if (art)
                return QStringLiteral("组 %1 的 Port-Address 超出范围 (0 到 32767, 全组需要到 %2)")
                    .arg(g + 1)
                    .arg(last.Universe - 1);
            return QStringLiteral("组 %1 的 universe 超出范围 (1 到 63999, 全组需要到 %2)")
                .arg(g + 1)
                .arg(last.Universe);
        }
        ranges.push_back({int64_t(m.Universe) * 512 + (m.Channel - 1),
                          int64_t(last.Universe) * 512 + last.Slot, g});
    }
    for (auto& [key, ranges] : controllers) {
        std::sort(ranges.begin(), ranges.end(),
                  [](const TRange& a, const TRange& b) { return a.From < b.From; });
        for (size_t i = 1; i < ranges.size(); ++i)
            if (ranges[i].From <= ranges[i - 1].To) {
                const int a = std::min(ranges[i].Group, ranges[i - 1].Group);
                const int b = std::max(ranges[i].Group, ranges[i - 1].Group);
                QString said = QStringLiteral("组 %1 和组 %2 的通道重叠").arg(a + 1).arg(b + 1);
                // With several controllers, the one they share is named.
                if (choice.HasOwnControllers())
                    said +=
                        QStringLiteral(" (同在控制器 %1 上)").arg(GroupControllerTitle(choice, a));
                return said;
            }
    }
    return {};
}

QString GroupControllerTitle(const TControllerChoice& choice, int g)
{
    const TGroupController& own = choice.Own[size_t(g)];
    const TControllerKind kind = choice.KindOf(g);
    if (own.Own)
        return TitleOf(kind, own.Host, own.Port, Multicasts(choice, kind));
    return ControllerTitle(choice);
}

QString ControllerKindName(TControllerKind kind)
{
    switch (kind) {
    case TControllerKind::E131:
        return QStringLiteral("E1.31");
    case TControllerKind::ArtNet:
        return QStringLiteral("Art-Net");
    case TControllerKind::Ddp:
        return QStringLiteral("DDP");
    case TControllerKind::Card:
        break;
    }
    return QStringLiteral("控制卡");
}

QString ControllerTitle(const TControllerChoice& choice)
{
    return TitleOf(choice.Kind, choice.Host, choice.Port, Multicasts(choice, choice.Kind));
}

bool InterfaceAddresses(const QString& name, QString& address, QString& broadcast)
{
    const QNetworkInterface found = QNetworkInterface::interfaceFromName(name);
    for (const QNetworkAddressEntry& entry : found.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            address = entry.ip().toString();
            broadcast = entry.broadcast().isNull() ? address : entry.broadcast().toString();
            return true;
        }
    return false;
}

TOpenControllerSettings OpenSettingsOf(const TControllerChoice& choice)
{
    TOpenControllerSettings settings;
    settings.Kind = choice.Kind;
    settings.Host = choice.Host.toStdString();
    settings.Port = uint16_t(choice.Port);
    settings.Brightness = choice.Brightness;
    settings.Groups = choice.Groups;
    if (choice.Cid.size() == 16)
        std::memcpy(settings.Cid.data(), choice.Cid.constData(), 16);
    settings.Priority = uint8_t(std::clamp(choice.Priority, 0, 200));
    settings.Preview = choice.Preview;
    settings.Sync = choice.Kind == TControllerKind::E131     ? choice.E131Sync
                    : choice.Kind == TControllerKind::ArtNet ? choice.ArtSync
                                                             : false;
    settings.SyncAddress = choice.E131Sync ? uint16_t(choice.SyncUniverse) : 0;
    settings.Multicast = choice.Multicast;
    if (!choice.Interface.isEmpty()) {
        QString address, broadcast;
        // An interface that is gone (or has no IPv4 address) sends nothing elsewhere: the
        // socket cannot be bound and the link does not open.
        settings.InterfaceAddress = InterfaceAddresses(choice.Interface, address, broadcast)
                                        ? address.toStdString()
                                        : std::string("none");
    }
    return settings;
}

TOpenControllerSettings GroupSettingsOf(const TControllerChoice& choice, int g)
{
    TControllerChoice group = choice;
    const TGroupController& own = choice.Own[size_t(g)];
    if (own.Own) {
        group.Kind = own.Kind;
        group.Host = own.Host;
        group.Port = own.Port;
    }
    return OpenSettingsOf(group);
}

std::unique_ptr<TLinkController> MakeChoiceController(const TControllerChoice& choice,
                                                      std::unique_ptr<TLinkController> card)
{
    std::unique_ptr<TLinkController> shared =
        choice.IsCard() ? std::move(card) : MakeOpenController(OpenSettingsOf(choice));
    if (!choice.HasOwnControllers())
        return shared;
    std::vector<std::unique_ptr<TLinkController>> controllers;
    controllers.push_back(std::move(shared));
    std::map<QString, int> index;
    std::array<int, kMappedGroups> of{};
    for (int g = 0; g < kMappedGroups; ++g)
        if (!choice.Own[size_t(g)].Own)
            index.emplace(ControllerKey(choice, g), 0);
    for (int g = 0; g < kMappedGroups; ++g) {
        if (!choice.Own[size_t(g)].Own)
            continue;
        const QString key = ControllerKey(choice, g);
        const auto found = index.find(key);
        if (found != index.end()) {
            of[size_t(g)] = found->second;
            continue;
        }
        of[size_t(g)] = int(controllers.size());
        index.emplace(key, int(controllers.size()));
        controllers.push_back(MakeOpenController(GroupSettingsOf(choice, g)));
    }
    return MakeGroupControllers(std::move(controllers), of);
}
