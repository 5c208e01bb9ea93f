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
#include <QLineEdit>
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
