/*
 * Turns the controller library's result codes and the link settings into a TLinkState and into the
 * texts that tell the user about it. StateOfOpening maps the result of an opening call, while
 * MissingLinkSetting checks the settings and names the one that an Incomplete state is about. That
 * name goes to LinkStateText and LinkStateHint, which keep nothing between calls and return an
 * empty text for Closed.
 */
#include "link/LinkState.h"

TLinkState StateOfOpening(int32_t result)
{
    switch (result) {
    case kLinkOk:
        return TLinkState::Connected;
    case kLinkRefused:
        return TLinkState::Refused;
    case kLinkNoReply:
        return TLinkState::NoAnswer;
    case kLinkPortError:
        return TLinkState::PortUnavailable;
    case kLinkBadArgument:
        return TLinkState::BadSettings;
    // kLinkNotOpen, kLinkIoError and codes unknown here end up as Failed.
    default:
        return TLinkState::Failed;
    }
}

QString MissingLinkSetting(const TCommSettings& comm)
{
    if (comm.RemoteIP.isEmpty())
        return QStringLiteral("RemoteIP");
    if (comm.CommPort == 0)
        return QStringLiteral("CommPort");
    // Each kind of link needs its own last setting: a serial link with CommPort 3 and BaudRate 0
    // gives "BaudRate", whatever UDPPort holds.
    if (!comm.ComTransfer && comm.UDPPort == 0)
        return QStringLiteral("UDPPort");
    if (comm.ComTransfer && comm.BaudRate == 0)
        return QStringLiteral("BaudRate");
    return {};
}

QString LinkStateText(TLinkState state, const QString& missing)
{
    // The switch has no default, so a compiler can warn about a state added without a text.
    switch (state) {
    case TLinkState::Closed:
        return {};
    case TLinkState::Incomplete:
        // With missing = "UDPPort" the panel shows 未设置UDPPort; the other states ignore missing.
        return QStringLiteral("未设置") + missing;
    case TLinkState::LibraryMissing:
        return QStringLiteral("缺少DrovanLink");
    case TLinkState::Opening:
        return QStringLiteral("正在连接");
    case TLinkState::Connected:
        return QStringLiteral("已连接");
    case TLinkState::Refused:
        return QStringLiteral("连接被拒绝");
    case TLinkState::NoAnswer:
        return QStringLiteral("控制卡无应答");
    case TLinkState::PortUnavailable:
        return QStringLiteral("无法打开端口");
    case TLinkState::BadSettings:
        return QStringLiteral("连接设置有误");
    case TLinkState::Failed:
        return QStringLiteral("连接出错");
    }
    return {};
}

QString LinkStateHint(TLinkState state, const QString& missing)
{
    switch (state) {
    case TLinkState::Closed:
        return {};
    case TLinkState::Incomplete:
        return QStringLiteral("连接设置不全, 未连接控制卡: 请在 Halvora.conf 中设置 %1")
            .arg(missing);
    case TLinkState::LibraryMissing:
        return QStringLiteral("程序目录中没有控制卡库 DrovanLink, 无法连接控制卡");
    case TLinkState::Opening:
        return QStringLiteral("正在连接控制卡");
    case TLinkState::Connected:
        return QStringLiteral("控制卡已连接");
    case TLinkState::Refused:
        return QStringLiteral("控制卡拒绝连接: 请检查 Tessaline.conf 中的访问口令 NetAccessText");
    case TLinkState::NoAnswer:
        return QStringLiteral("控制卡没有应答: 请检查控制卡的电源和连线, 以及 RemoteIP、UDPPort "
                              "或串口的设置");
    case TLinkState::PortUnavailable:
        return QStringLiteral("无法打开串口或网络端口: 请检查 CommPort 和 DrovanLink.conf 中"
                              "的串口对应");
    case TLinkState::BadSettings:
        return QStringLiteral("控制卡库不接受连接设置: 请检查 RemoteIP、UDPPort 或 BaudRate");
    case TLinkState::Failed:
        return QStringLiteral("与控制卡通讯出错");
    }
    return {};
}
