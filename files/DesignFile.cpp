// Design file reader and writer, and the output tables the writer stores.
#include "files/DesignFile.h"
#include "files/NativeName.h"

#include "design/DesignDocument.h"
#include "files/DesignVersions.h"
#include "files/RegularFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <array>
#include <cstring>
#include <iterator>

namespace {

// The texts are English; a program may install a translator for the context "DesignFile" (the
// command-line tools do not).
QString Tr(const char* text)
{
    return QCoreApplication::translate("DesignFile", text);
}

QString DeviceCause(const QIODevice& device)
{
    const QString cause = device.errorString();
    return cause.isEmpty() ? Tr("unknown error") : SystemErrorText(cause);
}

constexpr qint64 kHeaderSize = sizeof(TDesignHeader);
constexpr qint64 kBlockSize = sizeof(TGroupBlock);
constexpr qint64 kLegacyBlockSize = 10240;
// The signed 32-bit header fields, in file order; Reserved follows them.
constexpr int32_t TDesignHeader::*kHeaderFields[] = {
    &TDesignHeader::Version,  &TDesignHeader::Width,     &TDesignHeader::Height,
    &TDesignHeader::Space,    &TDesignHeader::P08P16,    &TDesignHeader::Step,
    &TDesignHeader::WndWidth, &TDesignHeader::WndHeight, &TDesignHeader::GroupCount,
    &TDesignHeader::MaxPoint};
constexpr int kReservedOffset = 4 * std::size(kHeaderFields);

// Offsets inside a current-layout block.
constexpr int kCellsOffset = 0;
constexpr int kShadeOffset = kCellsOffset + 2 * kMaxCells;
constexpr int kOutXOffset = kShadeOffset + kMaxCells;
constexpr int kOutYOffset = kOutXOffset + 2 * kMaxCells;
// Offset of the background levels inside a legacy block.
constexpr int kLegacyShadeOffset = 4 * kMaxCells;

static_assert(kOutYOffset + 2 * kMaxCells == kBlockSize, "block layout");
static_assert(kReservedOffset + sizeof(TDesignHeader::Reserved) == kHeaderSize, "header layout");
static_assert(kHeaderSize + kGroupCount * kBlockSize == kCurrentFileSize, "current file size");
static_assert(kHeaderSize + kGroupCount * kLegacyBlockSize == kLegacyFileSize, "legacy file size");

// Reads up to size bytes, looping over partial reads. Returns the count read, or -1 on a
// device error.
qint64 ReadFully(QIODevice& device, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device.read(data + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

QString ReadErrorText(QIODevice& device)
{
    return Tr("a read failed (%1)").arg(DeviceCause(device));
}

QString EndsEarlyText(qint64 got, qint64 expected)
{
    return Tr("it ends after %1 of %2 bytes").arg(got).arg(expected);
}

TDesignHeader DecodeHeader(const char* data)
{
    TDesignHeader header;
    for (size_t i = 0; i < std::size(kHeaderFields); ++i)
        header.*kHeaderFields[i] = qFromLittleEndian<qint32>(data + 4 * i);
    std::memcpy(header.Reserved, data + kReservedOffset, sizeof(header.Reserved));
    return header;
}

void EncodeHeader(const TDesignHeader& header, char* data)
{
    for (size_t i = 0; i < std::size(kHeaderFields); ++i)
        qToLittleEndian<qint32>(header.*kHeaderFields[i], data + 4 * i);
    std::memcpy(data + kReservedOffset, header.Reserved, sizeof(header.Reserved));
}

void DecodeBlock(const char* data, TGroupBlock& block)
{
    for (int i = 0; i < kMaxCells; ++i) {
        block.Cells[i] = qFromLittleEndian<quint16>(data + kCellsOffset + 2 * i);
        block.OutX[i] = qFromLittleEndian<quint16>(data + kOutXOffset + 2 * i);
        block.OutY[i] = qFromLittleEndian<quint16>(data + kOutYOffset + 2 * i);
    }
    std::memcpy(block.Shade, data + kShadeOffset, sizeof(block.Shade));
}

void EncodeBlock(const TGroupBlock& block, char* data)
{
    for (int i = 0; i < kMaxCells; ++i) {
        qToLittleEndian<quint16>(block.Cells[i], data + kCellsOffset + 2 * i);
        qToLittleEndian<quint16>(block.OutX[i], data + kOutXOffset + 2 * i);
        qToLittleEndian<quint16>(block.OutY[i], data + kOutYOffset + 2 * i);
    }
    std::memcpy(data + kShadeOffset, block.Shade, sizeof(block.Shade));
}

void DecodeLegacyBlock(const char* data, TGroupBlock& block)
{
    // Each cell is a 32-bit value of which only the low 16 bits (its first two bytes) count.
    for (int i = 0; i < kMaxCells; ++i)
        block.Cells[i] = qFromLittleEndian<quint16>(data + 4 * i);
    std::memcpy(block.Shade, data + kLegacyShadeOffset, sizeof(block.Shade));
}

QString NameForText(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

void ComputeOutputTables(TDesignHeader& header, TDesignGroups& groups)
{
    int32_t groupCount = 0;
    int32_t maxPoint = 0;
    const int width = header.Width;
    // Column and row of each cell index, the same for every group. A zero width places nothing
    // (a loaded header never has one; it is refused).
    std::array<uint16_t, kMaxCells> cellColumn{}, cellRow{};
    if (width != 0) {
        for (int k = 0; k < kMaxCells; ++k) {
            cellColumn[k] = static_cast<uint16_t>(k % width);
            cellRow[k] = static_cast<uint16_t>(k / width);
        }
    }
    while (groupCount < kGroupCount) {
        TGroupBlock& block = groups[groupCount];
        std::memset(block.OutX, 0, sizeof(block.OutX));
        std::memset(block.OutY, 0, sizeof(block.OutY));

        // The group's column offset, on 16 bits like the stored value.
        const uint16_t groupOffset = static_cast<uint16_t>(
            (static_cast<uint32_t>(width) + static_cast<uint32_t>(header.Space)) *
            static_cast<uint32_t>(groupCount));
        bool empty = true;
        // Cells from the last to the first, so that of the cells holding a point number the
        // lowest one is written last.
        for (int k = kMaxCells - 1; k >= 0; --k) {
            const int value = block.Cells[k];
            if (value == 0)
                continue;
            empty = false;
            if (value > kMaxCells)
                continue;
            const int j = value - 1;
            if (width != 0) {
                block.OutX[j] = static_cast<uint16_t>(cellColumn[k] + groupOffset);
                block.OutY[j] = cellRow[k];
            }
            if (j > maxPoint)
                maxPoint = j;
        }
        if (empty)
            break;
        ++groupCount;
    }
    header.GroupCount = groupCount;
    header.MaxPoint = maxPoint;
}

QString ReadDesign(QIODevice& device, TDesignHeader& header, TDesignGroups& groups,
                   TDesignLayout* layout, bool* headerTaken)
{
    if (headerTaken)
        *headerTaken = false;
    char headerData[kHeaderSize];
    const qint64 headerRead = ReadFully(device, headerData, kHeaderSize);
    if (headerRead < 0)
        return ReadErrorText(device);
    if (headerRead < kHeaderSize)
        return EndsEarlyText(headerRead, kHeaderSize);

    const TDesignHeader fileHeader = DecodeHeader(headerData);
    if (!GridSizeValid(fileHeader.Width, fileHeader.Height)) {
        return Tr("its grid size %1 x %2 is outside the limits (%3 to %4 columns and rows, at most "
                  "%5 "
                  "cells)")
            .arg(fileHeader.Width)
            .arg(fileHeader.Height)
            .arg(kMinGridSide)
            .arg(kMaxGridSide)
            .arg(kMaxCells);
    }

    ClearDesign(groups);
    header = fileHeader;
    if (headerTaken)
        *headerTaken = true;
    const bool legacy = fileHeader.Version < kCurrentVersion;
    if (layout)
        *layout = legacy ? TDesignLayout::Legacy : TDesignLayout::Current;

    if (!legacy) {
        // Every byte up to the end of the file is taken, also from a short file; the rest stays
        // zero, as cleared.
        QByteArray data(kGroupCount * kBlockSize, '\0');
        const qint64 got = ReadFully(device, data.data(), data.size());
        if (got > 0) {
            for (int g = 0; g < kGroupCount; ++g)
                DecodeBlock(data.constData() + g * kBlockSize, groups[g]);
        }
        if (got < 0)
            return ReadErrorText(device);
        if (got < data.size())
            return EndsEarlyText(kHeaderSize + got, kCurrentFileSize);
        return {};
    }

    // Legacy: only completed blocks are taken.
    QByteArray data(kLegacyBlockSize, '\0');
    for (int g = 0; g < kGroupCount; ++g) {
        const qint64 got = ReadFully(device, data.data(), kLegacyBlockSize);
        if (got < 0)
            return ReadErrorText(device);
        if (got < kLegacyBlockSize)
            return EndsEarlyText(kHeaderSize + g * kLegacyBlockSize + got, kLegacyFileSize);
        DecodeLegacyBlock(data.constData(), groups[g]);
    }
    return {};
}

QString WriteDesign(QIODevice& device, TDesignHeader& header, const TDesignGroups& groups)
{
    header.Version = kCurrentVersion;
    QByteArray data(kCurrentFileSize, '\0');
    EncodeHeader(header, data.data());
    for (int g = 0; g < kGroupCount; ++g)
        EncodeBlock(groups[g], data.data() + kHeaderSize + g * kBlockSize);

    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = device.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            return Tr("a write failed after %1 of %2 bytes (%3)")
                .arg(done)
                .arg(data.size())
                .arg(DeviceCause(device));
        }
        done += n;
    }
    return {};
}

namespace {

// Reads a design from file, opened by open; fileName names it in the error texts.
template <typename TOpen>
QString LoadOpened(const TOpen& open, const QString& fileName, TDesignHeader& header,
                   TDesignGroups& groups, TDesignLayout* layout, bool* headerTaken)
{
    if (headerTaken)
        *headerTaken = false;
    QFile file;
    QString cause;
    switch (open(file, &cause)) {
    case TOpenResult::Opened:
        break;
    case TOpenResult::NotRegular:
        return Tr("Cannot open the design file \"%1\": it is not a regular file.")
            .arg(NameForText(fileName));
    case TOpenResult::Missing:
    case TOpenResult::Failed:
        return Tr("Cannot open the design file \"%1\": %2.")
            .arg(NameForText(fileName), SystemErrorText(cause));
    }
    cause = ReadDesign(file, header, groups, layout, headerTaken);
    file.close();
    if (!cause.isEmpty())
        return Tr("Cannot read the design file \"%1\": %2.").arg(NameForText(fileName), cause);
    return {};
}

} // namespace

QString LoadDesignFile(const QString& fileName, TDesignHeader& header, TDesignGroups& groups,
                       TDesignLayout* layout, bool* headerTaken)
{
    const auto open = [&](QFile& file, QString* cause) {
        return OpenRegularFile(file, fileName, cause);
    };
    return LoadOpened(open, fileName, header, groups, layout, headerTaken);
}

#ifdef Q_OS_UNIX
QString LoadDesignFile(const QByteArray& nativeName, TDesignHeader& header, TDesignGroups& groups,
                       TDesignLayout* layout, bool* headerTaken)
{
    const auto open = [&](QFile& file, QString* cause) {
        return OpenRegularFile(file, nativeName, cause);
    };
    return LoadOpened(open, NameOfNative(nativeName), header, groups, layout, headerTaken);
}
#endif

namespace {

QString WriteErrorText(const QString& fileName, const QString& cause)
{
    return Tr("Cannot write the design file \"%1\": %2.")
        .arg(NameForText(fileName), SystemErrorText(cause));
}

// Overwrites the existing file without emptying it first, then cuts it to the layout's size.
// Returns an empty text, or the cause; damaged tells that the file was already changed.
QString WriteInPlace(const QString& fileName, TDesignHeader& header, const TDesignGroups& groups,
                     bool& damaged)
{
    damaged = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return file.errorString();
    damaged = true;
    QString cause = WriteDesign(file, header, groups);
    if (cause.isEmpty() && !file.resize(kCurrentFileSize))
        cause = file.errorString();
    if (cause.isEmpty() && !file.flush())
        cause = file.errorString();
#ifdef Q_OS_UNIX
    if (cause.isEmpty() && ::fsync(file.handle()) != 0)
        cause = Tr("the data could not be flushed to the disk");
#endif
    file.close();
    if (cause.isEmpty() && file.error() != QFileDevice::NoError)
        cause = file.errorString();
    if (cause.isEmpty())
        damaged = false;
    return cause;
}

} // namespace

QString SaveDesignFile(const QString& fileName, TDesignHeader& header, TDesignGroups& groups,
                       TDesignVersions* versions)
{
    IgnoreFileSizeSignal();
    ComputeOutputTables(header, groups);
    // A folder, FIFO or device under the name would be replaced by a regular file.
    if (ExistsButNotRegular(fileName))
        return WriteErrorText(fileName, Tr("it exists and is not a regular file"));
    if (!SpaceValid(header.Width, header.Space)) {
        return WriteErrorText(fileName,
                              Tr("the spacing %1 would put output columns outside 0 to 65535 (a "
                                 "width of %2 allows %3 to %4)")
                                  .arg(header.Space)
                                  .arg(header.Width)
                                  .arg(MinSpace(header.Width))
                                  .arg(MaxSpace(header.Width)));
    }
    // A failed copy stops only a write in place: the other replaces the file whole or not at all.
    const QString keepError = versions ? versions->Keep(fileName) : QString();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString cause = file.errorString();
        // The folder takes no temporary file; an existing file may still be written in place.
        if (!QFileInfo(fileName).isFile())
            return WriteErrorText(fileName, cause);
        if (!keepError.isEmpty()) {
            return WriteErrorText(
                fileName, Tr("the folder takes no new file (%1), and %2; the file is left as "
                             "it was")
                              .arg(SystemErrorText(cause), keepError));
        }
        bool damaged = false;
        const QString inPlace = WriteInPlace(fileName, header, groups, damaged);
        if (inPlace.isEmpty())
            return {};
        if (!damaged)
            return WriteErrorText(fileName, cause);
        if (versions) {
            return WriteErrorText(fileName,
                                  Tr("the folder takes no new file (%1), and writing the file in "
                                     "place failed (%2); the file may be damaged, and the file "
                                     "as it was is kept among its earlier versions")
                                      .arg(SystemErrorText(cause), SystemErrorText(inPlace)));
        }
        return WriteErrorText(fileName,
                              Tr("the folder takes no new file (%1), and writing the file in "
                                 "place failed (%2); the file may be damaged")
                                  .arg(SystemErrorText(cause), SystemErrorText(inPlace)));
    }
    const QString cause = WriteDesign(file, header, groups);
    if (!cause.isEmpty()) {
        file.cancelWriting();
        return WriteErrorText(fileName, cause);
    }
    if (!file.commit())
        return WriteErrorText(fileName, file.errorString());
    return {};
}

QString LoadDesignDocument(TDesignDocument& document, const QString& fileName)
{
    return document.LoadWith([&](TDesignHeader& header, TDesignGroups& groups) {
        return LoadDesignFile(fileName, header, groups);
    });
}

QString SaveDesignDocument(TDesignDocument& document)
{
    return document.SaveWith([&](TDesignHeader& header, TDesignGroups& groups) {
        return SaveDesignFile(document.FileName(), header, groups, document.Versions());
    });
}
