// Opening input files safely.
#include "files/RegularFile.h"
#include "files/NativeName.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <csignal>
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
    return OpenRegularFile(file, NativeNameOf(fileName), cause);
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

namespace {

template <typename Name>
QByteArray ReadOpened(const Name& name, qint64 maxSize, TReadFileResult* result, QString* cause)
{
    QFile file;
    QString why;
    TReadFileResult read = TReadFileResult::Failed;
    QByteArray bytes;
    switch (OpenRegularFile(file, name, &why)) {
    case TOpenResult::Opened:
        if (file.size() > maxSize) {
            read = TReadFileResult::TooLarge;
            break;
        }
        bytes = file.read(maxSize + 1);
        if (file.error() != QFileDevice::NoError) {
            why = file.errorString();
            bytes.clear();
        } else if (bytes.size() > maxSize) {
            read = TReadFileResult::TooLarge;
            bytes.clear();
        } else {
            read = TReadFileResult::Read;
        }
        break;
    case TOpenResult::Missing:
        read = TReadFileResult::Missing;
        break;
    case TOpenResult::NotRegular:
        read = TReadFileResult::NotRegular;
        break;
    case TOpenResult::Failed:
        break;
    }
    if (result)
        *result = read;
    if (cause)
        *cause =
            read == TReadFileResult::Missing || read == TReadFileResult::Failed ? why : QString();
    return bytes;
}

} // namespace

QByteArray ReadRegularFile(const QString& fileName, qint64 maxSize, TReadFileResult* result,
                           QString* cause)
{
    return ReadOpened(fileName, maxSize, result, cause);
}

#ifdef Q_OS_UNIX
QByteArray ReadRegularFile(const QByteArray& nativeName, qint64 maxSize, TReadFileResult* result,
                           QString* cause)
{
    return ReadOpened(nativeName, maxSize, result, cause);
}
#endif

void IgnoreFileSizeSignal()
{
#ifdef Q_OS_UNIX
    // Only the default action (ending the program) is replaced, never a handler of the caller.
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        std::signal(SIGXFSZ, SIG_IGN);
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
