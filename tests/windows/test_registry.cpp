// The settings in the registry on Windows: the tool's key HKCU\SOFTWARE\Vexmoor\Tessaline, every
// value written as a string (REG_SZ), numbers read from strings, expandable strings read as the
// text they hold, and the player's key HKCU\SOFTWARE\Vexmoor\Halvora only read.
#include "design/DesignModel.h"
#include "link/CommSettings.h"
#include "settings/MyRegistry.h"

#include <QString>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

const wchar_t kTool[] = L"SOFTWARE\\Vexmoor\\Tessaline";
const wchar_t kPlayer[] = L"SOFTWARE\\Vexmoor\\Halvora";

class Registry : public ::testing::Test {
protected:
    void SetUp() override { RemoveAll(); }
    void TearDown() override { RemoveAll(); }

    static void RemoveAll() { RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Vexmoor"); }

    static bool KeyExists(const wchar_t* key)
    {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return false;
        RegCloseKey(opened);
        return true;
    }

    static void Put(const wchar_t* key, const wchar_t* name, DWORD type, const std::wstring& text)
    {
        HKEY created = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &created, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(created, name, 0, type,
                                 reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        RegCloseKey(created);
    }

    // The value's type and text as the registry holds them.
    static std::pair<DWORD, std::wstring> Get(const wchar_t* key, const wchar_t* name)
    {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        DWORD type = REG_NONE;
        wchar_t buffer[512] = {};
        DWORD size = sizeof buffer - sizeof(wchar_t);
        const LSTATUS status =
            RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(opened);
        if (status != ERROR_SUCCESS)
            return {REG_NONE, {}};
        return {type, std::wstring(buffer)};
    }

    FMyRegistry Store;
};

} // namespace

TEST_F(Registry, TheToolsSettingsAreStringsUnderItsOwnKey)
{
    TDesignHeader header{};
    header.Width = 48;
    header.Height = 32;
    header.Space = 3;
    header.P08P16 = 1;
    ASSERT_EQ(Store.SaveGridSettings(header), QString());
    ASSERT_EQ(Store.SaveWindowSettings(500, 600, 12, QStringLiteral("C:\\屏\\第一块.wzd")),
              QString());

    const struct {
        const wchar_t* Name;
        const wchar_t* Text;
    } expected[] = {{L"Width", L"48"},      {L"Height", L"32"},
                    {L"Space", L"3"},       {L"P08P16", L"1"},
                    {L"Step", L"12"},       {L"WndWidth", L"500"},
                    {L"WndHeight", L"600"}, {L"WrkFile", L"C:\\屏\\第一块.wzd"}};
    for (const auto& e : expected) {
        const auto [type, text] = Get(kTool, e.Name);
        EXPECT_EQ(type, DWORD(REG_SZ)) << QString::fromWCharArray(e.Name).toStdString();
        EXPECT_EQ(text, std::wstring(e.Text)) << QString::fromWCharArray(e.Name).toStdString();
    }

    QString fileName;
    TDesignHeader read{};
    Store.LoadSettings(fileName, read);
    EXPECT_EQ(read.Width, 48);
    EXPECT_EQ(read.Height, 32);
    EXPECT_EQ(read.Step, 12);
    EXPECT_EQ(fileName, QStringLiteral("C:\\屏\\第一块.wzd"));
}

TEST_F(Registry, ThePlayersKeyIsReadAsTextAndNeverMade)
{
    TCommSettings comm;
    Store.LoadCommSettings(comm);
    EXPECT_FALSE(KeyExists(kPlayer)) << "only read";
    EXPECT_TRUE(comm.RemoteIP.isEmpty());

    // Numbers are read from their text the lenient way; an expandable string is its text as
    // written, not expanded.
    Put(kPlayer, L"CommPort", REG_SZ, L"3");
    Put(kPlayer, L"UDPPort", REG_SZ, L"0x1F90");
    Put(kPlayer, L"BaudRate", REG_EXPAND_SZ, L"115200");
    Put(kPlayer, L"RemoteIP", REG_EXPAND_SZ, L" 192.168.1.7");
    Store.LoadCommSettings(comm);
    EXPECT_EQ(comm.CommPort, 3);
    EXPECT_EQ(comm.UDPPort, 8080);
    EXPECT_EQ(comm.BaudRate, 115200);
    EXPECT_EQ(comm.RemoteIP, QByteArray(" 192.168.1.7"));
    EXPECT_EQ(Get(kPlayer, L"CommPort").first, DWORD(REG_SZ)) << "left as it was";
}
