// Design files: byte layout of both layouts, short, odd and refused files, failed saves, and the
// output tables the writer stores.
#include "files/DesignFile.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Readable failures for the error texts.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The header is ten 32-bit fields plus 56 reserved bytes, 40 + 56 = 96. A current block holds 2048
// cells at 2 bytes, 2048 shades at 1, and two output tables at 2 bytes per entry: 4096 + 2048 +
// 4096 + 4096 = 14336.
constexpr qint64 kHeaderBytes = 96;
constexpr qint64 kBlockBytes = 14336;
// Legacy blocks have 4-byte cells and no output tables, so 8192 + 2048 = 10240. With 16 groups the
// whole files come to 96 + 16 x 14336 = 229472 and 96 + 16 x 10240 = 163936 bytes, the sizes the
// error texts below name.
constexpr qint64 kLegacyBlockBytes = 10240;

// One header with its groups. The blocks sit behind a unique_ptr, so a design can be moved but not
// copied; tests that need a second one go through Clone. Several tests rely on the blocks of a
// fresh design being all zero.
struct TDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = NewGroups();
};

// Low byte first, whatever the byte order of the host. Bits above the lower 16 are masked off, and
// the caller must have sized the array to hold offset + 1.
void PutLE16(QByteArray& bytes, qint64 offset, uint32_t value)
{
    bytes[offset] = char(value & 0xff);
    bytes[offset + 1] = char((value >> 8) & 0xff);
}

void PutLE32(QByteArray& bytes, qint64 offset, uint32_t value)
{
    PutLE16(bytes, offset, value & 0xffff);
    PutLE16(bytes, offset + 2, value >> 16);
}

// Builds the value from the highest byte down. The cast to uint8_t matters: a plain char of 0xC8
// may be negative and would smear ones over the upper bits. The bytes C8 00 00 00 give 200.
int32_t GetLE32(const QByteArray& bytes, qint64 offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[offset + i]);
    return int32_t(value);
}

// The file layouts assembled byte by byte, independently of the code under test.
QByteArray HeaderBytes(const TDesignHeader& h)
{
    QByteArray bytes(kHeaderBytes, '\0');
    // The order of this list is the order on disk: field i sits at byte 4 * i, so Width is at 4,
    // Height at 8 and MaxPoint at 36. Negative values go through uint32_t and keep their two's
    // complement bits.
    const int32_t fields[] = {h.Version, h.Width,    h.Height,    h.Space,      h.P08P16,
                              h.Step,    h.WndWidth, h.WndHeight, h.GroupCount, h.MaxPoint};
    for (int i = 0; i < 10; ++i)
        PutLE32(bytes, 4 * i, uint32_t(fields[i]));
    for (int i = 0; i < 56; ++i)
        bytes[40 + i] = char(h.Reserved[i]);
    return bytes;
}

QByteArray CurrentFileBytes(const TDesignHeader& header, const TDesignGroups& groups)
{
    QByteArray bytes = HeaderBytes(header);
    // The bytes that resize adds are not initialised. That does no harm here because the loops
    // below write each byte of all 16 blocks; a layout with a gap would need the gap filled
    // explicitly.
    bytes.resize(kCurrentFileSize);
    for (int g = 0; g < kGroupCount; ++g) {
        // Block 1 starts at 96 + 14336 = 14432. Inside a block the shades begin after the 2 x 2048
        // bytes of cells, OutX at 4096 + 2048 = 6144 and OutY at 6144 + 4096 = 10240.
        const qint64 block = kHeaderBytes + g * kBlockBytes;
        for (int i = 0; i < kMaxCells; ++i) {
            PutLE16(bytes, block + 2 * i, groups[g].Cells[i]);
            bytes[block + 4096 + i] = char(groups[g].Shade[i]);
            PutLE16(bytes, block + 6144 + 2 * i, groups[g].OutX[i]);
            PutLE16(bytes, block + 10240 + 2 * i, groups[g].OutY[i]);
        }
    }
    return bytes;
}

// Legacy cells are 32-bit; high goes into their upper 16 bits.
QByteArray LegacyFileBytes(const TDesignHeader& header, const TDesignGroups& groups, uint16_t high)
{
    QByteArray bytes = HeaderBytes(header);
    bytes.resize(kLegacyFileSize);
    for (int g = 0; g < kGroupCount; ++g) {
        const qint64 block = kHeaderBytes + g * kLegacyBlockBytes;
        for (int i = 0; i < kMaxCells; ++i) {
            // The shift binds tighter than the or, so high = 1 with cell value 5 gives 0x00010005.
            // A reader that took the whole 32 bits would see 65541 instead of 5.
            PutLE32(bytes, block + 4 * i, uint32_t(high) << 16 | groups[g].Cells[i]);
            bytes[block + 8192 + i] = char(groups[g].Shade[i]);
        }
    }
    return bytes;
}

// GroupCount and MaxPoint are deliberately set to values that a computation has to overwrite, so a
// test notices when they are left alone. The grid of 40 x 30 is within the accepted size.
TDesignHeader ValidHeader(int version = kCurrentVersion)
{
    TDesignHeader h{};
    h.Version = version;
    h.Width = 40;
    h.Height = 30;
    h.Space = 3;
    h.P08P16 = 1;
    h.Step = 6;
    h.WndWidth = 800;
    h.WndHeight = 600;
    h.GroupCount = 7;
    h.MaxPoint = 1234;
    // The values run from 200 to 255 without a repeat, so a reserved byte that is lost or moved by
    // one place shows up in a comparison.
    for (int i = 0; i < 56; ++i)
        h.Reserved[i] = uint8_t(200 + i);
    return h;
}

// A design with every array filled: cells mostly empty, some above 2048 and some duplicated.
TDesign RandomDesign(unsigned seed, int emptyGroup = -1)
{
    // The generator's sequence for a given seed is fixed by the C++ standard, and the values are
    // reduced with % instead of a distribution, whose results may differ between libraries. A
    // failing seed therefore gives the same design everywhere.
    std::mt19937 random(seed);
    TDesign design;
    // Each size is one the loader accepts: both sides are at least 4 and the product is at most
    // 2048, which 512 x 4, 4 x 512 and 64 x 32 reach exactly.
    static const int sizes[][2] = {{40, 40}, {13, 150}, {512, 4}, {4, 512}, {45, 45}, {64, 32}};
    const auto& size = sizes[random() % std::size(sizes)];
    // Versions run from -50 to 249, so both sides of the layout border at 200 occur. A test that
    // needs one particular layout has to set the version itself.
    design.Header = ValidHeader(int(random() % 300) - 50);
    design.Header.Width = size[0];
    design.Header.Height = size[1];
    // Spacing from 0 to 128 keeps the output columns far below 65536: the widest case is 15 x (512
    // + 128) + 511 = 10111. A save of a random design is thus not refused for its spacing.
    design.Header.Space = int(random() % 129);
    for (auto& byte : design.Header.Reserved)
        byte = uint8_t(random());
    for (int g = 0; g < kGroupCount; ++g) {
        TGroupBlock& block = (*design.Groups)[g];
        for (int i = 0; i < kMaxCells; ++i) {
            const unsigned roll = random() % 10;
            // About six cells in ten are empty, the others hold 1 to 2100; 2049 to 2100 exceed the
            // largest point number and must not be placed. The default emptyGroup of -1 matches no
            // group. A group that is emptied still gets random shades and tables, so only its
            // cells make it empty.
            block.Cells[i] = g == emptyGroup || roll < 6 ? 0 : uint16_t(1 + random() % 2100);
            block.Shade[i] = uint8_t(random());
            block.OutX[i] = uint16_t(random());
            block.OutY[i] = uint16_t(random());
        }
    }
    return design;
}

// Copies the blocks themselves into a newly allocated set, so changing the copy leaves the source
// as it was.
TDesign Clone(const TDesign& design)
{
    TDesign copy;
    copy.Header = design.Header;
    *copy.Groups = *design.Groups;
    return copy;
}

// Compares raw bytes, so reserved bytes, shades and the tables of groups that were not computed
// count too. Going block by block lets the trace name the group that differs, and EXPECT lets the
// remaining groups be checked as well.
void ExpectSameDesign(const TDesign& expected, const TDesign& actual)
{
    EXPECT_EQ(0, std::memcmp(&expected.Header, &actual.Header, sizeof(TDesignHeader)));
    for (int g = 0; g < kGroupCount; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(0,
                  std::memcmp(&(*expected.Groups)[g], &(*actual.Groups)[g], sizeof(TGroupBlock)));
    }
}

// The output tables as plainly described: for every point, scan every cell.
void ReferenceTables(TDesignHeader& h, TDesignGroups& groups)
{
    // GroupCount doubles as the loop index, so when the loop stops it equals the number of leading
    // groups that hold something. The width must not be zero here, since both coordinates divide
    // by it.
    h.MaxPoint = 0;
    h.GroupCount = 0;
    while (h.GroupCount < kGroupCount) {
        // The tables are cleared before the group is tested for emptiness, so the empty group that
        // ends the scan also loses its old tables, while the groups after it keep theirs.
        TGroupBlock& b = groups[h.GroupCount];
        for (int j = 0; j < kMaxCells; ++j)
            b.OutX[j] = b.OutY[j] = 0;
        bool empty = true;
        for (int k = 0; k < kMaxCells; ++k)
            empty = empty && b.Cells[k] == 0;
        if (empty)
            break;
        for (int j = 0; j < kMaxCells; ++j) {
            for (int k = 0; k < kMaxCells; ++k) {
                // Table entry j belongs to point j + 1. The scan stops at the first match, so of
                // several cells with the same point the lowest index wins. Values above 2048 match
                // no j and are passed over.
                if (b.Cells[k] == j + 1) {
                    // Each group's canvas begins Width + Space columns after the one before it,
                    // and the cast reduces the sum modulo 65536. With width 40, spacing 3 and
                    // group 2, cell 83 gives 83 % 40 + 43 x 2 = 89 in row 2.
                    b.OutX[j] = uint16_t(k % h.Width + (h.Width + h.Space) * h.GroupCount);
                    b.OutY[j] = uint16_t(k / h.Width);
                    // MaxPoint holds the index j, not the point number, and runs over all counted
                    // groups. A design whose single point is 1 ends with 0, the same value as a
                    // design with no point.
                    if (j > h.MaxPoint)
                        h.MaxPoint = j;
                    break;
                }
            }
        }
        ++h.GroupCount;
    }
}

// A device that serves data for reading and takes at most limit bytes of writing; past that,
// both fail.
class TLimitedDevice : public QIODevice {
public:
    // The limit applies to reading and to writing separately: FRead counts the bytes served, the
    // size of Written counts the bytes taken. A device whose reads are used up can therefore still
    // take limit bytes of writing.
    TLimitedDevice(QByteArray data, qint64 limit) : FData(std::move(data)), FLimit(limit) {}
    QByteArray Written;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The result is -1 and not 0 once the limit is reached, which makes this a failed read
        // rather than a quiet end of data. Up to that point a request may be served in part.
        const qint64 left = std::min<qint64>(FData.size(), FLimit) - FRead;
        if (left <= 0)
            return -1;
        const qint64 n = std::min(left, maxSize);
        std::memcpy(data, FData.constData() + FRead, size_t(n));
        FRead += n;
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A write that crosses the limit is taken in part and reports the smaller count; the
        // failure comes with the next call. The writer thus has to handle short writes to report
        // the right byte count.
        const qint64 n = std::min(size, FLimit - Written.size());
        if (n <= 0)
            return -1;
        Written.append(data, n);
        return n;
    }
    // A sequential device has no position to seek, so writing after reading starts with nothing
    // written and does not continue from where the reads ended.
    bool isSequential() const override { return true; }

private:
    QByteArray FData;
    qint64 FLimit;
    qint64 FRead = 0;
};

// GoogleTest builds a new fixture for each test, so tests get separate folders and may reuse file
// names. QTemporaryDir deletes the folder at the end, which needs subfolders to be writable again
// by then.
class DesignFileTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString PathOf(const QString& name) const { return Dir.filePath(name); }
};

// ---- Round trip and the current layout ----

TEST_F(DesignFileTest, SaveWritesTheLayoutByteForByteAndLoadGivesItBack)
{
    TDesign design = RandomDesign(7);
    const QString name = PathOf(QStringLiteral("round.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(name, design.Header, *design.Groups));
    // The save updates the caller's header and tables as well as the file: the random version has
    // become the current one. The expected bytes below are therefore built from the design as it
    // is after the save.
    EXPECT_EQ(kCurrentVersion, design.Header.Version);

    const QByteArray saved = ReadWholeFile(name);
    ASSERT_EQ(kCurrentFileSize, saved.size());
    EXPECT_EQ(CurrentFileBytes(design.Header, *design.Groups), saved);

    TDesign loaded;
    // Starts at the opposite of the expected answer, so a load that does not set it fails the
    // check.
    TDesignLayout layout = TDesignLayout::Legacy;
    ASSERT_EQ(QString(), LoadDesignFile(name, loaded.Header, *loaded.Groups, &layout));
    EXPECT_EQ(TDesignLayout::Current, layout);
    ExpectSameDesign(design, loaded);

    // Saving what was loaded must give the same bytes again, which shows that computing the tables
    // a second time changes nothing.
    const QString again = PathOf(QStringLiteral("again.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(again, loaded.Header, *loaded.Groups));
    EXPECT_EQ(saved, ReadWholeFile(again));
}

TEST_F(DesignFileTest, SaveReplacesAnExistingFile)
{
    const QString name = PathOf(QStringLiteral("old.wzd"));
    // 300000 bytes is longer than the 229472 of a design file, so a save that overwrote the start
    // without cutting the rest would leave a tail behind.
    ASSERT_TRUE(WriteWholeFile(name, QByteArray(300000, 'x')));
    TDesign design = RandomDesign(8);
    ASSERT_EQ(QString(), SaveDesignFile(name, design.Header, *design.Groups));
    EXPECT_EQ(CurrentFileBytes(design.Header, *design.Groups), ReadWholeFile(name));
}

TEST_F(DesignFileTest, VersionChoosesTheLayout)
{
    // The border lies between 199 and 200, and the comparison is signed: -1 and INT_MIN must count
    // as old, not as huge unsigned numbers.
    const struct {
        int Version;
        TDesignLayout Layout;
    } cases[] = {{199, TDesignLayout::Legacy},     {0, TDesignLayout::Legacy},
                 {-1, TDesignLayout::Legacy},      {INT_MIN, TDesignLayout::Legacy},
                 {200, TDesignLayout::Current},    {201, TDesignLayout::Current},
                 {INT_MAX, TDesignLayout::Current}};
    // Group 5 is empty here, yet the groups behind it must be loaded too. The tables, GroupCount
    // and MaxPoint in the current file do not match its cells, so a load that computed them afresh
    // instead of taking them as stored would fail the comparison.
    const TDesign original = RandomDesign(11, 5);
    const TDesign stale = RandomDesign(99);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Version);
        TDesign source = Clone(original);
        source.Header.Version = c.Version;
        const bool legacy = c.Layout == TDesignLayout::Legacy;
        QByteArray bytes = legacy ? LegacyFileBytes(source.Header, *source.Groups, 1)
                                  : CurrentFileBytes(source.Header, *source.Groups);
        const QString name = PathOf(QStringLiteral("v%1.wzd").arg(c.Version));
        ASSERT_TRUE(WriteWholeFile(name, bytes));

        TDesign loaded = Clone(stale); // whatever was there before must go
        TDesignLayout layout = legacy ? TDesignLayout::Current : TDesignLayout::Legacy;
        ASSERT_EQ(QString(), LoadDesignFile(name, loaded.Header, *loaded.Groups, &layout));
        EXPECT_EQ(c.Layout, layout);
        if (legacy) {
            // No output tables in a legacy file; the upper halves of the 32-bit cells are dropped.
            for (auto& block : *source.Groups) {
                std::memset(block.OutX, 0, sizeof(block.OutX));
                std::memset(block.OutY, 0, sizeof(block.OutY));
            }
        }
        ExpectSameDesign(source, loaded);
    }
}

TEST_F(DesignFileTest, LegacyCellKeepsOnlyItsLowHalfAndSavesAsCurrent)
{
    TDesign source;
    source.Header = ValidHeader(199);
    (*source.Groups)[3].Cells[17] = 5;
    (*source.Groups)[3].Shade[17] = 77;
    const QString name = PathOf(QStringLiteral("legacy.wzd"));
    QByteArray bytes = LegacyFileBytes(source.Header, *source.Groups, 0);
    // Puts a nonzero upper half on one cell, at byte 96 + 3 x 10240 + 4 x 17 = 30884. Only the 5
    // in the lower half may come through.
    PutLE32(bytes, kHeaderBytes + 3 * kLegacyBlockBytes + 4 * 17, 0x00010005);
    ASSERT_TRUE(WriteWholeFile(name, bytes));

    TDesign loaded;
    ASSERT_EQ(QString(), LoadDesignFile(name, loaded.Header, *loaded.Groups));
    EXPECT_EQ(5, (*loaded.Groups)[3].Cells[17]);
    EXPECT_EQ(77, (*loaded.Groups)[3].Shade[17]);

    const QString saved = PathOf(QStringLiteral("saved.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(saved, loaded.Header, *loaded.Groups));
    const QByteArray out = ReadWholeFile(saved);
    ASSERT_EQ(kCurrentFileSize, out.size());
    // The first field of the saved file is the version. It has risen from 199 to 200 because the
    // save writes the current layout, while the reserved bytes at 40 to 95 pass through unchanged.
    EXPECT_EQ(200, GetLE32(out, 0));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(source.Header.Reserved), 56),
              out.mid(40, 56));
}

TEST_F(DesignFileTest, BytesBeyondTheLayoutAreNeverRead)
{
    TDesign source = RandomDesign(21);
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy);
        source.Header.Version = legacy ? 150 : 200;
        QByteArray exact = legacy ? LegacyFileBytes(source.Header, *source.Groups, 0)
                                  : CurrentFileBytes(source.Header, *source.Groups);
        // The tail is filled with a nonzero byte, since stray zeros could pass for empty cells.
        QByteArray longer = exact + QByteArray(5000, '\x7f');

        TDesign fromExact, fromLonger;
        QBuffer exactBuffer(&exact);
        QBuffer longerBuffer(&longer);
        ASSERT_TRUE(exactBuffer.open(QIODevice::ReadOnly));
        ASSERT_TRUE(longerBuffer.open(QIODevice::ReadOnly));
        ASSERT_EQ(QString(), ReadDesign(exactBuffer, fromExact.Header, *fromExact.Groups));
        ASSERT_EQ(QString(), ReadDesign(longerBuffer, fromLonger.Header, *fromLonger.Groups));
        ExpectSameDesign(fromExact, fromLonger);
        // The read must stop exactly at the end of the layout, so a caller could go on reading the
        // same device for whatever follows.
        EXPECT_EQ(exact.size(), longerBuffer.pos());

        const QString name = PathOf(QStringLiteral("long.wzd"));
        ASSERT_TRUE(WriteWholeFile(name, longer));
        TDesign fromFile;
        ASSERT_EQ(QString(), LoadDesignFile(name, fromFile.Header, *fromFile.Groups));
        ExpectSameDesign(fromExact, fromFile);
    }
}

TEST_F(DesignFileTest, ReadOnlyFileLoads)
{
    TDesign design = RandomDesign(3);
    const QString name = PathOf(QStringLiteral("readonly.wzd"));
    ASSERT_EQ(QString(), SaveDesignFile(name, design.Header, *design.Groups));
    ASSERT_TRUE(
        QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Reaching a file by its path needs execute permission on its folder. Without it the
    // unprivileged load would fail on the temporary folder and not say anything about the file's
    // own mode.
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::permissions(Dir.path()) | QFile::ExeGroup |
                                                      QFile::ExeOther));
    TDesign loaded;
    // Declared outside the block so that the result can be checked after root access has been
    // restored.
    QString error;
    {
#ifdef Q_OS_LINUX
        TUnprivilegedFiles unprivileged; // so that an attempt to open it for writing would fail
        if (!unprivileged.Active())
            GTEST_SKIP() << "cannot drop file privileges here";
#endif
        error = LoadDesignFile(name, loaded.Header, *loaded.Groups);
    }
    EXPECT_EQ(QString(), error);
    ExpectSameDesign(design, loaded);
}

// ---- Short, failing and refused files ----

TEST_F(DesignFileTest, ShortFileKeepsWhatWasReadAndNamesFileAndSize)
{
    TDesign source = RandomDesign(31);
    source.Header.Version = 200;
    const QByteArray current = CurrentFileBytes(source.Header, *source.Groups);
    // One source serves both byte images, so its version stays at 100 from here on. The expected
    // header further down has to put the version back for the current layout.
    source.Header.Version = 100;
    const QByteArray legacy = LegacyFileBytes(source.Header, *source.Groups, 0);

    // What a file cut after size bytes must leave, as the design expected after the load
    // (null: nothing changes) and the size the error names.
    const struct {
        const char* Name;
        const QByteArray* Bytes;
        qint64 Size;
        // False for a file that ends inside the header: nothing may change then. From 96 bytes on
        // the header is complete, its version tells the full size to name, and the caller's design
        // is overwritten.
        bool Changes;
        const char* Cause;
    } cases[] = {
        {"empty", &current, 0, false, "it ends after 0 of 96 bytes"},
        {"inside header", &current, 95, false, "it ends after 95 of 96 bytes"},
        {"header only", &current, 96, true, "it ends after 96 of 229472 bytes"},
        {"inside a block", &current, 96 + kBlockBytes + 101, true,
         "it ends after 14533 of 229472 bytes"},
        {"one byte short", &current, kCurrentFileSize - 1, true,
         "it ends after 229471 of 229472 bytes"},
        {"legacy inside header", &legacy, 50, false, "it ends after 50 of 96 bytes"},
        {"legacy header only", &legacy, 96, true, "it ends after 96 of 163936 bytes"},
        {"legacy inside third block", &legacy, 96 + 2 * kLegacyBlockBytes + 500, true,
         "it ends after 21076 of 163936 bytes"},
    };
    const TDesign before = RandomDesign(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = PathOf(QStringLiteral("short.wzd"));
        const QByteArray bytes = c.Bytes->left(c.Size);
        ASSERT_TRUE(WriteWholeFile(name, bytes));

        TDesign loaded = Clone(before);
        const QString error = LoadDesignFile(name, loaded.Header, *loaded.Groups);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Cause))) << error.toStdString();
        if (!c.Changes) {
            ExpectSameDesign(before, loaded);
            continue;
        }
        // Expected: the file's header, groups cleared, then the bytes read.
        TDesign expected;
        const bool isLegacy = c.Bytes == &legacy;
        expected.Header = source.Header;
        expected.Header.Version = isLegacy ? 100 : 200;
        if (isLegacy) {
            // A legacy block counts only when it is complete. With 21076 bytes, (21076 - 96) /
            // 10240 = 2, so the 500 bytes of the third block are dropped and that group stays
            // empty.
            const qint64 complete = (c.Size - kHeaderBytes) / kLegacyBlockBytes;
            for (qint64 g = 0; g < complete; ++g) {
                std::memcpy((*expected.Groups)[g].Cells, (*source.Groups)[g].Cells, 4096);
                std::memcpy((*expected.Groups)[g].Shade, (*source.Groups)[g].Shade, 2048);
            }
        } else {
            // Every byte up to the end (this host-order copy is fine on little-endian hosts only).
            ASSERT_EQ(Q_BYTE_ORDER, Q_LITTLE_ENDIAN);
            // In the current layout a partly read block is kept up to the last byte. The cut at
            // 14533 leaves 101 bytes of group 1: 50 whole cells and the low byte of the next,
            // whose high byte stays zero. The copy relies on the block in memory having the same
            // order and size as in the file.
            std::memcpy(expected.Groups->data(), bytes.constData() + kHeaderBytes,
                        size_t(c.Size - kHeaderBytes));
        }
        ExpectSameDesign(expected, loaded);
    }
}

TEST_F(DesignFileTest, DeviceErrorsAreReported)
{
    const TDesign source = RandomDesign(41);
    const QByteArray bytes = CurrentFileBytes(source.Header, *source.Groups);
    // The three limits stop before the header, inside it and inside the first block. The data
    // itself is complete, so the cause has to be the failed read and not a short file.
    for (qint64 limit : {qint64(0), qint64(60), qint64(1000)}) {
        SCOPED_TRACE(limit);
        TLimitedDevice device(bytes, limit);
        ASSERT_TRUE(device.open(QIODevice::ReadWrite));
        TDesign loaded;
        // Reading from a device involves no file name, so the text begins with the cause itself.
        EXPECT_TRUE(ReadDesign(device, loaded.Header, *loaded.Groups)
                        .startsWith(QLatin1String("a read failed")));

        TDesign design = Clone(source);
        const QString error = WriteDesign(device, design.Header, *design.Groups);
        EXPECT_TRUE(error.contains(QStringLiteral("after %1 of 229472 bytes").arg(limit)))
            << error.toStdString();
        // What reached the device must be the exact beginning of the file, header first. The
        // design is compared as WriteDesign left it, since the call fills in its tables.
        EXPECT_EQ(CurrentFileBytes(design.Header, *design.Groups).left(limit), device.Written);
    }
}

TEST_F(DesignFileTest, GridSizeOutsideTheLimitsIsRefused)
{
    // Both sides must be at least 4 and the product at most 2048: 32 x 64 just fits, 513 x 4 =
    // 2052 does not. -40 x -40 has the harmless product 1600, and 65536 x 65536 is 0 in 32 bits,
    // so checking a 32-bit product alone would let both through.
    const struct {
        int Width, Height;
        bool Valid;
    } cases[] = {{4, 4, true},      {4, 512, true},       {512, 4, true},  {32, 64, true},
                 {3, 40, false},    {40, 3, false},       {513, 4, false}, {4, 513, false},
                 {0, 40, false},    {40, 0, false},       {0, 0, false},   {64, 64, false},
                 {-40, -40, false}, {65536, 65536, false}};
    TDesign source = RandomDesign(51);
    const TDesign before = RandomDesign(52);
    for (int version : {200, 150}) {
        source.Header.Version = version;
        QByteArray bytes = version >= 200 ? CurrentFileBytes(source.Header, *source.Groups)
                                          : LegacyFileBytes(source.Header, *source.Groups, 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << version << ": " << c.Width << " x " << c.Height);
            // Patches width and height straight into the file bytes; all other bytes remain as
            // built, so the grid size is the one reason for a refusal.
            PutLE32(bytes, 4, uint32_t(c.Width));
            PutLE32(bytes, 8, uint32_t(c.Height));
            const QString name = PathOf(QStringLiteral("grid.wzd"));
            ASSERT_TRUE(WriteWholeFile(name, bytes));
            TDesign loaded = Clone(before);
            const QString error = LoadDesignFile(name, loaded.Header, *loaded.Groups);
            if (c.Valid) {
                EXPECT_EQ(QString(), error);
                EXPECT_EQ(c.Width, loaded.Header.Width);
                continue;
            }
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("%1 x %2").arg(c.Width).arg(c.Height)))
                << error.toStdString();
            // The size is checked before anything is handed over, so a refused file leaves the
            // caller's header and groups as they were.
            ExpectSameDesign(before, loaded);
        }
    }
}

TEST_F(DesignFileTest, MissingFileIsAnErrorNamingIt)
{
    const TDesign before = RandomDesign(61);
    TDesign loaded = Clone(before);
    const QString name = PathOf(QStringLiteral("nothing.wzd"));
    const QString error = LoadDesignFile(name, loaded.Header, *loaded.Groups);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
    ExpectSameDesign(before, loaded);
}

// ---- Failed saves ----

// Saves over an existing design file in a way that fails; the old file must stay whole and no
// stray file be left beside it.
[[maybe_unused]] void ExpectFailedSaveKeepsOldFile(const QString& name,
                                                   const std::function<QString(TDesign&)>& save)
{
    TDesign old = RandomDesign(71);
    ASSERT_EQ(QString(), SaveDesignFile(name, old.Header, *old.Groups));
    const QByteArray oldBytes = ReadWholeFile(name);
    const QStringList oldEntries =
        QDir(QFileInfo(name).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const TDesign original = RandomDesign(72);
    TDesign design = Clone(original);
    const QString error = save(design);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
    EXPECT_EQ(oldBytes, ReadWholeFile(name));
    EXPECT_EQ(oldEntries, QDir(QFileInfo(name).path())
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The tables were computed before the write was tried.
    TDesign computed = Clone(original);
    ComputeOutputTables(computed.Header, *computed.Groups);
    EXPECT_EQ(computed.Header.GroupCount, design.Header.GroupCount);
    EXPECT_EQ(computed.Header.MaxPoint, design.Header.MaxPoint);
    EXPECT_EQ(0,
              std::memcmp(computed.Groups->data(), design.Groups->data(), sizeof(TDesignGroups)));
}

TEST_F(DesignFileTest, SaveIntoAFolderThatCannotHoldItFails)
{
    ASSERT_TRUE(WriteWholeFile(PathOf(QStringLiteral("plain")), "not a folder"));
    // In the first name the folder does not exist, in the second a plain file stands where a
    // folder is needed.
    const QString names[] = {PathOf(QStringLiteral("missing/x.wzd")),
                             PathOf(QStringLiteral("plain/x.wzd"))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TDesign design = RandomDesign(73);
        const QString error = SaveDesignFile(name, design.Header, *design.Groups);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(name));
    }
}

#ifdef Q_OS_LINUX
TEST_F(DesignFileTest, FailedSaveInAReadOnlyFolderKeepsTheOldFile)
{
    const QString folder = PathOf(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::permissions(Dir.path()) | QFile::ExeGroup |
                                                      QFile::ExeOther));
    {
        // The skip has to happen here and not in the callback: GTEST_SKIP returns without a value,
        // which a lambda returning QString does not allow. The same holds for ASSERT macros, hence
        // the EXPECT inside it.
        TUnprivilegedFiles probe;
        if (!probe.Active())
            GTEST_SKIP() << "cannot drop file privileges here";
    }
    const QString name = folder + QStringLiteral("/design.wzd");
    ExpectFailedSaveKeepsOldFile(name, [&](TDesign& design) {
        // The folder is locked only now, after the helper has stored the old file in it. Group and
        // others get the same bits because only the user id is switched, not the group.
        EXPECT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup |
                                                      QFile::ReadOther | QFile::ExeOther));
        QString error;
        {
            TUnprivilegedFiles unprivileged;
            error = SaveDesignFile(name, design.Header, *design.Groups);
        }
        // Write permission is given back so that the temporary folder can be removed with its
        // contents at the end of the test.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return error;
    });
}

TEST_F(DesignFileTest, AFolderThatTakesNoNewFileGetsTheFileWrittenInPlace)
{
    const QString folder = PathOf(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), QFile::permissions(Dir.path()) | QFile::ExeGroup |
                                                      QFile::ExeOther));
    {
        TUnprivilegedFiles probe;
        if (!probe.Active())
            GTEST_SKIP() << "cannot drop file privileges here";
    }
    const QString name = folder + QStringLiteral("/design.wzd");
    // The old file is a legacy one, shorter than the new content, and anyone may write it.
    TDesign old = RandomDesign(81);
    ASSERT_EQ(QString(), SaveDesignFile(name, old.Header, *old.Groups));
    // Cut to 163936 bytes, so writing in place has to lengthen the file to 229472.
    ASSERT_TRUE(WriteWholeFile(name, ReadWholeFile(name).left(kLegacyFileSize)));
    const QFileDevice::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ReadOther | QFile::WriteOther;
    ASSERT_TRUE(QFile::setPermissions(name, everyone));
    const QFileDevice::Permissions locked = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(folder, locked));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(name).constData(), &st), 0);
    // The inode number identifies the file itself, not its name. A save that wrote a new file and
    // renamed it over the old one would change the number; writing into the existing file keeps
    // it.
    const ino_t inode = st.st_ino;

    TDesign design = RandomDesign(82);
    QString error;
    {
        TUnprivilegedFiles unprivileged;
        error = SaveDesignFile(name, design.Header, *design.Groups);
    }
    EXPECT_EQ(error, QString());
    EXPECT_EQ(ReadWholeFile(name), CurrentFileBytes(design.Header, *design.Groups));
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(name).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, inode) << "written in place, not replaced";
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("design.wzd")});

    // Neither the folder nor the file can be written: the error names the file, which stays.
    ASSERT_TRUE(
        QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = ReadWholeFile(name);
    {
        TUnprivilegedFiles unprivileged;
        error = SaveDesignFile(name, design.Header, *design.Groups);
    }
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
    EXPECT_EQ(ReadWholeFile(name), before);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DesignFileTest, SaveThatFailsPartWayKeepsTheOldFile)
{
    // A file size limit makes the write of the new content fail after 100000 bytes.
    const QString name = PathOf(QStringLiteral("limited.wzd"));
    ExpectFailedSaveKeepsOldFile(name, [&](TDesign& design) {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // Only the soft limit is lowered. A process may raise it again up to the hard limit
        // without privileges, so the old value can be restored after the save.
        limited.rlim_cur = 100000;
        // Passing the limit raises SIGXFSZ, whose default action ends the process. With the signal
        // ignored, the write fails with an error instead. It is ignored before the limit is set
        // and restored after the limit is lifted, so there is no moment in which the signal could
        // end the test run.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        const QString error = SaveDesignFile(name, design.Header, *design.Groups);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return error;
    });
}
#endif

#ifdef Q_OS_LINUX
TEST_F(DesignFileTest, SaveRefusesANameThatIsNoRegularFileAndASpacingThatWouldWrap)
{
    const QString fifo = PathOf(QStringLiteral("fifo.wzd"));
    // Opening a FIFO for writing normally waits for a reader, and renaming a file over it would
    // destroy it, so the save has to look at the kind of file first.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = PathOf(QStringLiteral("folder.wzd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString linkToFifo = PathOf(QStringLiteral("link.wzd"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString plain = PathOf(QStringLiteral("plain.wzd"));

    // With width 40 the last column of group 15 is 15 x (40 + Space) + 39. Spacing 4326 gives
    // 65529 and fits, 4327 gives 65544 and does not. Spacing -41 moves each group one column left,
    // below zero; -40 puts all groups on the same columns and is still accepted.
    const struct {
        QString Name;
        int Space;
        const char* Cause; // null: saved
    } cases[] = {
        {fifo, 0, "not a regular file"},
        {folder, 0, "not a regular file"},
        {linkToFifo, 0, "not a regular file"},
        {plain, -41, "outside 0 to 65535"},
        {plain, 4327, "outside 0 to 65535"},
        {plain, -40, nullptr},
        {plain, 4326, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name.toStdString() << " " << c.Space);
        // Removes the result of an earlier accepted case, so the check that no regular file exists
        // after a refusal tells about this save alone.
        QFile::remove(plain);
        TDesign design = RandomDesign(91);
        design.Header.Width = 40;
        design.Header.Height = 40;
        design.Header.Space = c.Space;
        const QString error = SaveDesignFile(c.Name, design.Header, *design.Groups);
        if (!c.Cause) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(QFileInfo(c.Name).size(), kCurrentFileSize);
            continue;
        }
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.Name))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Cause))) << error.toStdString();
        EXPECT_FALSE(QFileInfo(c.Name).isFile());
    }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    // The refused saves must also leave the targets as they were: the link has not been replaced
    // by a file, nor the folder removed.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still a FIFO";
    EXPECT_TRUE(QFileInfo(linkToFifo).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(DesignFileTest, LoadOpensOnlyRegularFiles)
{
    const QString fifo = PathOf(QStringLiteral("fifo.wzd"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = PathOf(QStringLiteral("link.wzd"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString folder = PathOf(QStringLiteral("folder.wzd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opening a FIFO for reading would normally block until a writer comes and hang the test.
    // /dev/null would open and read as empty, so the text must name the kind of file and not a
    // short length.
    for (const QString& name : {fifo, linkToFifo, folder, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(name.toStdString());
        const TDesign before = RandomDesign(92);
        TDesign loaded = Clone(before);
        // Starts as true, so the load has to set it to false on each of these refusals.
        bool taken = true;
        const QString error = LoadDesignFile(name, loaded.Header, *loaded.Groups, nullptr, &taken);
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
        EXPECT_FALSE(taken);
        ExpectSameDesign(before, loaded);
    }
}
#endif

// ---- Output tables ----

// One point placed in group Group (the groups before it hold point 1 in cell 0, so that the
// computation reaches it).
TEST(OutputTables, PointLandsOnItsGroupsCanvasColumns)
{
    // X is Cell % Width + (Width + Space) x Group modulo 65536, Y is Cell / Width. First row: 83 %
    // 40 = 3, plus 40 x 1 gives 43, and 83 / 40 = 2. Second row: 30 % 13 = 4, plus 18 x 2 gives
    // 40, again in row 2.
    const struct {
        int Width, Height, Space, Group, Cell, Point;
        uint16_t X, Y;
    } cases[] = {
        {40, 40, 0, 1, 83, 5, 43, 2},           {13, 150, 5, 2, 30, 7, 40, 2},
        {512, 4, 128, 15, 511, 2048, 10111, 0}, {4, 512, 0, 0, 2047, 1, 3, 511},
        {40, 40, 65496, 1, 83, 5, 3, 2},    // (40 + 65496) x 1 wraps to 0
        {40, 40, 70000, 3, 0, 9, 13512, 0}, // 3 x 70040 = 210120 = 13512 modulo 65536
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Width << " " << c.Space << " " << c.Group << " " << c.Cell);
        TDesign d;
        d.Header = ValidHeader();
        d.Header.Width = c.Width;
        d.Header.Height = c.Height;
        d.Header.Space = c.Space;
        for (int g = 0; g < c.Group; ++g)
            (*d.Groups)[g].Cells[0] = 1;
        (*d.Groups)[c.Group].Cells[c.Cell] = uint16_t(c.Point);
        ComputeOutputTables(d.Header, *d.Groups);
        EXPECT_EQ(c.X, (*d.Groups)[c.Group].OutX[c.Point - 1]);
        EXPECT_EQ(c.Y, (*d.Groups)[c.Group].OutY[c.Point - 1]);
        EXPECT_EQ(c.Group + 1, d.Header.GroupCount);
        // The filler point 1 has index 0, so it cannot exceed the index of the tested point.
        EXPECT_EQ(c.Point - 1, d.Header.MaxPoint);
    }
}

TEST(OutputTables, LeadingNonEmptyGroupsOnly)
{
    // A nonzero mark in all tables, to tell groups that were cleared from groups that were not
    // reached.
    const uint16_t kOld = 0x1234;
    const struct {
        const char* Name;
        std::vector<int> NonEmpty; // groups that hold something
        int GroupCount;
    } cases[] = {
        {"all empty", {}, 0},
        {"first and third", {0, 2}, 1},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16},
        {"second only", {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDesign d;
        d.Header = ValidHeader();
        for (auto& block : *d.Groups) {
            std::fill(std::begin(block.OutX), std::end(block.OutX), kOld);
            std::fill(std::begin(block.OutY), std::end(block.OutY), kOld);
        }
        for (int g : c.NonEmpty)
            (*d.Groups)[g].Cells[10] = 3;
        ComputeOutputTables(d.Header, *d.Groups);
        EXPECT_EQ(c.GroupCount, d.Header.GroupCount);
        // Point 3 has index 2. The header starts with 1234, so the 0 for an empty design must
        // actually be written.
        EXPECT_EQ(c.GroupCount ? 2 : 0, d.Header.MaxPoint);
        for (int g = 0; g < kGroupCount; ++g) {
            SCOPED_TRACE(g);
            const TGroupBlock& b = (*d.Groups)[g];
            // The group with index GroupCount is the empty one that stopped the scan; it was
            // cleared, so the old mark is expected only beyond it. In counted groups cell 10 lands
            // in column 10 + (40 + 3) x g.
            if (g > c.GroupCount) { // never visited: as before
                EXPECT_EQ(kOld, b.OutX[0]);
                EXPECT_EQ(kOld, b.OutY[2047]);
            } else {
                // point 3 at cell 10; the empty group that stops the computation is zeroed
                EXPECT_EQ(g < c.GroupCount ? 10 + 43 * g : 0, b.OutX[2]);
                EXPECT_EQ(0, b.OutX[0]);
                EXPECT_EQ(0, b.OutY[2047]);
            }
        }
    }
}

TEST(OutputTables, CellsAndValuesThatCount)
{
    TDesign d;
    d.Header = ValidHeader();
    d.Header.Width = 4;
    d.Header.Height = 4;
    d.Header.Space = 1;
    TGroupBlock& g0 = (*d.Groups)[0];
    g0.Cells[1] = 1;
    g0.Cells[9] = 3;   // point 2 missing: a gap
    g0.Cells[500] = 4; // a duplicate: the lower index wins
    g0.Cells[6] = 4;
    g0.Cells[2000] = 7; // beyond the 4 x 4 grid, still placed
    g0.Cells[3] = 3000; // above 2048: never placed
    // Point 2 is in no cell, so these old values must be cleared to 0.
    g0.OutX[1] = g0.OutY[1] = 99;
    (*d.Groups)[1].Cells[1500] = 60000; // only a value above 2048: the group still counts
    (*d.Groups)[2].Cells[0] = 1;
    ComputeOutputTables(d.Header, *d.Groups);

    EXPECT_EQ(3, d.Header.GroupCount);
    EXPECT_EQ(6, d.Header.MaxPoint);
    // Entry j is for point j + 1. Point 3 in cell 9 gives 9 % 4 = 1 and 9 / 4 = 2; point 4 comes
    // from cell 6, not 500, giving 2 and 1; point 7 in cell 2000 gives column 0 and row 500.
    const uint16_t x[] = {1, 0, 1, 2, 0, 0, 0}, y[] = {0, 0, 2, 1, 0, 0, 500};
    for (int j = 0; j < 7; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(x[j], g0.OutX[j]);
        EXPECT_EQ(y[j], g0.OutY[j]);
    }
    // Group 1 counts as non-empty, which lets the scan go on to group 2, but 60000 is no placeable
    // point and its table stays zero.
    EXPECT_EQ(0, std::count_if(std::begin((*d.Groups)[1].OutX), std::end((*d.Groups)[1].OutX),
                               [](uint16_t v) { return v != 0; }));
    EXPECT_EQ(10, (*d.Groups)[2].OutX[0]); // 2 x (4 + 1)
}

TEST(OutputTables, MaxPointIsTheLargestPointIndex)
{
    // The largest point sits in the second group, so the maximum has to be taken across groups.
    // For 1 both groups hold point 1 and the index is 0; 2048 is the highest point that can be
    // placed.
    for (int largest : {1, 2, 100, 2048}) {
        SCOPED_TRACE(largest);
        TDesign d;
        d.Header = ValidHeader();
        (*d.Groups)[0].Cells[5] = 1;
        (*d.Groups)[1].Cells[7] = uint16_t(largest);
        ComputeOutputTables(d.Header, *d.Groups);
        EXPECT_EQ(largest - 1, d.Header.MaxPoint);
    }
}

TEST(OutputTables, SameAsTheFullScanOnRandomDesigns)
{
    // One design with all 16 groups in use, one whose fifth group is empty.
    for (int emptyGroup : {-1, 4}) {
        SCOPED_TRACE(emptyGroup);
        // The seeds become 1 and 6, as adding 2 keeps them positive. In the second design groups 0
        // to 3 are computed, group 4 is cleared, and the random tables of groups 5 to 15 must
        // survive in both versions.
        TDesign design = RandomDesign(unsigned(emptyGroup + 2), emptyGroup);
        TDesign reference = Clone(design);
        ComputeOutputTables(design.Header, *design.Groups);
        ReferenceTables(reference.Header, *reference.Groups);
        ExpectSameDesign(reference, design);
    }
}

TEST(OutputTables, ZeroWidthPlacesNothing)
{
    TDesign d;
    d.Header = ValidHeader();
    // A width of zero would be a division by zero in the column and row formulas. The group still
    // counts and point 8 still sets MaxPoint to 7, but its table entry stays 0. ReferenceTables
    // cannot be used for this case.
    d.Header.Width = 0;
    (*d.Groups)[0].Cells[100] = 8;
    ComputeOutputTables(d.Header, *d.Groups);
    EXPECT_EQ(1, d.Header.GroupCount);
    EXPECT_EQ(7, d.Header.MaxPoint);
    EXPECT_EQ(0, (*d.Groups)[0].OutX[7]);
}

} // namespace
