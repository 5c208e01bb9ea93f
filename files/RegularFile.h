// Opening input files safely: only regular files are opened, and the open never waits on a FIFO
// or a device.
#pragma once

#include <QByteArray>
#include <QString>

class QFile;

enum class TOpenResult { Opened, Missing, NotRegular, Failed };

// Opens fileName (links followed) for reading into file when it is a regular file. cause gets the
// system's text for Missing and Failed.
TOpenResult OpenRegularFile(QFile& file, const QString& fileName, QString* cause = nullptr);
#ifdef Q_OS_UNIX
// The same for a name given as the system's bytes, which need not be valid UTF-8.
TOpenResult OpenRegularFile(QFile& file, const QByteArray& nativeName, QString* cause = nullptr);
#endif

enum class TReadFileResult { Read, Missing, NotRegular, TooLarge, Failed };

// Reads the whole regular file fileName (links followed) when it holds at most maxSize bytes;
// a FIFO, a device or a folder is never read, a file that grows while read stops at maxSize + 1
// bytes and counts as too large. cause gets the system's text for Missing and Failed.
QByteArray ReadRegularFile(const QString& fileName, qint64 maxSize, TReadFileResult* result,
                           QString* cause = nullptr);
#ifdef Q_OS_UNIX
QByteArray ReadRegularFile(const QByteArray& nativeName, qint64 maxSize, TReadFileResult* result,
                           QString* cause = nullptr);
#endif

// A write past the process's file size limit then fails (EFBIG, "File too large") instead of
// ending the program with SIGXFSZ: the signal's default action is set to ignore it, for the
// whole process. Called before the program's own writes.
void IgnoreFileSizeSignal();

// Whether something exists at fileName (links followed) that is not a regular file: a folder, a
// FIFO, a device.
bool ExistsButNotRegular(const QString& fileName);

// A cause the system gave (strerror, QFile::errorString) as the program shows it: through the
// translation context "SystemError", so that a program with a table for it shows its own words;
// without one (the command-line tools) the text is unchanged.
QString SystemErrorText(const QString& cause);
