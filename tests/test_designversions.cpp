// Earlier versions of design files: what a save that replaces a design file keeps.
#include "files/DesignFile.h"
#include "files/DesignVersions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Whether path's file name is a copy's: the time it was replaced.
[[maybe_unused]] bool StampOfName(const QString& path)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}\\.wzd$"));
    return stamp.match(QFileInfo(path).fileName()).hasMatch();
}

struct TDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = NewGroups();

    // An 8 x 4 grid whose group 1 holds points 1 to count.
    explicit TDesign(int count)
    {
        Header.Width = 8;
        Header.Height = 4;
        for (int k = 0; k < count; ++k)
            (*Groups)[0].Cells[k] = uint16_t(k + 1);
    }
};

class DesignVersionsTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TDesignVersions Versions{Dir.filePath(QStringLiteral("versions"))};
    QString Name = Dir.filePath(QStringLiteral("screen.wzd"));

    QString Save(int count)
    {
        TDesign design(count);
        return SaveDesignFile(Name, design.Header, *design.Groups, &Versions);
    }

    QList<QByteArray> KeptBytes() const
    {
        QList<QByteArray> kept;
        for (const TDesignVersion& version : Versions.Versions(Name))
            kept << ReadWholeFile(version.Path);
        return kept;
    }
};

TEST_F(DesignVersionsTest, EachSaveKeepsTheFileItReplacesNewestFirstUpToTheBound)
{
    // The first save replaces nothing.
    ASSERT_EQ(Save(1), QString());
    EXPECT_TRUE(Versions.Versions(Name).isEmpty());
    EXPECT_TRUE(Versions.Files().isEmpty());

    QList<QByteArray> written{ReadWholeFile(Name)};
    const int saves = kKeptVersions + 3;
    for (int count = 2; count <= saves + 1; ++count) {
        ASSERT_EQ(Save(count), QString());
        written.prepend(ReadWholeFile(Name));
    }
    // written: the newest first; the file holds written[0], the kept ones are those it replaced.
    const QList<QByteArray> kept = KeptBytes();
    ASSERT_EQ(kept.size(), kKeptVersions);
    for (int i = 0; i < kKeptVersions; ++i)
        EXPECT_EQ(kept[i], written[i + 1]) << "version " << i;
    const QList<TDesignVersion> versions = Versions.Versions(Name);
    for (int i = 1; i < versions.size(); ++i)
        EXPECT_GE(versions[i - 1].Replaced, versions[i].Replaced);
    EXPECT_EQ(Versions.Files(), QStringList{QFileInfo(Name).canonicalFilePath()});
}

TEST_F(DesignVersionsTest, TheSameContentIsKeptOnceAndAnOtherFileGetsItsOwnVersions)
{
    ASSERT_EQ(Save(3), QString());
    ASSERT_EQ(Save(3), QString());
    ASSERT_EQ(Save(3), QString());
    EXPECT_EQ(Versions.Versions(Name).size(), 1);

    // Another design file, replaced later: listed first.
    const QString other = Dir.filePath(QStringLiteral("other.wzd"));
    TDesign design(5);
    ASSERT_EQ(SaveDesignFile(other, design.Header, *design.Groups, &Versions), QString());
    const QByteArray first = ReadWholeFile(other);
    TDesign changed(6);
    ASSERT_EQ(SaveDesignFile(other, changed.Header, *changed.Groups, &Versions), QString());
    EXPECT_EQ(Versions.Files(), (QStringList{QFileInfo(other).canonicalFilePath(),
                                             QFileInfo(Name).canonicalFilePath()}));
    ASSERT_EQ(Versions.Versions(other).size(), 1);
    EXPECT_EQ(ReadWholeFile(Versions.Versions(other)[0].Path), first);

    // Whatever the file was, it comes back as it was, its time included; a file far larger
    // than a design is not copied.
    ASSERT_TRUE(WriteWholeFile(Name, QByteArray("not a design")));
    const QDateTime written = QFileInfo(Name).lastModified();
    ASSERT_EQ(Save(4), QString());
    ASSERT_EQ(Versions.Versions(Name).size(), 2);
    EXPECT_EQ(ReadWholeFile(Versions.Versions(Name)[0].Path), QByteArray("not a design"));
    EXPECT_EQ(Versions.Versions(Name)[0].Saved, written);
    ASSERT_TRUE(WriteWholeFile(Name, QByteArray(kMaxKeptFileSize + 1, 'x')));
    ASSERT_EQ(Save(4), QString());
    EXPECT_EQ(Versions.Versions(Name).size(), 2);
}

TEST_F(DesignVersionsTest, WithoutAStoreNothingIsKept)
{
    TDesign design(2);
    ASSERT_EQ(SaveDesignFile(Name, design.Header, *design.Groups), QString());
    ASSERT_EQ(SaveDesignFile(Name, design.Header, *design.Groups), QString());
    EXPECT_FALSE(QFileInfo::exists(Versions.Folder()));
}

#ifdef Q_OS_LINUX
// What may lie in a design's versions folder besides the copies it kept: none of it is read, none
// of it is taken for a copy, and every save keeps its copy at once.
TEST_F(DesignVersionsTest, EntriesThatAreNoCopyAreSkippedAndEverySaveEnds)
{
    struct TCase {
        const char* Name;  // the entry's name in the file's versions folder
        const char* Kind;  // "fifo", "zero" (a link to /dev/zero), "file", "folder"
        int KeptAfterward; // copies listed after two saves that replace the file
    };
    const TCase cases[] = {
        {"copy.wzd", "file", 2},
        {"zzz.wzd", "file", 2},
        {"99991231-235959-999.wzd", "fifo", 2},
        {"99991231-235959-999.wzd", "zero", 2},
        {"99991231-235959-999.wzd", "folder", 2},
        {"name", "fifo", 2},
        {"name", "zero", 2},
        {"name", "folder", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " as " + c.Kind);
        QTemporaryDir dir;
        TDesignVersions versions(dir.filePath(QStringLiteral("versions")));
        Name = dir.filePath(QStringLiteral("screen.wzd"));
        TDesign first(1);
        ASSERT_EQ(SaveDesignFile(Name, first.Header, *first.Groups, &versions), QString());
        TDesign second(2);
        ASSERT_EQ(SaveDesignFile(Name, second.Header, *second.Groups, &versions), QString());
        ASSERT_EQ(versions.Versions(Name).size(), 1);
        const QString folder = QFileInfo(versions.Versions(Name)[0].Path).path();
        const QString entry = folder + QLatin1Char('/') + QLatin1String(c.Name);
        QFile::remove(entry);
        const QByteArray native = QFile::encodeName(entry);
        const QString kind = QLatin1String(c.Kind);
        if (kind == QLatin1String("fifo"))
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
        else if (kind == QLatin1String("folder"))
            ASSERT_TRUE(QDir().mkpath(entry));
        else
            ASSERT_TRUE(WriteWholeFile(entry, ReadWholeFile(Name)));

        QByteArray replacedLast;
        for (int count = 3; count <= 4; ++count) {
            replacedLast = ReadWholeFile(Name);
            TDesign next(count);
            const QString error = SaveDesignFile(Name, next.Header, *next.Groups, &versions);
            EXPECT_EQ(error, QString());
        }
        TDesignHeader header{};
        auto groups = NewGroups();
        ASSERT_EQ(LoadDesignFile(Name, header, *groups), QString());
        EXPECT_EQ((*groups)[0].Cells[3], 4);
        const QList<TDesignVersion> kept = versions.Versions(Name);
        EXPECT_EQ(kept.size(), 1 + c.KeptAfterward);
        for (const TDesignVersion& version : kept)
            EXPECT_TRUE(StampOfName(version.Path)) << version.Path.toStdString();
        if (c.KeptAfterward > 0) {
            EXPECT_EQ(versions.Files(), QStringList{QFileInfo(Name).canonicalFilePath()});
            EXPECT_EQ(ReadWholeFile(kept[0].Path), replacedLast);
        }
        // The list of files never reads a name that is not a regular file.
        if (QLatin1String(c.Name) == QLatin1String("name") && kind != QLatin1String("folder")) {
            QFile::remove(entry);
            if (kind == QLatin1String("fifo"))
                ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            else
                ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
            EXPECT_TRUE(versions.Files().isEmpty());
            EXPECT_EQ(versions.Versions(Name).size(), kept.size());
        }
    }
}

// A copy kept while the clock was far ahead: the next copy is named after it at once, and the
// order newest first holds.
TEST_F(DesignVersionsTest, ACopyDatedAheadOfTheClockIsFollowedAtOnce)
{
    ASSERT_EQ(Save(1), QString());
    ASSERT_EQ(Save(2), QString());
    const QString folder = QFileInfo(Versions.Versions(Name)[0].Path).path();
    const QString ahead = folder + QStringLiteral("/90000101-000000-000.wzd");
    ASSERT_TRUE(QFile::rename(Versions.Versions(Name)[0].Path, ahead));
    ASSERT_EQ(Save(3), QString());
    ASSERT_EQ(Save(4), QString());
    const QList<TDesignVersion> kept = Versions.Versions(Name);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(QFileInfo(kept[0].Path).fileName(), QStringLiteral("90000101-000000-002.wzd"));
    EXPECT_EQ(QFileInfo(kept[1].Path).fileName(), QStringLiteral("90000101-000000-001.wzd"));
    EXPECT_EQ(kept[2].Path, ahead);
    EXPECT_EQ(kept[0].Replaced.toUTC().date().year(), 9000);
}

// Under a file size limit below a design's size a save fails with its usual message, the file
// as it was left alone, instead of the signal ending the program (run in a child process, whose
// signal is as a program's at start).
TEST_F(DesignVersionsTest, AFileSizeLimitFailsTheSaveWithItsMessage)
{
    for (const bool withVersions : {false, true}) {
        SCOPED_TRACE(withVersions ? "with versions" : "without versions");
        ASSERT_EQ(Save(1), QString());
        const QByteArray before = ReadWholeFile(Name);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limited{};
            ::getrlimit(RLIMIT_FSIZE, &limited);
            limited.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limited);
            TDesign design(5);
            const QString error = SaveDesignFile(Name, design.Header, *design.Groups,
                                                 withVersions ? &Versions : nullptr);
            const bool usual = error.startsWith(QLatin1String("Cannot write the design file")) &&
                               error.contains(QLatin1String("File too large"));
            ::_exit(usual ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(ReadWholeFile(Name), before);
    }
}

const QFileDevice::Permissions kEveryone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
const QFileDevice::Permissions kNoNewFile = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// The versions' folders take no new file while alive.
class TLockedVersions {
public:
    explicit TLockedVersions(const QString& folder) : FFolders{folder}
    {
        for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            FFolders << folder + QLatin1Char('/') + sub;
        for (const QString& f : FFolders)
            QFile::setPermissions(f, kNoNewFile);
    }
    ~TLockedVersions()
    {
        for (const QString& f : FFolders)
            QFile::setPermissions(f, kEveryone);
    }

private:
    QStringList FFolders;
};

// A folder that takes no new file, holding a legacy design anyone may write: a save writes it in
// place. A file size limit makes that write fail part way; the version kept first gives the
// old file back.
TEST_F(DesignVersionsTest, AWriteInPlaceThatFailsPartWayIsRecoverable)
{
    {
        TUnprivilegedFiles probe;
        if (!probe.Active())
            GTEST_SKIP() << "cannot drop file privileges here";
    }
    const QString folder = Dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(Versions.Folder()));
    ASSERT_TRUE(QFile::setPermissions(Dir.path(), kEveryone));
    ASSERT_TRUE(QFile::setPermissions(Versions.Folder(), kEveryone));
    Name = folder + QStringLiteral("/design.wzd");
    TDesign old(7);
    ASSERT_EQ(SaveDesignFile(Name, old.Header, *old.Groups), QString());
    const QByteArray legacy = ReadWholeFile(Name).left(kLegacyFileSize);
    ASSERT_TRUE(WriteWholeFile(Name, legacy));
    ASSERT_TRUE(QFile::setPermissions(
        Name, kEveryone & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
    ASSERT_TRUE(QFile::setPermissions(folder, kNoNewFile));

    // Above the copy's size, below the new content's.
    const rlim_t limit = kLegacyFileSize + 20000;
    QString error;
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = limit;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        TUnprivilegedFiles unprivileged;
        setrlimit(RLIMIT_FSIZE, &limited);
        error = Save(9);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    QFile::setPermissions(folder, kEveryone);
    EXPECT_TRUE(error.contains(QLatin1String("damaged"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("earlier versions"))) << error.toStdString();
    EXPECT_NE(ReadWholeFile(Name), legacy) << "the write in place changed the file";
    ASSERT_EQ(KeptBytes(), QList<QByteArray>{legacy});

    // No copy can be kept: nothing is written in place, the file stays as it is.
    const QByteArray mixed = ReadWholeFile(Name);
    ASSERT_TRUE(QFile::setPermissions(folder, kNoNewFile));
    {
        TLockedVersions locked(Versions.Folder());
        TUnprivilegedFiles unprivileged;
        error = Save(11);
    }
    QFile::setPermissions(folder, kEveryone);
    EXPECT_TRUE(error.contains(QLatin1String("left as it was"))) << error.toStdString();
    EXPECT_EQ(ReadWholeFile(Name), mixed);

    // A save that replaces the file whole goes on without a copy.
    {
        TLockedVersions locked(Versions.Folder());
        TUnprivilegedFiles unprivileged;
        error = Save(12);
    }
    EXPECT_EQ(error, QString());
    TDesignHeader header{};
    auto groups = NewGroups();
    ASSERT_EQ(LoadDesignFile(Name, header, *groups), QString());
    EXPECT_EQ((*groups)[0].Cells[11], 12);
}
#endif

} // namespace
