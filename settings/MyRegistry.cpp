// The settings store: reads and writes the tool's own settings and reads the LED player's link
// settings, every value as text, through QSettings in its native format.
#include "settings/MyRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <string>
#else
#include <arpa/inet.h>
#endif
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const QString kOrganisation = QStringLiteral("Vexmoor");
const QString kToolSection = QStringLiteral("Tessaline");
const QString kPlayerSection = QStringLiteral("Halvora");
constexpr int32_t kDefaultWndWidth = 429;
constexpr int32_t kDefaultWndHeight = 475;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A file-based store (the .conf file on Linux) exists only once something is written; create the
// tool's own empty so that opening it leaves it in place, as the registry key would be. The
// player's section is only read, so its file is never made.
void CreateSectionFile(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".conf")) || QFileInfo::exists(fileName))
        return;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.close();
}

} // namespace

// Converts a number's text the lenient way:
//   leading blanks are skipped, then an optional sign; "$", "x", "X", "0x" or "0X" selects
//   hexadecimal digits, otherwise decimal. When the whole text is read the result is the number
//   with its sign; at the first other character the result is the digits read so far, without
//   the sign (0 when there were none).
// A magnitude that does not fit saturates: to INT32_MAX, or INT32_MIN for a negative number.
int32_t StrToIntLenient(const QByteArray& text)
{
    constexpr uint64_t kCap = uint64_t(1) << 32; // beyond every 32-bit result
    const int size = text.size();
    int i = 0;
    while (i < size && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < size && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < size && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    uint64_t magnitude = 0;
    for (; i < size; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base)
            break;
        magnitude = magnitude * base + digit;
        if (magnitude > kCap)
            magnitude = kCap;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    if (i < size) // stopped early: the digits so far, unsigned
        return int32_t(std::min<int64_t>(int64_t(magnitude), kMax));
    const int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return int32_t(std::max(kMin, std::min(kMax, value)));
}

uint32_t AddressOf(const QByteArray& text)
{
    QByteArray address = text;
    address.replace(' ', QByteArray());
    return inet_addr(address.constData());
}

FMyRegistry::FMyRegistry() = default;
FMyRegistry::~FMyRegistry() = default;

#ifndef Q_OS_WIN
namespace {

// The folder of the user's native settings files (QSettings::setPath honoured), found without
// reading any file of ours: the probe's organisation file does not exist.
QString UserSettingsFolder()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("\x01"));
    return QFileInfo(probe.fileName()).absolutePath();
}

} // namespace
#endif

void FMyRegistry::OpenSection(const QString& section)
{
    FWriteError.clear();
    FSectionRefused.clear();
#ifdef Q_OS_WIN
    // QSettings makes the key it opens; the player's is only read, so when it is not there
    // every value reads as missing.
    if (section == kPlayerSection) {
        HKEY key = nullptr;
        const std::wstring path =
            (QStringLiteral("SOFTWARE\\") + kOrganisation + QLatin1Char('\\') + section)
                .toStdWString();
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            FSettings.reset();
            return;
        }
        RegCloseKey(key);
    }
    FSettings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            kOrganisation, section);
    // Only this section is read: no organisation-wide or system-wide values behind it.
    FSettings->setFallbacksEnabled(false);
#else
    // Only this section's file is read, and only when it is a regular file: QSettings would wait
    // for ever on a FIFO, and its save would replace a device with a regular file.
    const QString fileName = UserSettingsFolder() + QLatin1Char('/') + kOrganisation +
                             QLatin1Char('/') + section + QStringLiteral(".conf");
    if (QFileInfo::exists(fileName) && !QFileInfo(fileName).isFile()) {
        FSettings.reset();
        FSectionRefused = fileName;
        return;
    }
    FSettings = std::make_unique<QSettings>(fileName, QSettings::NativeFormat);
#endif
    if (section != kPlayerSection)
        CreateSectionFile(FSettings->fileName());
}

void FMyRegistry::CloseSection()
{
    FSettings.reset();
    FWriteError.clear();
    FSectionRefused.clear();
}

namespace {

// The value's text; empty when it is missing or not a text (a number, a list, binary data).
QString TextOf(const QSettings* settings, const QString& name)
{
    if (!settings)
        return {};
    const QVariant value = settings->value(name);
    if (value.typeId() != QMetaType::QString)
        return {};
    QString text = value.toString();
    const int zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

} // namespace

int32_t FMyRegistry::ReadInt(const QString& name, int32_t defaultValue)
{
    const QString text = TextOf(FSettings.get(), name);
    return text.isEmpty() ? defaultValue : StrToIntLenient(text.toLocal8Bit());
}

QString FMyRegistry::ReadStr(const QString& name, const QString& defaultValue)
{
    const QString text = TextOf(FSettings.get(), name);
    return text.isEmpty() ? defaultValue : text;
}

void FMyRegistry::WriteInt(const QString& name, int32_t value)
{
    WriteStr(name, QString::number(value));
}

// Each write is flushed at once, so that a refused write is known by its value's name. After a
// refused write the section takes no further writes.
void FMyRegistry::WriteStr(const QString& name, const QString& value)
{
    if (!FWriteError.isEmpty())
        return;
    if (!FSectionRefused.isEmpty()) {
        FWriteError = QStringLiteral("无法把设置 %1 写入 %2: 它不是普通文件")
                          .arg(name, QDir::toNativeSeparators(FSectionRefused));
        return;
    }
    if (!FSettings)
        return;
    FSettings->setValue(name, value);
    FSettings->sync();
    if (FSettings->status() != QSettings::NoError)
        FWriteError = QStringLiteral("无法把设置 %1 写入 %2")
                          .arg(name, QDir::toNativeSeparators(FSettings->fileName()));
}

QString FMyRegistry::WriteError() const
{
    return FWriteError;
}

void FMyRegistry::LoadSettings(QString& fileName, TDesignHeader& header)
{
    OpenSection(kToolSection);
    header.Width = ReadInt(QStringLiteral("Width"), kDefaultWidth);
    header.Height = ReadInt(QStringLiteral("Height"), kDefaultHeight);
    header.Space = ReadInt(QStringLiteral("Space"), 0);
    header.P08P16 = ReadInt(QStringLiteral("P08P16"), 0);
    header.Step = ReadInt(QStringLiteral("Step"), kDefaultStep);
    header.WndWidth = ReadInt(QStringLiteral("WndWidth"), kDefaultWndWidth);
    header.WndHeight = ReadInt(QStringLiteral("WndHeight"), kDefaultWndHeight);
    fileName = ReadStr(QStringLiteral("WrkFile"), QString());
    CloseSection();
    ApplySettingsLimits(header);
}

QString FMyRegistry::SaveGridSettings(const TDesignHeader& header)
{
    OpenSection(kToolSection);
    WriteInt(QStringLiteral("Width"), header.Width);
    WriteInt(QStringLiteral("Height"), header.Height);
    WriteInt(QStringLiteral("Space"), header.Space);
    WriteInt(QStringLiteral("P08P16"), header.P08P16);
    const QString error = WriteError();
    CloseSection();
    return error;
}

QString FMyRegistry::SaveWindowSettings(int width, int height, int step, const QString& fileName)
{
    OpenSection(kToolSection);
    WriteInt(QStringLiteral("Step"), step);
    WriteInt(QStringLiteral("WndWidth"), width);
    WriteInt(QStringLiteral("WndHeight"), height);
    WriteStr(QStringLiteral("WrkFile"), fileName);
    const QString error = WriteError();
    CloseSection();
    return error;
}

void FMyRegistry::LoadCommSettings(TCommSettings& comm)
{
    OpenSection(kPlayerSection);
    comm.ComTransfer = ReadInt(QStringLiteral("bComTransfer"), 0) == 1;
    comm.CommPort = uint16_t(ReadInt(QStringLiteral("CommPort"), 0));
    comm.BaudRate = ReadInt(QStringLiteral("BaudRate"), 0);
    comm.TimeOut = uint16_t(ReadInt(QStringLiteral("TimeOut"), 0));
    comm.RetryTimes = uint16_t(ReadInt(QStringLiteral("RetryTimes"), 0));
    comm.RemoteIP = ReadStr(QStringLiteral("RemoteIP"), QString()).toLocal8Bit().left(kRemoteIPMax);
    comm.UDPPort = uint16_t(ReadInt(QStringLiteral("UDPPort"), 0));
    comm.NetDelay = uint16_t(ReadInt(QStringLiteral("NetDelay"), 0));
    CloseSection();

    comm.NetMode = 2;
    const uint32_t address = AddressOf(comm.RemoteIP); // network byte order: a.b.c.d in memory
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    comm.CardAddress = bytes[3];
    comm.Connected = false;
    comm.Enabled = !comm.RemoteIP.isEmpty() && comm.CommPort != 0;
}

QByteArray FMyRegistry::LoadNetAccessText()
{
    OpenSection(kToolSection);
    const QString text =
        ReadStr(QStringLiteral("NetAccessText"), QLatin1String(kDefaultNetAccessText));
    CloseSection();
    return text.toLocal8Bit();
}

QString FMyRegistry::LoadVirtualCameraUrl()
{
    OpenSection(kToolSection);
    const QString url = ReadStr(QStringLiteral("VirtualCameraUrl"), QString()).trimmed();
    CloseSection();
    return url;
}

bool FMyRegistry::LoadChainPanelShown()
{
    OpenSection(kToolSection);
    const bool shown = ReadInt(QStringLiteral("ChainPanel"), 0) == 1;
    CloseSection();
    return shown;
}

QString FMyRegistry::SaveChainPanelShown(bool shown)
{
    OpenSection(kToolSection);
    WriteInt(QStringLiteral("ChainPanel"), shown ? 1 : 0);
    const QString error = WriteError();
    CloseSection();
    return error;
}

namespace {

const QString kViewStep = QStringLiteral("ViewStep");

// The settings' group of a design's picture: a digest of the design file's full name, which may
// hold any character.
QString PictureGroup(const QString& design)
{
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(design).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("ViewPicture_") + QString::fromLatin1(digest.toHex().left(16)) +
           QLatin1Char('/');
}

} // namespace

int32_t FMyRegistry::LoadViewStep()
{
    OpenSection(kToolSection);
    const int32_t step = ReadInt(kViewStep, 0);
    CloseSection();
    return step;
}

QString FMyRegistry::SaveViewStep(int32_t step)
{
    OpenSection(kToolSection);
    if (step != 0 || !TextOf(FSettings.get(), kViewStep).isEmpty())
        WriteInt(kViewStep, step);
    const QString error = WriteError();
    CloseSection();
    return error;
}

bool FMyRegistry::LoadViewPicture(const QString& design, TViewPictureSettings& picture)
{
    if (design.isEmpty())
        return false;
    OpenSection(kToolSection);
    const QString group = PictureGroup(design);
    const bool found = ReadStr(group + QStringLiteral("Design"), QString()) == design;
    if (found) {
        picture.File = ReadStr(group + QStringLiteral("File"), QString());
        picture.Opacity = std::clamp(ReadInt(group + QStringLiteral("Opacity"), 100), 0, 100);
        picture.Shown = ReadInt(group + QStringLiteral("Shown"), 1) != 0;
    }
    CloseSection();
    return found && !picture.File.isEmpty();
}

QString FMyRegistry::SaveViewPicture(const QString& design, const TViewPictureSettings& picture)
{
    if (design.isEmpty())
        return QString();
    OpenSection(kToolSection);
    const QString group = PictureGroup(design);
    WriteStr(group + QStringLiteral("Design"), design);
    WriteStr(group + QStringLiteral("File"), picture.File);
    WriteInt(group + QStringLiteral("Opacity"), picture.Opacity);
    WriteInt(group + QStringLiteral("Shown"), picture.Shown ? 1 : 0);
    const QString error = WriteError();
    CloseSection();
    return error;
}

TDiagramChoices FMyRegistry::LoadDiagramChoices()
{
    OpenSection(kToolSection);
    TDiagramChoices choices;
    choices.AllGroups = ReadInt(QStringLiteral("DiagramAllGroups"), 0) == 1;
    choices.Rear = ReadInt(QStringLiteral("DiagramRear"), 0) == 1;
    choices.A3 = ReadInt(QStringLiteral("DiagramA3"), 0) == 1;
    choices.Png = ReadInt(QStringLiteral("DiagramPng"), 0) == 1;
    choices.Folder = ReadStr(QStringLiteral("DiagramFolder"), QString());
    CloseSection();
    return choices;
}

QString FMyRegistry::SaveDiagramChoices(const TDiagramChoices& choices)
{
    OpenSection(kToolSection);
    WriteInt(QStringLiteral("DiagramAllGroups"), choices.AllGroups ? 1 : 0);
    WriteInt(QStringLiteral("DiagramRear"), choices.Rear ? 1 : 0);
    WriteInt(QStringLiteral("DiagramA3"), choices.A3 ? 1 : 0);
    WriteInt(QStringLiteral("DiagramPng"), choices.Png ? 1 : 0);
    WriteStr(QStringLiteral("DiagramFolder"), choices.Folder);
    const QString error = WriteError();
    CloseSection();
    return error;
}
