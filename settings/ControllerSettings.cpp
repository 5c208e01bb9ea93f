#include "settings/ControllerSettings.h"

#include "settings/MyRegistry.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstring>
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

bool TControllerChoice::operator==(const TControllerChoice& o) const
{
    if (Kind != o.Kind || Host != o.Host || Port != o.Port || Brightness != o.Brightness ||
        Cid != o.Cid)
        return false;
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
    for (int g = 0; g < kMappedGroups; ++g)
        ReadGroup(registry.ReadStr(GroupKey(g), QString()), choice.Groups[size_t(g)]);
    choice.Cid = QByteArray::fromHex(
        registry.ReadStr(QStringLiteral("ControllerCid"), QString()).toLatin1());
    registry.CloseSection();
    // A stored choice that no longer passes the checks is not used: the card, as by default.
    if (!choice.IsCard() && !CheckControllerChoice(choice).isEmpty())
        choice.Kind = TControllerKind::Card;
    if (!choice.IsCard() && choice.Cid.size() != 16) {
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
    if (!kept.IsCard() && kept.Cid.size() != 16)
        kept.Cid = QUuid::createUuid().toRfc4122();
    registry.OpenSection(kToolSection);
    registry.WriteStr(QStringLiteral("ControllerKind"), KindKey(kept.Kind));
    registry.WriteStr(QStringLiteral("ControllerHost"), kept.Host);
    registry.WriteInt(QStringLiteral("ControllerPort"), kept.Port);
    registry.WriteInt(QStringLiteral("ControllerBrightness"), kept.Brightness);
    for (int g = 0; g < kMappedGroups; ++g)
        registry.WriteStr(GroupKey(g), GroupText(kept.Groups[size_t(g)]));
    if (kept.Cid.size() == 16)
        registry.WriteStr(QStringLiteral("ControllerCid"), QString::fromLatin1(kept.Cid.toHex()));
    const QString error = registry.WriteError();
    registry.CloseSection();
    return error;
}

QString CheckControllerChoice(const TControllerChoice& choice)
{
    if (choice.IsCard())
        return {};
    if (!HostNameValid(choice.Host))
        return QStringLiteral("控制器地址“%1”不是 IPv4 地址, 也不是主机名").arg(choice.Host);
    if (choice.Port < 0 || choice.Port > 65535)
        return QStringLiteral("端口 %1 超出范围 (1 到 65535, 0 为默认端口)").arg(choice.Port);
    if (choice.Brightness < 1 || choice.Brightness > 100)
        return QStringLiteral("亮度 %1 超出范围 (1 到 100)").arg(choice.Brightness);
    const bool art = choice.Kind == TControllerKind::ArtNet;
    // Each group's channels as a range of one line: universe x 512 + slot (or DDP bytes).
    struct TRange {
        int64_t From, To;
        int Group;
    };
    std::vector<TRange> ranges;
    for (int g = 0; g < kMappedGroups; ++g) {
        const TGroupMapping& m = choice.Groups[size_t(g)];
        if (!ValidColourOrder(m.Order))
            return QStringLiteral("组 %1 的颜色顺序“%2”无效 (RGB、RBG、GRB、GBR、BRG 或 BGR)")
                .arg(g + 1)
                .arg(QString::fromStdString(m.Order));
        if (choice.Kind == TControllerKind::Ddp) {
            if (int64_t(m.DdpOffset) + 3 * kMappedPoints > 0xFFFFFFFFLL)
                return QStringLiteral("组 %1 的 DDP 偏移 %2 超出范围").arg(g + 1).arg(m.DdpOffset);
            ranges.push_back(
                {int64_t(m.DdpOffset), int64_t(m.DdpOffset) + 3 * kMappedPoints - 1, g});
            continue;
        }
        if (m.PerUniverse != 510 && m.PerUniverse != 512)
            return QStringLiteral("组 %1 每个 universe 的通道数应为 510 或 512").arg(g + 1);
        if (m.Channel < 1 || m.Channel > m.PerUniverse)
            return QStringLiteral("组 %1 的起始通道 %2 超出范围 (1 到 %3)")
                .arg(g + 1)
                .arg(m.Channel)
                .arg(m.PerUniverse);
        const TChannelPlace last = ChannelPlace(m, kMappedPoints, 2);
        const int low = art ? 1 : 1, high = art ? kArtNetMaxPortAddress + 1 : kE131MaxUniverse;
        if (m.Universe < low || last.Universe > high) {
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
    std::sort(ranges.begin(), ranges.end(),
              [](const TRange& a, const TRange& b) { return a.From < b.From; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].From <= ranges[i - 1].To) {
            const int a = std::min(ranges[i].Group, ranges[i - 1].Group) + 1;
            const int b = std::max(ranges[i].Group, ranges[i - 1].Group) + 1;
            return QStringLiteral("组 %1 和组 %2 的通道重叠").arg(a).arg(b);
        }
    return {};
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
    if (choice.IsCard())
        return ControllerKindName(choice.Kind);
    QString title = ControllerKindName(choice.Kind) + QLatin1Char(' ') + choice.Host;
    if (choice.Port != 0 && choice.Port != DefaultPort(choice.Kind))
        title += QLatin1Char(':') + QString::number(choice.Port);
    return title;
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
    return settings;
}
