// Earlier versions of design files.
#include "files/DesignVersions.h"
#include "files/NativeName.h"

#include "files/RegularFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("DesignFile", text);
}

QString& DefaultFolderOverride()
{
    static QString folder;
    return folder;
}

// A kept copy is named by the time it was replaced, in UTC, so that names sort by time.
const char kStampFormat[] = "yyyyMMdd-HHmmss-zzz";
const char kCopySuffix[] = ".wzd";
// Beside the copies: the design file's name, as the system's bytes.
const char kNameFile[] = "name";

QString KeyOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    return QString::fromLatin1(
        QCryptographicHash::hash(NativeNameOf(path), QCryptographicHash::Sha1).toHex().left(20));
}

// The longest design file name kept beside the copies.
constexpr qint64 kMaxNameBytes = 64 * 1024;

// A copy's time from its name; invalid for any other name.
QDateTime StampOf(const QString& copyName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}\\.wzd$"));
    if (!pattern.match(copyName).hasMatch())
        return {};
    QDateTime stamp = QDateTime::fromString(copyName.chopped(int(qstrlen(kCopySuffix))),
                                            QLatin1String(kStampFormat));
    stamp.setTimeSpec(Qt::UTC);
    return stamp;
}

// The copies in a file's folder, oldest first: the entries named by a time that are regular
// files of a design's size at most. Anything else there (a stray file, a FIFO, a link to a
// device) is no copy and is left alone.
QStringList CopiesIn(const QDir& dir)
{
    QStringList copies;
    for (const QString& name :
         dir.entryList({QStringLiteral("*") + QLatin1String(kCopySuffix)},
                       QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
        const QFileInfo info(dir.filePath(name));
        if (StampOf(name).isValid() && info.isFile() && info.size() <= kMaxKeptFileSize)
            copies << name;
    }
    return copies;
}

QByteArray ReadAll(const QString& path, qint64 maxSize, QString* cause = nullptr)
{
    TReadFileResult result = TReadFileResult::Failed;
    QString why;
    const QByteArray bytes = ReadRegularFile(path, maxSize, &result, &why);
    if (cause && result != TReadFileResult::Read) {
        *cause = result == TReadFileResult::NotRegular ? Tr("it is not a regular file")
                 : result == TReadFileResult::TooLarge ? Tr("it is too large")
                                                       : why;
    }
    return bytes;
}

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    IgnoreFileSizeSignal();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace

TDesignVersions::TDesignVersions(QString folder) : FFolder(std::move(folder))
{
}

QString TDesignVersions::DefaultFolder()
{
    if (!DefaultFolderOverride().isEmpty())
        return DefaultFolderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/versions");
}

void TDesignVersions::SetDefaultFolder(const QString& folder)
{
    DefaultFolderOverride() = folder;
}

QString TDesignVersions::FileFolder(const QString& fileName) const
{
    return FFolder + QLatin1Char('/') + KeyOf(fileName);
}

QString TDesignVersions::Keep(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > kMaxKeptFileSize)
        return {};
    const auto fail = [](const QString& cause) {
        return Tr("no copy of the file as it was could be kept (%1)").arg(cause);
    };
    QString cause;
    const QByteArray bytes = ReadAll(fileName, kMaxKeptFileSize, &cause);
    if (!cause.isEmpty())
        return fail(cause);

    const QDir dir(FileFolder(fileName));
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(Tr("the folder %1 cannot be made").arg(QDir::toNativeSeparators(dir.path())));
    QStringList copies = CopiesIn(dir);
    if (!copies.isEmpty() && ReadAll(dir.filePath(copies.constLast()), kMaxKeptFileSize) == bytes)
        return {};
    const QString nameFile = dir.filePath(QLatin1String(kNameFile));
    const QByteArray name = NativeNameOf(info.canonicalFilePath());
    // Something else in its place (a FIFO, a link to a device) is never read, but replaced.
    if (ExistsButNotRegular(nameFile) || QFileInfo(nameFile).isSymLink())
        QFile::remove(nameFile);
    if (ReadAll(nameFile, kMaxNameBytes) != name) {
        cause = WriteFile(nameFile, name);
        if (!cause.isEmpty())
            return fail(cause);
    }

    // A name of its own, later than every kept one (one kept while the clock was ahead
    // included).
    QDateTime stamp = QDateTime::currentDateTimeUtc();
    if (!copies.isEmpty()) {
        const QDateTime newest = StampOf(copies.constLast());
        if (newest >= stamp)
            stamp = newest.addMSecs(1);
    }
    const QString copyName =
        stamp.toString(QLatin1String(kStampFormat)) + QLatin1String(kCopySuffix);
    const QString copyPath = dir.filePath(copyName);
    cause = WriteFile(copyPath, bytes);
    if (!cause.isEmpty())
        return fail(cause);
    QFile copy(copyPath);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    copy.close();

    copies << copyName;
    while (copies.size() > kKeptVersions)
        QFile::remove(dir.filePath(copies.takeFirst()));
    return {};
}

QStringList TDesignVersions::Files() const
{
    struct TEntry {
        QString Name;
        QString Newest;
    };
    QList<TEntry> entries;
    const QDir root(FFolder);
    for (const QString& key : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir dir(root.filePath(key));
        const QStringList copies = CopiesIn(dir);
        const QByteArray name = ReadAll(dir.filePath(QLatin1String(kNameFile)), kMaxNameBytes);
        if (copies.isEmpty() || name.isEmpty())
            continue;
        entries.append({NameOfNative(name), copies.constLast()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Newest > b.Newest; });
    QStringList files;
    for (const TEntry& entry : entries)
        files << entry.Name;
    return files;
}

QList<TDesignVersion> TDesignVersions::Versions(const QString& fileName) const
{
    QList<TDesignVersion> versions;
    const QDir dir(FileFolder(fileName));
    const QStringList copies = CopiesIn(dir);
    for (auto it = copies.crbegin(); it != copies.crend(); ++it) {
        TDesignVersion version;
        version.Path = dir.filePath(*it);
        version.Saved = QFileInfo(version.Path).lastModified();
        version.Replaced = StampOf(*it).toLocalTime();
        versions.append(version);
    }
    return versions;
}
