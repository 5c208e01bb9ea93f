// The controller settings: what is kept and refused, their store in the tool's section, and the
// window's dialog (bad input named and nothing saved, the test lighting point 1, the link moved
// to the open protocol and its panel naming it) against the practice card's E1.31 receiver.
#include "TestSupport.h"
#include "app/ControllerFrm.h"
#include "app/MainFrm.h"
#include "link/PointIndication.h"
#include "settings/ControllerSettings.h"
#include "settings/MyRegistry.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ControllerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Config.path());
#ifdef Q_OS_WIN
        // The registry outlives a case, unlike the folder: each case starts from no settings.
        QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Vexmoor"), QSettings::NativeFormat)
            .remove(QString());
#endif
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QFile::decodeName(qgetenv("XDG_CONFIG_HOME")));
    }
    QTemporaryDir Config;
};

TControllerChoice E131At(const QString& host)
{
    TControllerChoice choice;
    choice.Kind = TControllerKind::E131;
    choice.Host = host;
    return choice;
}

} // namespace

TEST_F(ControllerSettingsTest, WhatIsKeptAndWhatIsRefused)
{
    const auto with = [](auto change) {
        TControllerChoice choice = E131At(QStringLiteral("192.168.1.50"));
        change(choice);
        return choice;
    };
    const struct {
        const char* Name;
        TControllerChoice Choice;
        const char* Says; // empty: kept
    } cases[] = {
        {"the card", TControllerChoice(), ""},
        {"an IPv4 address", E131At("192.168.1.50"), ""},
        {"a host name", E131At("wled-sign.local"), ""},
        {"no address", E131At(""), "不是 IPv4 地址"},
        {"three parts", E131At("192.168.1"), "不是 IPv4 地址"},
        {"a part beyond 255", E131At("192.168.1.300"), "不是 IPv4 地址"},
        {"a blank", E131At("my host"), "不是 IPv4 地址"},
        {"a port", with([](TControllerChoice& c) { c.Port = 70000; }), "端口 70000"},
        {"the last universe", with([](TControllerChoice& c) { c.Groups[15].Universe = 63990; }),
         "universe 超出范围"},
        {"universe 0", with([](TControllerChoice& c) { c.Groups[0].Universe = 0; }),
         "universe 超出范围"},
        {"a shared universe", with([](TControllerChoice& c) { c.Groups[1].Universe = 13; }),
         "组 1 和组 2 的通道重叠"},
        {"a channel", with([](TControllerChoice& c) { c.Groups[2].Channel = 511; }), "起始通道"},
        {"511 a universe", with([](TControllerChoice& c) { c.Groups[2].PerUniverse = 511; }),
         "510 或 512"},
        {"an order", with([](TControllerChoice& c) { c.Groups[4].Order = "RGW"; }), "颜色顺序"},
        {"brightness", with([](TControllerChoice& c) { c.Brightness = 0; }), "亮度"},
        {"DDP offsets apart", with([](TControllerChoice& c) { c.Kind = TControllerKind::Ddp; }),
         ""},
        {"DDP offsets overlapping", with([](TControllerChoice& c) {
             c.Kind = TControllerKind::Ddp;
             c.Groups[7].DdpOffset = c.Groups[6].DdpOffset + 3;
         }),
         "组 7 和组 8 的通道重叠"},
        {"Art-Net Port-Addresses", with([](TControllerChoice& c) {
             c.Kind = TControllerKind::ArtNet;
             c.Groups[15].Universe = 32767;
         }),
         "Port-Address 超出范围"},
        // Groups on controllers of their own: channels overlap only on the same controller.
        {"a shared universe on another controller", with([](TControllerChoice& c) {
             c.Groups[1].Universe = 1;
             c.Own[1] = {true, TControllerKind::E131, "192.168.1.51", 0};
         }),
         ""},
        {"a shared universe on the same controller named again", with([](TControllerChoice& c) {
             c.Groups[1].Universe = 1;
             c.Own[1] = {true, TControllerKind::E131, "192.168.1.50", 5568};
         }),
         "组 1 和组 2 的通道重叠 (同在控制器 E1.31 192.168.1.50 上)"},
        {"two groups on one controller of their own", with([](TControllerChoice& c) {
             c.Groups[3].Universe = 1;
             c.Groups[5].Universe = 5;
             c.Own[3] = {true, TControllerKind::E131, "sign.local", 0};
             c.Own[5] = {true, TControllerKind::E131, "SIGN.local", 0};
         }),
         "组 4 和组 6 的通道重叠 (同在控制器 E1.31 sign.local 上)"},
        {"the same universes over another protocol", with([](TControllerChoice& c) {
             c.Own[1] = {true, TControllerKind::ArtNet, "192.168.1.50", 0};
             c.Groups[1].Universe = 1;
         }),
         ""},
        {"a group's own address", with([](TControllerChoice& c) {
             c.Own[2] = {true, TControllerKind::Ddp, "10.0.0", 0};
         }),
         "组 3 的控制器地址“10.0.0”不是 IPv4 地址"},
        {"a group's own port", with([](TControllerChoice& c) {
             c.Own[2] = {true, TControllerKind::Ddp, "10.0.0.2", 65536};
         }),
         "组 3 的端口 65536"},
        {"a group on the card of its own", with([](TControllerChoice& c) {
             c.Own[2] = {true, TControllerKind::Card, "10.0.0.2", 0};
         }),
         "组 3 自己的控制器应为"},
        {"the card shared, one group on E1.31",
         [] {
             TControllerChoice c;
             c.Own[0] = {true, TControllerKind::E131, "10.0.0.2", 0};
             return c;
         }(),
         ""},
        {"the card shared, a group's mapping checked",
         [] {
             TControllerChoice c;
             c.Own[0] = {true, TControllerKind::E131, "10.0.0.2", 0};
             c.Groups[0].Channel = 600;
             return c;
         }(),
         "组 1 的起始通道 600"},
        {"the card's groups are not checked",
         [] {
             TControllerChoice c;
             c.Own[0] = {true, TControllerKind::E131, "10.0.0.2", 0};
             c.Groups[1].Channel = 600;
             return c;
         }(),
         ""},
        // E1.31's own options.
        {"priority 200", with([](TControllerChoice& c) { c.Priority = 200; }), ""},
        {"priority 201", with([](TControllerChoice& c) { c.Priority = 201; }), "优先级 201"},
        {"a sync universe", with([](TControllerChoice& c) {
             c.E131Sync = true;
             c.SyncUniverse = 64000;
         }),
         "同步 universe 64000"},
        {"multicast needs no address", with([](TControllerChoice& c) {
             c.Multicast = true;
             c.Host.clear();
         }),
         ""},
        {"multicast universes are one line", with([](TControllerChoice& c) {
             c.Multicast = true;
             c.Own[1] = {true, TControllerKind::E131, "192.168.1.51", 0};
             c.Groups[1].Universe = 1;
         }),
         "组 1 和组 2 的通道重叠 (同在控制器 E1.31 组播 上)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString said = CheckControllerChoice(c.Choice);
        if (*c.Says == 0)
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.Says))) << said.toStdString();
    }
}

TEST_F(ControllerSettingsTest, KeptInTheToolsSectionWithOneSourceIdPerInstall)
{
    FMyRegistry registry;
    EXPECT_TRUE(LoadControllerChoice(registry).IsCard()) << "the card when nothing is stored";

    TControllerChoice choice = E131At(QStringLiteral("10.1.2.3"));
    choice.Port = 5569;
    choice.Brightness = 40;
    choice.Groups[3].Universe = 300;
    choice.Groups[3].Order = "GRB";
    ASSERT_TRUE(SaveControllerChoice(registry, choice).isEmpty());
    const TControllerChoice back = LoadControllerChoice(registry);
    EXPECT_EQ(back.Kind, TControllerKind::E131);
    EXPECT_EQ(back.Host, choice.Host);
    EXPECT_EQ(back.Port, 5569);
    EXPECT_EQ(back.Brightness, 40);
    EXPECT_EQ(back.Groups[3].Universe, 300);
    EXPECT_EQ(back.Groups[3].Order, "GRB");
    EXPECT_EQ(back.Groups[4].Universe, 53);
    ASSERT_EQ(back.Cid.size(), 16);
    EXPECT_EQ(LoadControllerChoice(registry).Cid, back.Cid) << "the same source from now on";
    EXPECT_EQ(ControllerTitle(back), QStringLiteral("E1.31 10.1.2.3:5569"));

    // The options and the groups' own controllers.
    choice.Priority = 150;
    choice.Preview = true;
    choice.E131Sync = true;
    choice.SyncUniverse = 7000;
    choice.ArtSync = true;
    choice.Multicast = true;
    // The loopback, by whatever name the system gives it.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (i.flags() & QNetworkInterface::IsLoopBack)
            choice.Interface = i.name();
    QString address, broadcast;
    ASSERT_TRUE(InterfaceAddresses(choice.Interface, address, broadcast));
    choice.Own[2] = {true, TControllerKind::Ddp, QStringLiteral("10.1.2.4"), 4049};
    choice.Own[9] = {true, TControllerKind::ArtNet, QStringLiteral("node.local"), 0};
    choice.Cid = back.Cid;
    ASSERT_TRUE(CheckControllerChoice(choice).isEmpty());
    ASSERT_TRUE(SaveControllerChoice(registry, choice).isEmpty());
    EXPECT_TRUE(LoadControllerChoice(registry) == choice);
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value("ControllerGroup3Own"),
              QStringLiteral("ddp,10.1.2.4,4049"));
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value("ControllerGroup4Own"), QString());
    const TOpenControllerSettings open = OpenSettingsOf(choice);
    EXPECT_EQ(open.Priority, 150);
    EXPECT_TRUE(open.Preview);
    EXPECT_TRUE(open.Sync);
    EXPECT_EQ(open.SyncAddress, 7000);
    EXPECT_TRUE(open.Multicast);
    EXPECT_EQ(open.InterfaceAddress, "127.0.0.1");
    EXPECT_TRUE(GroupSettingsOf(choice, 9).Sync) << "Art-Net's ArtSync";
    EXPECT_FALSE(GroupSettingsOf(choice, 2).Sync) << "DDP has none";
    choice.Interface = QStringLiteral("no-such-interface");
    EXPECT_EQ(OpenSettingsOf(choice).InterfaceAddress, "none") << "never the system's choice";

    // A group whose own controller no longer passes leaves the whole choice: the card.
    PutSettings(QStringLiteral("Tessaline"), {{"ControllerGroup3Own", "ddp,10.1.2,0"}});
    const TControllerChoice refused = LoadControllerChoice(registry);
    EXPECT_TRUE(refused.IsCard());
    EXPECT_FALSE(refused.HasOwnControllers());

    // A value changed by hand that no longer passes is not used: the card, as by default.
    PutSettings(QStringLiteral("Tessaline"), {{"ControllerHost", "not an address"}});
    EXPECT_TRUE(LoadControllerChoice(registry).IsCard());
}

TEST_F(ControllerSettingsTest, TheDialogRefusesBadInputTestsAndMovesTheLinkToTheProtocol)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:0", "--random-screen", "3",
                            "--outputs", "2"}));
    const QString e131 = card.NextLine();
    ASSERT_TRUE(e131.startsWith(QLatin1String("E131 ")));
    const int port = e131.mid(5).toInt();

    TScriptedPrompts prompts;
    auto form = std::make_unique<TFormMain>(&prompts, RecordingDll());
    form->TimerDisplay->stop();
    SettleLink(*form);
    const QString cardPanel = form->StatusText(3);

    QStringList results;
    int shown = 0;
    prompts.OnDialog = [&](QDialog& dialog) {
        auto* f = qobject_cast<TControllerForm*>(&dialog);
        if (!f)
            return int(QDialog::Rejected);
        ++shown;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("控制器设置"));
        f->ComboKind->setCurrentIndex(1);
        emit f->ComboKind->activated(1);
        EXPECT_TRUE(f->EditHost->isEnabled());
        f->EditHost->setText(QStringLiteral("127.0.0.300"));
        f->EditPort->setValue(port);
        f->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        EXPECT_TRUE(f->isVisible() || f->result() != QDialog::Accepted);
        f->GroupTable->item(1, 0)->setText(QStringLiteral("x"));
        f->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        FMyRegistry stored;
        EXPECT_TRUE(LoadControllerChoice(stored).IsCard()) << "nothing saved from bad input";
        f->GroupTable->item(1, 0)->setText(QStringLiteral("14"));
        f->EditHost->setText(QStringLiteral("127.0.0.1"));
        f->BtnTest->click();
        results << f->TestResult->text();
        // A second later the test point moves on along the string.
        QElapsedTimer moving;
        moving.start();
        while (moving.elapsed() < 1400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        f->accept();
        return f->result();
    };
    form->MenuControllerClick();
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(prompts.Errors.size(), 2);
    EXPECT_TRUE(prompts.Errors[0].contains(QStringLiteral("127.0.0.300")));
    EXPECT_TRUE(prompts.Errors[1].contains(QStringLiteral("不是数字")));
    EXPECT_EQ(results, QStringList({QStringLiteral("已点亮组 1 的第 1 点")}));

    // The test lit point 1 of group 1, then point 2, and ended its stream; the link then moved
    // over.
    QStringList lines;
    for (QString line; !(line = card.NextLine(2000)).isEmpty();) {
        if (line.startsWith(QLatin1String("LIT ")) && line.endsWith(QLatin1String("ffffff")))
            lines << line.section(QLatin1Char(' '), 0, 2);
        if (line.startsWith(QLatin1String("LIT 1 2 ")))
            break;
    }
    EXPECT_EQ(lines.mid(0, 2), QStringList({"LIT 1 1", "LIT 1 2"}));
    SettleLink(*form);
    EXPECT_EQ(form->StatusText(3), QStringLiteral("E1.31 已连接"));
    EXPECT_TRUE(
        form->StatusPanels[3]->toolTip().contains(QStringLiteral("127.0.0.1:%1").arg(port)));
    EXPECT_NE(form->StatusText(3), cardPanel);
    FMyRegistry registry;
    EXPECT_EQ(LoadControllerChoice(registry).Kind, TControllerKind::E131);

    // The live indication lights through it; at the end its stream is terminated.
    form->Session()->SetPoint(5);
    for (int tick = 0; tick <= kSettleTicks; ++tick)
        form->TimerDisplayTimer();
    bool lit = false;
    for (QString line; !lit && !(line = card.NextLine(2000)).isEmpty();)
        lit = line.startsWith(QLatin1String("LIT 1 5 ")) && line.endsWith(QLatin1String("ffffff"));
    EXPECT_TRUE(lit);
    form->close();
    form.reset();
    int terminated = 0;
    for (QString line; !(line = card.NextLine(1000)).isEmpty();)
        terminated += line.startsWith(QLatin1String("TERMINATED ")) ? 1 : 0;
    EXPECT_GE(terminated, 3);
}

TEST_F(ControllerSettingsTest, AGroupOnAControllerOfItsOwnBesideTheCard)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0", "--e131", "127.0.0.1:0", "--random-screen", "3",
                            "--outputs", "3"}));
    const QString e131 = card.NextLine();
    ASSERT_TRUE(e131.startsWith(QLatin1String("E131 ")));
    const int port = e131.mid(5).toInt();

    // The card set up in the player's settings: its link opens, and the groups' own with it.
    PutSettings(QStringLiteral("Halvora"),
                {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}, {"UDPPort", "6000"}});
    TScriptedPrompts prompts;
    auto form = std::make_unique<TFormMain>(&prompts, RecordingDll());
    form->TimerDisplay->stop();
    SettleLink(*form);
    const QString cardPanel = form->StatusText(3);

    prompts.OnDialog = [&](QDialog& dialog) {
        auto* f = qobject_cast<TControllerForm*>(&dialog);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(f->ComboKind->currentIndex(), 0) << "the card stays the shared controller";
        // Groups 2 and 3 on the practice card's E1.31, group 3 first on group 2's universes.
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        for (int g : {1, 2}) {
            QComboBox* kind = f->GroupKind(g);
            EXPECT_EQ(kind->currentText(), QStringLiteral("共用"));
            kind->setCurrentIndex(1);
            emit kind->activated(1);
            f->GroupTable->item(g, 6)->setText(address);
        }
        f->GroupTable->item(2, 0)->setText(QStringLiteral("20"));
        f->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        FMyRegistry stored;
        EXPECT_FALSE(LoadControllerChoice(stored).HasOwnControllers())
            << "nothing saved from an overlap";
        f->GroupTable->item(2, 6)->setText(QStringLiteral("127.0.0.1:x"));
        f->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        f->GroupTable->item(2, 6)->setText(address);
        f->GroupTable->item(2, 0)->setText(QStringLiteral("27"));
        f->accept();
        return f->result();
    };
    form->MenuControllerClick();
    ASSERT_EQ(prompts.Errors.size(), 2);
    EXPECT_EQ(
        prompts.Errors[0],
        QStringLiteral("组 2 和组 3 的通道重叠 (同在控制器 E1.31 127.0.0.1:%1 上)").arg(port));
    EXPECT_TRUE(prompts.Errors[1].contains(QStringLiteral("组 3 的控制器地址“127.0.0.1:x”")));
    FMyRegistry registry;
    const TControllerChoice kept = LoadControllerChoice(registry);
    EXPECT_TRUE(kept.IsCard());
    EXPECT_TRUE(kept.Own[1].Own && kept.Own[2].Own && !kept.Own[0].Own);
    EXPECT_EQ(kept.Own[2].Port, port);

    // The card's panel, its tip naming the groups' own controller.
    SettleLink(*form);
    EXPECT_EQ(form->StatusText(3), cardPanel);
    EXPECT_TRUE(form->StatusPanels[3]->toolTip().contains(
        QStringLiteral("组 3: E1.31 127.0.0.1:%1").arg(port)));

    // Group 2's point reaches the practice card, group 1's the card's library.
    form->Session()->SetGroup(1);
    form->Session()->SetPoint(2);
    for (int tick = 0; tick <= kSettleTicks; ++tick)
        form->TimerDisplayTimer();
    bool lit = false;
    for (QString line; !lit && !(line = card.NextLine(2000)).isEmpty();)
        lit = line.startsWith(QLatin1String("LIT 2 2 ")) && line.endsWith(QLatin1String("ffffff"));
    EXPECT_TRUE(lit);
    gDllCalls.clear();
    form->Session()->SetGroup(0);
    form->Session()->SetPoint(3);
    for (int tick = 0; tick <= kSettleTicks; ++tick)
        form->TimerDisplayTimer();
    SettleLink(*form);
    bool pixel = false;
    for (const std::string& call : gDllCalls)
        pixel = pixel || call.rfind("SetPixel", 0) == 0;
    EXPECT_TRUE(pixel);
    form->close();
    form.reset();
    int terminated = 0;
    for (QString line; !(line = card.NextLine(1000)).isEmpty();)
        terminated += line.startsWith(QLatin1String("TERMINATED ")) ? 1 : 0;
    EXPECT_GE(terminated, 3) << "the own controller's stream ends at exit";
}

TEST_F(ControllerSettingsTest, TheDialogsProtocolOptionsAndDiscoveryOnTheChosenInterfaceOnly)
{
    TCardProcess card;
    ASSERT_TRUE(card.Start({"--udp", "127.0.0.1:0", "--artnet", "127.0.0.1:0"}));
    const QString artnet = card.NextLine();
    ASSERT_TRUE(artnet.startsWith(QLatin1String("ARTNET ")));

    TScriptedPrompts prompts;
    TControllerChoice start;
    start.Kind = TControllerKind::ArtNet;
    TControllerForm f(start, prompts);
    EXPECT_TRUE(f.CheckArtSync->isEnabled());
    EXPECT_FALSE(f.EditPriority->isEnabled()) << "E1.31's options only where E1.31 is used";
    EXPECT_EQ(f.EditPriority->value(), 100);

    // Discovery needs an interface: nothing is sent before one is chosen.
    f.EditPort->setValue(artnet.mid(7).toInt());
    f.BtnDiscover->click();
    ASSERT_EQ(prompts.Errors.size(), 1);
    EXPECT_EQ(prompts.Errors[0], QStringLiteral("请先选择查找节点所用的网卡"));
    EXPECT_EQ(f.NodeList->count(), 0);
    QString loopback;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (i.flags() & QNetworkInterface::IsLoopBack)
            loopback = i.name();
    const int at = f.ComboInterface->findData(loopback);
    ASSERT_GE(at, 0);
    f.ComboInterface->setCurrentIndex(at);
    f.EditHost->setText(QStringLiteral("127.0.0.1"));
    f.BtnDiscover->click();
    ASSERT_EQ(f.NodeList->count(), 1);
    EXPECT_TRUE(f.NodeList->item(0)->text().startsWith(QStringLiteral("practice card  127.0.0.1")))
        << f.NodeList->item(0)->text().toStdString();

    // E1.31 for group 2: its options open up and are read into the choice.
    f.GroupKind(1)->setCurrentIndex(1);
    emit f.GroupKind(1)->activated(1);
    f.GroupTable->item(1, 6)->setText(QStringLiteral("10.0.0.9"));
    EXPECT_TRUE(f.EditPriority->isEnabled());
    f.EditPriority->setValue(180);
    f.CheckPreview->setChecked(true);
    f.CheckSync->setChecked(true);
    f.EditSyncUniverse->setValue(6000);
    f.CheckMulticast->setChecked(true);
    f.CheckArtSync->setChecked(true);
    TControllerChoice read;
    QString error;
    ASSERT_TRUE(f.ReadChoice(read, error)) << error.toStdString();
    EXPECT_EQ(read.Priority, 180);
    EXPECT_TRUE(read.Preview && read.E131Sync && read.Multicast && read.ArtSync);
    EXPECT_EQ(read.SyncUniverse, 6000);
    EXPECT_EQ(read.Interface, loopback);
    EXPECT_TRUE(read.Own[1].Own);
    EXPECT_EQ(read.Own[1].Kind, TControllerKind::E131);
    EXPECT_EQ(read.Own[1].Host, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(read.Own[1].Port, 0);
    EXPECT_FALSE(read.Own[0].Own);
    f.accept();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(f.Result() == read);
}
