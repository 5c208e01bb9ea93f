// File names as the system's bytes. On Linux a name is any string of bytes; Qt names files with
// UTF-8 text, so a name that is not valid UTF-8 (GBK bytes, left by a Windows machine or an
// archive) cannot pass through a QString unchanged. These helpers reach such files by their bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A file name's bytes and its text. On Unix the bytes are the system's own (QFile::encodeName,
// QFile::decodeName); on Windows, whose names are UTF-16 text, they are its UTF-8, so that no
// name is lost to a code page.
QByteArray NativeNameOf(const QString& fileName);
QString NameOfNative(const QByteArray& nativeName);

// Whether Qt names the file of these bytes exactly (they survive NameOfNative and NativeNameOf
// unchanged).
bool QtCanName(const QByteArray& nativeName);

// The bytes as text for messages: valid UTF-8 as it is, every other byte as \xhh.
QString NativeNameText(const QByteArray& nativeName);

// Whether both names reach the same existing file (links followed).
bool SameExistingFile(const QByteArray& a, const QByteArray& b);

// Writes the file named by nativeName through write, which is given a name Qt can use and
// returns an empty text or its error. When Qt names nativeName exactly, write gets that name.
// Otherwise write gets a new temporary file beside it (suffix: the ending it needs, such as
// ".png"), which then replaces nativeName; the permissions of a file replaced are kept. Refused
// before anything is written: a name that exists and is not a regular file, and (for such a
// name) a folder that takes no new file. Returns an empty text or the error.
QString WriteNativeFile(const QByteArray& nativeName, const QString& suffix,
                        const std::function<QString(const QString& fileName)>& write);

// The names of folder's entries that Qt cannot name (and a file dialog therefore cannot list),
// as NativeNameText shows them, sorted.
QStringList UnnamedEntries(const QString& folder);
