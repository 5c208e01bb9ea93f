// Tests of the settings store: the number and address conversions, and the store through the
// settings files it reads and writes in the test's private config folder.
#include "settings/MyRegistry.h"
#include "settings/ViewSwitches.h"

#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// One row of the StrToIntLenient tables: the text to convert and the number it must give. Text
// becomes a QByteArray through its char pointer, so a row cannot hold a zero byte; texts with
// embedded zeros are covered by the ReadInt and ReadStr tests.
struct TConversionCase {
    const char* Text;
    int32_t Expected;
};

// Covers what may stand before the digits (blanks, one sign, then a hex prefix) and where reading
// stops. The rule that is easy to break is the sign: it counts only when the digits run to the end
// of the text. So "-3" gives -3, but "-12abc" gives 12, because the stop at "a" returns the digits
// read so far without the sign.
TEST(StrToIntLenient, ConvertsTheWayTheSettingsAreRead)
{
    // Hex digits count only after a prefix: "$1F" is 1 * 16 + 15 = 31, while "19a" stops at the
    // letter and gives 19. A prefix or sign with no digit after it gives 0, the same result as
    // text that is no number, so a caller cannot tell "abc" from "0".
    const TConversionCase cases[] = {
        {"40", 40},
        {"-3", -3},
        {"+3", 3},
        {"$1F", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"-$10", -16},
        {"012", 12},
        {" 7", 7},
        {"   -7", -7},
        {"12abc", 12},
        {"12 ", 12},
        {"-12abc", 12},
        {"$1G", 1},
        {"19a", 19}, // a hex letter is no
                     // decimal digit
        {"abc", 0},
        {"   ", 0},
        {"-", 0},
        {"$", 0},
        {"0x", 0},
        {"-x", 0},
        {"\t5", 0}, // only blanks are skipped
        {"0", 0},
        {"-0", 0},
    };
    // The text is streamed into the failure message because the assertion alone prints only the
    // two numbers, and many rows share the result 0.
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntLenient(QByteArray(c.Text)), c.Expected) << '"' << c.Text << '"';
}

// Numbers too large for 32 bits stop at the nearest bound and do not wrap. "4294967296" is 2^32
// and would wrap to 0, but must give INT_MAX.
TEST(StrToIntLenient, SaturatesNumbersBeyond32Bits)
{
    // Hex is read as a magnitude, not as a bit pattern: "$FFFFFFFF" is 4294967295 and saturates to
    // INT_MAX instead of becoming -1. With a minus sign the lower bound holds, so "-$80000000" is
    // exactly INT_MIN. The "x" rows join saturation with the lost sign: the stop at "x" drops the
    // minus, so both end at INT_MAX.
    const TConversionCase cases[] = {
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483647", -INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"4294967296", INT_MAX},
        {"99999999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999999", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"$80000000", INT_MAX},
        {"$FFFFFFFF", INT_MAX},
        {"-$80000000", INT_MIN},
        {"0xFFFFFFFFFFFFFFFFFFFF", INT_MAX},
        // stopped at a non-digit: the digits without the sign, saturated too
        {"99999999999999999999x", INT_MAX},
        {"-99999999999999999999x", INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntLenient(QByteArray(c.Text)), c.Expected) << '"' << c.Text << '"';
}

// The expected values come from inet_addr itself, which returns the address in network byte order,
// so the comparisons hold whatever the byte order of the machine.
TEST(AddressOf, RemovesBlanksThenConvertsDottedNotation)
{
    EXPECT_EQ(AddressOf("192.168.1.7"), inet_addr("192.168.1.7"));
    EXPECT_EQ(AddressOf(" 192.168.1.7"), inet_addr("192.168.1.7"));
    // Blanks are removed inside the text as well as at its ends; inet_addr alone would not take
    // "192. 168 .1.7".
    EXPECT_EQ(AddressOf("192. 168 .1.7  "), inet_addr("192.168.1.7"));
    // The classic short notation stays allowed: 0x7f is 127, and the last part fills the three
    // remaining bytes, so "0x7f.1" is 127.0.0.1.
    EXPECT_EQ(AddressOf("0x7f.1"), inet_addr("127.0.0.1"));
    EXPECT_EQ(AddressOf("abc"), INADDR_NONE);
    EXPECT_EQ(AddressOf("192.168.1.7x"), INADDR_NONE);
    EXPECT_EQ(AddressOf("192.168.1.7.1"), INADDR_NONE);
    // An empty text gives the same INADDR_NONE as a malformed one, so a caller needs no separate
    // check for it.
    EXPECT_EQ(AddressOf(""), INADDR_NONE);
}

// Each test, and each case of a table, starts with no settings at all, in a folder of its own:
// QSettings keeps a file's unwritten values in a cache of its own, which a refused write would
// otherwise carry over to the next test.
class SettingsStore : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME must be set because TearDown points QSettings back at it. A fatal failure
    // here, or in RemoveAll, keeps the test body from running.
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        RemoveAll();
    }
    void TearDown() override
    {
        // The path set by setPath belongs to the whole process, not to the fixture. Without this
        // reset, later tests such as SettingsLocation would look in a temporary folder that is
        // deleted with the fixture.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QFile::decodeName(qgetenv("XDG_CONFIG_HOME")));
    }

    // QSettings puts its files in a folder named after the organisation, below the path given to
    // setPath. The name must match the one Get passes to QSettings, or the two would look at
    // different files.
    static QString Folder() { return ConfigFolder + QStringLiteral("/Vexmoor"); }
    static QString FileOf(const QString& section) { return Folder() + '/' + section + ".conf"; }

    // Deletes nothing, despite its name: it moves on to a new, empty config folder. Table tests
    // call it before each case. setPath reaches only QSettings objects created afterwards, so no
    // section may be left open across this call. If an assertion fails here inside a loop, it
    // leaves only this method, not the test.
    void RemoveAll()
    {
        Folders.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(Folders.back()->isValid());
        ConfigFolder = Folders.back()->path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ConfigFolder);
    }

    // The raw file text, for values QSettings keeps as other types than text.
    static void PutRaw(const QString& section, const QByteArray& text)
    {
        // RemoveAll makes just the config folder itself, so the organisation folder below it has
        // to be created before a file can be put there.
        QDir().mkpath(Folder());
        ASSERT_TRUE(WriteWholeFile(FileOf(section), text));
    }

    // Reads one value past the store, so that a save is not checked by the store's own reading. A
    // missing value comes back as an invalid QVariant, which tells it from a stored empty text.
    static QVariant Get(const QString& section, const QString& name)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", section);
        return settings.value(name);
    }

    // Fills every byte of a header with 0x5A, so a field that a load leaves alone can be
    // recognised: a one-byte field then reads 90, a two-byte one 23130, none of which is a default
    // used here. Writing the bytes directly holds only while TDesignHeader stays a plain structure
    // without members that manage memory.
    static TDesignHeader SentinelHeader()
    {
        TDesignHeader header;
        std::memset(&header, 0x5A, sizeof header);
        return header;
    }

    // Static because the static helpers Folder and FileOf read it; RemoveAll sets it anew, so it
    // names the newest folder.
    static inline QString ConfigFolder;
    // Holds all folders of the test until the fixture is destroyed. A folder given up by RemoveAll
    // therefore stays on disk while the test runs, and its path cannot be handed out again to a
    // later case.
    std::vector<std::unique_ptr<QTemporaryDir>> Folders;
    // Constructed before SetUp chooses the folder and reused for all cases of a table. This works
    // because the store meets the folder only when a section is opened.
    FMyRegistry Store;
};

// Uses no fixture, since the fixture would redirect the path under test. It only asks QSettings
// for the file name and writes nothing. Both sides are made absolute so that a relative
// XDG_CONFIG_HOME compares equal too.
TEST(SettingsLocation, IsTheVexmoorFolderOfTheUsersConfig)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Vexmoor", "Tessaline");
    EXPECT_EQ(QFileInfo(settings.fileName()).absoluteFilePath(),
              QFileInfo(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/Vexmoor/Tessaline.conf")
                  .absoluteFilePath());
}

// The tool's own section is created on first use, as its registry key would be; the player's
// section is only read and never created.
TEST_F(SettingsStore, OpeningTheToolsSectionCreatesItsFileButThePlayersIsOnlyRead)
{
    ASSERT_FALSE(QFileInfo::exists(FileOf("Tessaline")));
    ASSERT_FALSE(QFileInfo::exists(FileOf("Halvora")));
    QString fileName;
    TDesignHeader header = SentinelHeader();
    Store.LoadSettings(fileName, header);
    TCommSettings comm;
    Store.LoadCommSettings(comm);
    EXPECT_TRUE(QFileInfo(FileOf("Tessaline")).isFile());
    EXPECT_FALSE(QFileInfo::exists(FileOf("Halvora")));
    EXPECT_FALSE(comm.CommPort);
    EXPECT_TRUE(comm.RemoteIP.isEmpty());
}

TEST_F(SettingsStore, FirstStartGivesTheDefaultsAndTouchesNoOtherHeaderField)
{
    // The outputs start with values that differ from the defaults, so a check passes only if the
    // load assigned them. An old file name must be cleared, not kept.
    QString fileName = "old.wzd";
    TDesignHeader header = SentinelHeader();
    Store.LoadSettings(fileName, header);
    EXPECT_EQ(header.Width, 40);
    EXPECT_EQ(header.Height, 40);
    EXPECT_EQ(header.Space, 0);
    EXPECT_EQ(header.P08P16, 0);
    EXPECT_EQ(header.Step, 8);
    EXPECT_EQ(header.WndWidth, 429);
    EXPECT_EQ(header.WndHeight, 475);
    EXPECT_TRUE(fileName.isEmpty());
    // These header fields are not settings, so they must still hold the fill pattern after the
    // load.
    const TDesignHeader sentinel = SentinelHeader();
    EXPECT_EQ(header.Version, sentinel.Version);
    EXPECT_EQ(header.GroupCount, sentinel.GroupCount);
    EXPECT_EQ(header.MaxPoint, sentinel.MaxPoint);
    EXPECT_EQ(std::memcmp(header.Reserved, sentinel.Reserved, sizeof header.Reserved), 0);

    TCommSettings comm;
    // The flags and the port start opposite to the expected result, which shows that the load
    // clears them even when the section has no values.
    comm.Connected = true;
    comm.Enabled = true;
    comm.ComTransfer = true;
    comm.CommPort = 9;
    Store.LoadCommSettings(comm);
    EXPECT_FALSE(comm.ComTransfer);
    EXPECT_EQ(comm.CommPort, 0);
    EXPECT_EQ(comm.BaudRate, 0);
    EXPECT_EQ(comm.TimeOut, 0);
    EXPECT_EQ(comm.RetryTimes, 0);
    EXPECT_TRUE(comm.RemoteIP.isEmpty());
    EXPECT_EQ(comm.UDPPort, 0);
    EXPECT_EQ(comm.NetDelay, 0);
    EXPECT_EQ(comm.NetMode, 2);
    // 255 fits the address rule seen in the other cases: an empty RemoteIP converts to
    // INADDR_NONE, whose bytes are all 255, and the card address is the last byte.
    EXPECT_EQ(comm.CardAddress, 255);
    EXPECT_FALSE(comm.Connected);
    EXPECT_FALSE(comm.Enabled);
}

// The default stands for "no value", not for "no number". "abc" and "   " are present and convert
// to 0, while an empty or missing value gives 40.
TEST_F(SettingsStore, ReadIntConvertsLenientlyAndTakesTheDefaultOnlyForMissingOrEmpty)
{
    struct TCase {
        QString Text; // a null text: the value is missing
        int32_t Expected;
    };
    // The lengths passed to fromUtf16 keep the embedded zeros, at which it would otherwise stop. A
    // text that starts with a zero counts as empty and gives 40; "9", zero, " 5" is cut to "9".
    const TCase cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 40},
        {QString(), 40},
        {"-5", -5},
        {" 7", 7},
        {"$20", 32},
        {"   ", 0},
        {QString::fromUtf16(u"\0 5", 3), 40}, // the text ends at its first zero
        {QString::fromUtf16(u"9\0 5", 4), 9},
    };
    for (const auto& c : cases) {
        RemoveAll();
        // A null QString marks the missing value. The row with "" is empty but not null, so it is
        // written to the file and tests the stored empty text.
        if (!c.Text.isNull())
            PutSettings("Tessaline", {{"Width", c.Text}});
        // ReadInt works on the open section, so every case opens and closes it. Closing also
        // matters for the next case, which has to open the file of a new folder.
        Store.OpenSection("Tessaline");
        EXPECT_EQ(Store.ReadInt("Width", 40), c.Expected) << '"' << c.Text.toStdString() << '"';
        Store.CloseSection();
    }
}

// Cutting at the zero comes before the test for empty: "ab", zero, "cd" gives "ab", but a text
// that begins with the zero is empty after the cut and takes the default. Blanks are kept, and
// text outside ASCII survives the way through the file.
TEST_F(SettingsStore, ReadStrEndsAtZeroAndTakesTheDefaultForMissingOrEmpty)
{
    PutSettings("Tessaline", {{"A", QString::fromUtf16(u"ab\0cd", 5)},
                              {"B", ""},
                              {"C", " x "},
                              {"D", QString::fromUtf16(u"\0cd", 3)},
                              {"E", "设置"}});
    Store.OpenSection("Tessaline");
    EXPECT_EQ(Store.ReadStr("A", "def"), "ab");
    EXPECT_EQ(Store.ReadStr("B", "def"), "def");
    EXPECT_EQ(Store.ReadStr("C", "def"), " x ");
    EXPECT_EQ(Store.ReadStr("D", "def"), "def");
    EXPECT_EQ(Store.ReadStr("E", "def"), "设置");
    EXPECT_EQ(Store.ReadStr("Missing", "def"), "def");
    Store.CloseSection();
}

// In a QSettings file the "@" forms stand for typed values, and an unquoted comma makes "12, 13" a
// list. None of them arrives as text, so each takes its default, even the byte array 7 that could
// be converted to a number.
TEST_F(SettingsStore, AValueThatIsNoTextTakesItsDefault)
{
    PutRaw("Tessaline", "[General]\n"
                        "Width=@Point(1 2)\n"
                        "Height=12, 13\n"
                        "Space=@ByteArray(7)\n"
                        "P08P16=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n"
                        "Step=4\n"
                        "WndWidth=@Invalid()\n"
                        "WndHeight=500\n"
                        "WrkFile=@ByteArray(a.wzd)\n");
    QString fileName = "old.wzd";
    TDesignHeader header = SentinelHeader();
    Store.LoadSettings(fileName, header);
    EXPECT_EQ(header.Width, 40);
    EXPECT_EQ(header.Height, 40);
    EXPECT_EQ(header.Space, 0);
    EXPECT_EQ(header.P08P16, 0);
    EXPECT_EQ(header.Step, 4); // the text values around them are still read
    EXPECT_EQ(header.WndWidth, 429);
    EXPECT_EQ(header.WndHeight, 500);
    EXPECT_TRUE(fileName.isEmpty());
}

// Each value differs from its default, so a field that was not read shows up. The file name keeps
// its leading blank, because the store trims no text.
TEST_F(SettingsStore, LoadSettingsReadsTheToolsValues)
{
    PutSettings("Tessaline", {{"Width", "32"},
                              {"Height", "64"},
                              {"Space", "5"},
                              {"P08P16", "7"},
                              {"Step", "16"},
                              {"WndWidth", "-5"},
                              {"WndHeight", "99999"},
                              {"WrkFile", " /designs/a b.wzd"}});
    QString fileName;
    TDesignHeader header = SentinelHeader();
    Store.LoadSettings(fileName, header);
    EXPECT_EQ(header.Width, 32);
    EXPECT_EQ(header.Height, 64);
    EXPECT_EQ(header.Space, 5);
    EXPECT_EQ(header.P08P16, 7); // not corrected: the setup dialog shows no item then
    EXPECT_EQ(header.Step, 16);
    EXPECT_EQ(header.WndWidth, -5); // the window size is applied as read
    EXPECT_EQ(header.WndHeight, 99999);
    EXPECT_EQ(fileName, " /designs/a b.wzd");
}

// A side must be at least 4, and the grid may have at most 2048 cells; the magnification runs from
// 2 to 16. Width and height fall back together when either of them or their product fails, while
// the step is judged alone: 20 x 20 with step 17 keeps its size and gets only step 8.
TEST_F(SettingsStore, GridSizeOrMagnificationOutsideTheLimitsTakeTheirDefaults)
{
    struct TCase {
        const char* Width;
        const char* Height;
        const char* Step;
        int ExpectedWidth, ExpectedHeight, ExpectedStep;
    };
    // 512 x 4 is exactly 2048 cells and passes. The row -20 x -20 shows why the sides need their
    // own check: its product is 400, which the cell limit alone would accept.
    const TCase cases[] = {
        {"512", "4", "2", 512, 4, 2},   {"4", "512", "16", 4, 512, 16},
        {"600", "3", "8", 40, 40, 8},   {"64", "64", "8", 40, 40, 8},  // 4096 cells
        {"33", "64", "8", 40, 40, 8},                                  // 2112 cells
        {"3", "10", "8", 40, 40, 8},    {"abc", "10", "8", 40, 40, 8}, // abc reads as 0
        {"-20", "-20", "8", 40, 40, 8}, {"20", "20", "1", 20, 20, 8},
        {"20", "20", "17", 20, 20, 8},  {"20", "20", "-8", 20, 20, 8},
    };
    for (const auto& c : cases) {
        RemoveAll();
        PutSettings("Tessaline", {{"Width", c.Width}, {"Height", c.Height}, {"Step", c.Step}});
        QString fileName;
        TDesignHeader header = SentinelHeader();
        Store.LoadSettings(fileName, header);
        EXPECT_EQ(header.Width, c.ExpectedWidth)
            << c.Width << 'x' << c.Height << " step " << c.Step;
        EXPECT_EQ(header.Height, c.ExpectedHeight) << c.Width << 'x' << c.Height;
        EXPECT_EQ(header.Step, c.ExpectedStep) << c.Step;
    }
}

// ComTransfer is true only when bComTransfer converts to 1, so "01" counts and "2" does not.
// Enabled needs a CommPort that is not 0 after the cut to 16 bits and a RemoteIP that is not
// empty. The address need not be valid: "abc" still enables the link, with card address 255.
TEST_F(SettingsStore, LoadCommSettingsFormsTheLinkSettings)
{
    // Longer than the 64 bytes kept of RemoteIP, to show the cut.
    const QByteArray seventy(70, 'a');
    struct TCase {
        const char* Name;
        QMap<QString, QString> Values;
        bool ComTransfer;
        uint16_t CommPort;
        QByteArray RemoteIP;
        uint16_t CardAddress;
        bool Enabled;
    };
    // In "cut to 64 keeps an address" the text has 12 + 60 + 1 = 73 characters. The cut leaves the
    // address and 52 blanks and drops the "x", so the address converts and gives 20. Converting
    // before the cut would meet the "x" and give 255.
    const TCase cases[] = {
        {"serial by 1",
         {{"bComTransfer", "1"}, {"CommPort", "3"}, {"RemoteIP", "10.0.0.9"}},
         true,
         3,
         "10.0.0.9",
         9,
         true},
        {"serial by 01",
         {{"bComTransfer", "01"}, {"CommPort", "3"}, {"RemoteIP", "10.0.0.9"}},
         true,
         3,
         "10.0.0.9",
         9,
         true},
        {"network by 0",
         {{"bComTransfer", "0"}, {"CommPort", "3"}, {"RemoteIP", "10.0.0.9"}},
         false,
         3,
         "10.0.0.9",
         9,
         true},
        {"network by 2",
         {{"bComTransfer", "2"}, {"CommPort", "3"}, {"RemoteIP", "10.0.0.9"}},
         false,
         3,
         "10.0.0.9",
         9,
         true},
        {"network by empty",
         {{"bComTransfer", ""}, {"CommPort", "3"}, {"RemoteIP", "10.0.0.9"}},
         false,
         3,
         "10.0.0.9",
         9,
         true},
        {"network by missing",
         {{"CommPort", "3"}, {"RemoteIP", "10.0.0.9"}},
         false,
         3,
         "10.0.0.9",
         9,
         true},
        {"blank before the address",
         {{"CommPort", "1"}, {"RemoteIP", " 192.168.1.7"}},
         false,
         1,
         " 192.168.1.7",
         7,
         true},
        {"no address", {{"CommPort", "4"}, {"RemoteIP", "abc"}}, false, 4, "abc", 255, true},
        {"cut to 64",
         {{"CommPort", "4"}, {"RemoteIP", QString::fromLatin1(seventy)}},
         false,
         4,
         seventy.left(64),
         255,
         true},
        {"cut to 64 keeps an address",
         {{"CommPort", "4"}, {"RemoteIP", "192.168.1.20" + QString(60, ' ') + "x"}},
         false,
         4,
         "192.168.1.20" + QByteArray(52, ' '),
         20,
         true},
        {"CommPort 0",
         {{"bComTransfer", "0"}, {"CommPort", "0"}, {"RemoteIP", "10.0.0.9"}},
         false,
         0,
         "10.0.0.9",
         9,
         false},
        {"CommPort low 16 bits 0",
         {{"CommPort", "65536"}, {"RemoteIP", "10.0.0.9"}},
         false,
         0,
         "10.0.0.9",
         9,
         false},
        {"empty RemoteIP",
         {{"bComTransfer", "1"}, {"CommPort", "2"}, {"RemoteIP", ""}},
         true,
         2,
         "",
         255,
         false},
        {"missing RemoteIP", {{"bComTransfer", "1"}, {"CommPort", "2"}}, true, 2, "", 255, false},
    };
    for (const auto& c : cases) {
        RemoveAll();
        PutSettings("Halvora", c.Values);
        TCommSettings comm;
        // Set beforehand so that the last check of the loop proves the load resets it.
        comm.Connected = true;
        Store.LoadCommSettings(comm);
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(comm.ComTransfer, c.ComTransfer);
        EXPECT_EQ(comm.CommPort, c.CommPort);
        EXPECT_EQ(comm.RemoteIP, c.RemoteIP);
        EXPECT_EQ(comm.CardAddress, c.CardAddress);
        EXPECT_EQ(comm.Enabled, c.Enabled);
        EXPECT_EQ(comm.NetMode, 2);
        EXPECT_FALSE(comm.Connected);
    }
}

// The 16-bit fields wrap where StrToIntLenient would saturate at 32 bits: 65539 - 65536 = 3, -1
// becomes 65535, and $1FFFF keeps its low part FFFF, again 65535. BaudRate keeps all 32 bits with
// the sign.
TEST_F(SettingsStore, LoadCommSettingsTakesLow16BitsAndTheWholeBaudRate)
{
    PutSettings("Halvora", {{"CommPort", "65539"},
                            {"BaudRate", "-115200"},
                            {"TimeOut", "70000"},
                            {"RetryTimes", "-1"},
                            {"UDPPort", "65536"},
                            {"NetDelay", "$1FFFF"},
                            {"RemoteIP", "1.2.3.4"}});
    TCommSettings comm;
    Store.LoadCommSettings(comm);
    EXPECT_EQ(comm.CommPort, 3);
    EXPECT_EQ(comm.BaudRate, -115200);
    EXPECT_EQ(comm.TimeOut, 70000 - 65536);
    EXPECT_EQ(comm.RetryTimes, 65535);
    EXPECT_EQ(comm.UDPPort, 0);
    EXPECT_EQ(comm.NetDelay, 65535);
    EXPECT_EQ(comm.CardAddress, 4);
}

TEST_F(SettingsStore, RemoteIPIsCutAt64Bytes)
{
    // 30 two-byte characters (when the system text is UTF-8) do not fit into 64 bytes.
    const QString text = QString(30, QChar(0x00E9)) + QStringLiteral("abcdefgh");
    PutSettings("Halvora", {{"RemoteIP", text}, {"CommPort", "1"}});
    TCommSettings comm;
    Store.LoadCommSettings(comm);
    // In UTF-8 the text has 30 * 2 + 8 = 68 bytes, so the cut keeps "abcd" of the letters. The
    // limit counts bytes, not characters; the expected value uses the same local encoding, so the
    // check holds under other locales as well.
    EXPECT_EQ(comm.RemoteIP, text.toLocal8Bit().left(64));
    EXPECT_LE(comm.RemoteIP.size(), 64);
}

// Two saves share the section: SaveGridSettings writes the size, space and hardware values,
// SaveWindowSettings the step, window size and file name.
TEST_F(SettingsStore, SavesWriteEveryValueAsText)
{
    TDesignHeader header = SentinelHeader();
    header.Width = 32;
    header.Height = 64;
    header.Space = -5;
    header.P08P16 = 1;
    EXPECT_EQ(Store.SaveGridSettings(header), QString());
    EXPECT_EQ(Store.SaveWindowSettings(600, 480, 4, "/designs/a b.wzd"), QString());

    const struct {
        const char* Name;
        const char* Text;
    } expected[] = {
        {"Width", "32"}, {"Height", "64"},    {"Space", "-5"},      {"P08P16", "1"},
        {"Step", "4"},   {"WndWidth", "600"}, {"WndHeight", "480"}, {"WrkFile", "/designs/a b.wzd"},
    };
    for (const auto& e : expected) {
        const QVariant value = Get("Tessaline", e.Name);
        // The type is checked on its own because toString would also turn a stored number into the
        // expected text.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << e.Name;
        EXPECT_EQ(value.toString(), e.Text) << e.Name;
    }
    const QByteArray file = ReadWholeFile(FileOf("Tessaline"));
    EXPECT_TRUE(file.contains("Space=-5\n")) << file.constData();
    // Saving adds no values beyond the eight expected ones that were asked for, and does not open
    // the link section, whose file must still be missing.
    EXPECT_FALSE(file.contains("NetAccessText")) << file.constData();
    EXPECT_FALSE(QFileInfo::exists(FileOf("Halvora")));

    // and the next start reads them back
    QString fileName;
    TDesignHeader loaded = SentinelHeader();
    Store.LoadSettings(fileName, loaded);
    EXPECT_EQ(loaded.Width, 32);
    EXPECT_EQ(loaded.Height, 64);
    EXPECT_EQ(loaded.Space, -5);
    EXPECT_EQ(loaded.P08P16, 1);
    EXPECT_EQ(loaded.Step, 4);
    EXPECT_EQ(loaded.WndWidth, 600);
    EXPECT_EQ(loaded.WndHeight, 480);
    EXPECT_EQ(fileName, "/designs/a b.wzd");
}

// The section is updated value by value, not rewritten. Step "3" staying after the grid save also
// shows that this save ignores the header's Step, which holds the fill pattern here.
TEST_F(SettingsStore, SavesKeepTheOtherValuesOfTheSection)
{
    PutSettings("Tessaline",
                {{"NetAccessText", "ABCDEFGHIJ"}, {"Step", "3"}, {"WrkFile", "x.wzd"}});
    TDesignHeader header = SentinelHeader();
    header.Width = header.Height = 20;
    header.Space = header.P08P16 = 0;
    EXPECT_EQ(Store.SaveGridSettings(header), QString());
    EXPECT_EQ(Get("Tessaline", "NetAccessText").toString(), "ABCDEFGHIJ");
    EXPECT_EQ(Get("Tessaline", "Step").toString(), "3");
    EXPECT_EQ(Get("Tessaline", "WrkFile").toString(), "x.wzd");
    // A null file name is stored as an empty text and so replaces the old "x.wzd".
    EXPECT_EQ(Store.SaveWindowSettings(429, 475, 8, QString()), QString());
    EXPECT_EQ(Get("Tessaline", "NetAccessText").toString(), "ABCDEFGHIJ");
    EXPECT_EQ(Get("Tessaline", "Width").toString(), "20");
    EXPECT_EQ(Get("Tessaline", "WrkFile").toString(), "");
}

// Breaks the store in two ways that do not depend on file permissions, so the writes fail for a
// privileged user too.
TEST_F(SettingsStore, AWriteThatFailsIsReportedWithTheValuesName)
{
    enum TBreak { SectionFileIsAFolder, OrganisationFolderIsAFile };
    for (const TBreak how : {SectionFileIsAFolder, OrganisationFolderIsAFile}) {
        RemoveAll();
        // mkpath puts a folder where the section's file should be; the other branch puts a file
        // where the organisation folder should be, so no section file can be created below it.
        if (how == SectionFileIsAFolder)
            ASSERT_TRUE(QDir().mkpath(FileOf("Tessaline")));
        else
            ASSERT_TRUE(WriteWholeFile(Folder(), "not a folder"));
        SCOPED_TRACE(how == SectionFileIsAFolder ? "section file is a folder"
                                                 : "organisation folder is a file");

        // reading such a store completes, with the defaults
        QString fileName = "old.wzd";
        TDesignHeader loaded = SentinelHeader();
        Store.LoadSettings(fileName, loaded);
        EXPECT_EQ(loaded.Width, 40);
        EXPECT_EQ(loaded.Step, 8);
        EXPECT_EQ(loaded.WndWidth, 429);
        EXPECT_TRUE(fileName.isEmpty());

        TDesignHeader header = SentinelHeader();
        header.Width = header.Height = 20;
        // Only the first value that failed is named: Width for the grid save, although Height
        // could not be written either, and Step for the window save.
        const QString gridError = Store.SaveGridSettings(header);
        EXPECT_TRUE(gridError.contains("Width")) << gridError.toStdString();
        EXPECT_FALSE(gridError.contains("Height")) << gridError.toStdString();
        const QString windowError = Store.SaveWindowSettings(429, 475, 8, "a.wzd");
        EXPECT_TRUE(windowError.contains("Step")) << windowError.toStdString();
    }
}

// A settings file that is a FIFO (or a link to one) is neither waited on nor replaced: reads give
// the defaults, writes fail naming the value and the cause.
TEST_F(SettingsStore, AFileThatIsNotARegularFileIsNeitherReadNorReplaced)
{
    for (const bool viaLink : {false, true}) {
        SCOPED_TRACE(viaLink ? "link to a FIFO" : "FIFO");
        RemoveAll();
        ASSERT_TRUE(QDir().mkpath(Folder()));
        const QString fifo = Folder() + QStringLiteral("/fifo");
        // Opening a FIFO that has no writer blocks the reader. A store that tried to read one
        // would hang this test instead of failing it.
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const char* section : {"Tessaline", "Halvora"}) {
            if (viaLink)
                ASSERT_TRUE(QFile::link(fifo, FileOf(section)));
            else
                ASSERT_EQ(mkfifo(QFile::encodeName(FileOf(section)).constData(), 0600), 0);
        }

        QString fileName = "old.wzd";
        TDesignHeader header = SentinelHeader();
        Store.LoadSettings(fileName, header);
        EXPECT_EQ(header.Width, 40);
        EXPECT_EQ(header.Step, 8);
        EXPECT_TRUE(fileName.isEmpty());
        TCommSettings comm;
        Store.LoadCommSettings(comm);
        EXPECT_FALSE(comm.Enabled);
        EXPECT_EQ(Store.LoadNetAccessText(), "WIRINGLINK");

        const QString error = Store.SaveGridSettings(header);
        EXPECT_TRUE(error.contains("Width")) << error.toStdString();
        // The expected text says that it is "not a regular file"; the message must give this cause
        // besides the value's name.
        EXPECT_TRUE(error.contains(QStringLiteral("不是普通文件"))) << error.toStdString();
        for (const char* section : {"Tessaline", "Halvora"}) {
            struct stat st {};
            // stat follows links, so one check serves both rounds: had the store put a regular
            // file in place of the FIFO or of the link, S_ISFIFO would be false.
            ASSERT_EQ(stat(QFile::encodeName(FileOf(section)).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << section;
        }
    }
}

// The first failure is kept until the section is closed. Height fails and is named; the write of
// WrkFile after it must not replace that message. WriteError is read while the section is still
// open.
TEST_F(SettingsStore, AFailedWriteStopsTheSectionsLaterWrites)
{
    Store.OpenSection("Tessaline");
    Store.WriteInt("Width", 20);
    EXPECT_TRUE(Store.WriteError().isEmpty());
    // break the store under the open section
    ASSERT_TRUE(QFile::remove(FileOf("Tessaline")));
    // The folder takes the file's name, so the next write has no file to go to. The earlier
    // removal is needed first, because mkpath cannot create a folder over an existing file.
    ASSERT_TRUE(QDir().mkpath(FileOf("Tessaline")));
    Store.WriteInt("Height", 30);
    Store.WriteStr("WrkFile", "a.wzd");
    EXPECT_TRUE(Store.WriteError().contains("Height")) << Store.WriteError().toStdString();
    EXPECT_FALSE(Store.WriteError().contains("WrkFile"));
    Store.CloseSection();
}

TEST_F(SettingsStore, NetAccessTextHasItsDefault)
{
    // The constant and its literal text are both checked, so changing the constant alone makes the
    // test fail.
    EXPECT_EQ(Store.LoadNetAccessText(), QByteArray(kDefaultNetAccessText));
    EXPECT_EQ(Store.LoadNetAccessText(), "WIRINGLINK");
    // The store keeps no copy between loads: a value put into the file after the first load is
    // seen by the next one, and an empty value counts as missing.
    PutSettings("Tessaline", {{"NetAccessText", ""}});
    EXPECT_EQ(Store.LoadNetAccessText(), "WIRINGLINK");
    PutSettings("Tessaline", {{"NetAccessText", "ABCDEFGHIJ"}});
    EXPECT_EQ(Store.LoadNetAccessText(), "ABCDEFGHIJ");
}

// A step of 0 means that no zoom is stored. Saving it over nothing must not create the value, but
// saving it over 48 must take effect, so the save depends on what the section already holds.
TEST_F(SettingsStore, ViewZoomAndPicturesAreWrittenOnlyOnceUsed)
{
    // A view never zoomed beyond the stored magnification leaves no trace.
    EXPECT_TRUE(Store.SaveViewStep(0).isEmpty());
    EXPECT_FALSE(QFile::exists(FileOf("Tessaline")) && Get("Tessaline", "ViewStep").isValid());
    EXPECT_EQ(Store.LoadViewStep(), 0);
    EXPECT_TRUE(Store.SaveViewStep(48).isEmpty());
    EXPECT_EQ(Get("Tessaline", "ViewStep").toString(), "48");
    EXPECT_EQ(Store.LoadViewStep(), 48);
    EXPECT_TRUE(Store.SaveViewStep(0).isEmpty()); // a stored zoom is taken back
    EXPECT_EQ(Store.LoadViewStep(), 0);

    // Pictures per design, names with any character; an untitled design keeps none.
    const QString a = QStringLiteral("/site/a,b [1].wzd"), b = QStringLiteral("/site/b.wzd");
    // Design a has a comma, a blank and brackets in its path, characters with a meaning of their
    // own in a settings file, so its name must be encoded to serve as a key. LoadViewPicture
    // returns false while the design has no picture.
    TViewPictureSettings picture;
    EXPECT_FALSE(Store.LoadViewPicture(a, picture));
    TViewPictureSettings stored{QStringLiteral("/photos/屏幕 1.jpg"), 35, false};
    EXPECT_TRUE(Store.SaveViewPicture(a, stored).isEmpty());
    // Saving for an untitled design reports no error but stores nothing, as the load with an empty
    // name further down shows.
    EXPECT_TRUE(Store.SaveViewPicture(QString(), stored).isEmpty());
    EXPECT_TRUE(Store.LoadViewPicture(a, picture));
    EXPECT_EQ(picture.File, stored.File);
    EXPECT_EQ(picture.Opacity, 35);
    EXPECT_FALSE(picture.Shown);
    TViewPictureSettings none;
    EXPECT_FALSE(Store.LoadViewPicture(b, none));
    EXPECT_FALSE(Store.LoadViewPicture(QString(), none));
    EXPECT_TRUE(none.File.isEmpty());

    // The diagram dialog's choices: the defaults, then what was saved.
    const TDiagramChoices first = Store.LoadDiagramChoices();
    EXPECT_FALSE(first.AllGroups || first.Rear || first.A3 || first.Png);
    EXPECT_TRUE(first.Folder.isEmpty());
    // A3 stays false among true values, so two choices swapped in the file would be noticed.
    TDiagramChoices choices{true, true, false, true, QStringLiteral("/site/图")};
    EXPECT_TRUE(Store.SaveDiagramChoices(choices).isEmpty());
    const TDiagramChoices back = Store.LoadDiagramChoices();
    EXPECT_TRUE(back.AllGroups && back.Rear && !back.A3 && back.Png);
    EXPECT_EQ(back.Folder, choices.Folder);
    // The other values of the section stay as they were.
    EXPECT_FALSE(Get("Tessaline", "Width").isValid());
}

} // namespace

// The view switches as stored, and the values they read back as (anything but 1 or 2 is off).
TEST_F(SettingsStore, ViewSwitchesAreKeptAsNumbers)
{
    FMyRegistry registry;
    EXPECT_EQ(SaveWholeScreenShown(registry, true), QString());
    EXPECT_EQ(SaveWiringShown(registry, true, true), QString());
    QMap<QString, QString> stored = StoredSettings(QStringLiteral("Tessaline"));
    EXPECT_EQ(stored.value(QStringLiteral("ViewWholeScreen")), QStringLiteral("1"));
    EXPECT_EQ(stored.value(QStringLiteral("ViewWiring")), QStringLiteral("2"));
    EXPECT_EQ(SaveWiringShown(registry, true, false), QString());
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value(QStringLiteral("ViewWiring")),
              QStringLiteral("1"));

    const struct {
        const char* WholeScreen;
        const char* Wiring;
        bool Whole, Shown, All;
    } cases[] = {
        {"1", "1", true, true, false},    {"0", "2", false, true, true},
        {"", "", false, false, false},    {"7", "3", false, false, false},
        {"x", "-1", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.WholeScreen) + " " + c.Wiring);
        PutSettings("Tessaline", {{"ViewWholeScreen", c.WholeScreen}, {"ViewWiring", c.Wiring}});
        const TViewSwitches switches = LoadViewSwitches(registry);
        EXPECT_EQ(switches.WholeScreen, c.Whole);
        EXPECT_EQ(switches.Wiring, c.Shown);
        EXPECT_EQ(switches.WiringAll, c.All);
    }
}
