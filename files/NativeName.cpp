// File names as the system's bytes.
#include "files/NativeName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace {

#ifdef Q_OS_UNIX
QString Tr(const char* text)
{
    return QCoreApplication::translate("DesignFile", text);
}
#endif

#ifdef Q_OS_UNIX
QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

} // namespace

QByteArray NativeNameOf(const QString& fileName)
{
#ifdef Q_OS_WIN
    return fileName.toUtf8();
#else
    return QFile::encodeName(fileName);
#endif
}

QString NameOfNative(const QByteArray& nativeName)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(nativeName);
#else
    return QFile::decodeName(nativeName);
#endif
}

bool QtCanName(const QByteArray& nativeName)
{
    return NativeNameOf(NameOfNative(nativeName)) == nativeName;
}

QString NativeNameText(const QByteArray& nativeName)
{
    QString text;
    qsizetype i = 0;
    while (i < nativeName.size()) {
        // The longest valid UTF-8 run from i, then one byte that is not.
        qsizetype end = i;
        while (end < nativeName.size()) {
            const auto lead = static_cast<unsigned char>(nativeName[end]);
            const int length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
            if (length == 0 || end + length > nativeName.size())
                break;
            const QByteArray piece = nativeName.mid(end, length);
            if (!QtCanName(piece))
                break;
            end += length;
        }
        text += NameOfNative(nativeName.mid(i, end - i));
        if (end < nativeName.size()) {
            text += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(nativeName[end]), 2, 16,
                                                QLatin1Char('0'));
            ++end;
        }
        i = end;
    }
    return text;
}

bool SameExistingFile(const QByteArray& a, const QByteArray& b)
{
#ifdef Q_OS_UNIX
    struct stat sa {
    }, sb{};
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    const QFileInfo fa(NameOfNative(a)), fb(NameOfNative(b));
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
#endif
}

QString WriteNativeFile(const QByteArray& nativeName, const QString& suffix,
                        const std::function<QString(const QString& fileName)>& write)
{
    if (QtCanName(nativeName))
        return write(NameOfNative(nativeName));
#ifdef Q_OS_UNIX
    const QString shown = NativeNameText(nativeName);
    const auto fail = [&](const QString& cause) {
        return Tr("Cannot write the file \"%1\": %2.").arg(shown, cause);
    };
    struct stat target {};
    const bool exists = ::stat(nativeName.constData(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode))
        return fail(Tr("it exists and is not a regular file"));
    const qsizetype slash = nativeName.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : nativeName.left(slash);
    const QByteArray base = nativeName.mid(slash + 1);
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return fail(ErrnoText(errno));
    // The temporary file's folder as Qt can name it.
    QByteArray folderForQt = folder;
    if (!QtCanName(folder))
        folderForQt = "/proc/self/fd/" + QByteArray::number(folderFd);
    const QByteArray suffixBytes = NativeNameOf(suffix);
    QByteArray temp = folderForQt + "/.wzd-XXXXXX" + suffixBytes;
    const int tempFd = ::mkstemps(temp.data(), int(suffixBytes.size()));
    if (tempFd < 0) {
        const int error = errno;
        ::close(folderFd);
        return fail(Tr("the folder takes no new file (%1)").arg(ErrnoText(error)));
    }
    mode_t mode = 0;
    if (exists) {
        mode = target.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(tempFd, mode);
    ::close(tempFd);
    const QString tempName = NameOfNative(temp);
    QString error = write(tempName);
    if (error.isEmpty()) {
        const QByteArray tempBase = temp.mid(temp.lastIndexOf('/') + 1);
        if (::renameat(folderFd, tempBase.constData(), folderFd, base.constData()) != 0)
            error = fail(ErrnoText(errno));
    } else {
        error.replace(QDir::toNativeSeparators(tempName), shown);
    }
    if (!error.isEmpty())
        ::unlink(temp.constData());
    ::close(folderFd);
    return error;
#else
    Q_UNUSED(suffix) // every name is Qt's there: no temporary file of this ending is needed
    return write(NameOfNative(nativeName));
#endif
}

QStringList UnnamedEntries(const QString& folder)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(NativeNameOf(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!QtCanName(name))
            names << NativeNameText(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
#else
    Q_UNUSED(folder);
#endif
    return names;
}
