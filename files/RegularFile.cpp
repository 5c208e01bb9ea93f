// Opening input files safely.
#include "files/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
TOpenResult OpenRegularFile(QFile& file, const QByteArray& nativeName, QString* cause)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the type is checked on the open
    // descriptor, so that nothing can swap the file in between.
    const int fd = ::open(nativeName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (cause)
            *cause = QString::fromLocal8Bit(std::strerror(error));
        return error == ENOENT ? TOpenResult::Missing : TOpenResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TOpenResult::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (cause)
            *cause = file.errorString();
        return TOpenResult::Failed;
    }
    return TOpenResult::Opened;
}
#endif

TOpenResult OpenRegularFile(QFile& file, const QString& fileName, QString* cause)
{
#ifdef Q_OS_UNIX
    return OpenRegularFile(file, QFile::encodeName(fileName), cause);
#else
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (cause)
            *cause = QStringLiteral("No such file or directory");
        return TOpenResult::Missing;
    }
    if (!info.isFile())
        return TOpenResult::NotRegular;
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (cause)
            *cause = file.errorString();
        return TOpenResult::Failed;
    }
    return TOpenResult::Opened;
#endif
}

bool ExistsButNotRegular(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !info.isFile();
}

QString SystemErrorText(const QString& cause)
{
    return cause.isEmpty() ? cause
                           : QCoreApplication::translate("SystemError", cause.toUtf8().constData());
}
