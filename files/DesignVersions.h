// Earlier versions of design files: before a save replaces a design file, the file as it was is
// kept in the program's data folder, the last kKeptVersions of each file, so that a design
// written over by mistake (or damaged by a write that failed part way) can be brought back.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

constexpr int kKeptVersions = 20;
// A file above this size is no design file: it is replaced without a copy.
constexpr qint64 kMaxKeptFileSize = 1024 * 1024;

struct TDesignVersion {
    QString Path;       // the kept copy
    QDateTime Saved;    // when this version was written (the file's modification time then)
    QDateTime Replaced; // when a save replaced it
};

class TDesignVersions {
public:
    // folder: where the versions are kept, one subfolder per design file.
    explicit TDesignVersions(QString folder);

    // The program's own data folder's "versions" (QStandardPaths::AppDataLocation), unless
    // SetDefaultFolder has named another.
    static QString DefaultFolder();
    static void SetDefaultFolder(const QString& folder);

    const QString& Folder() const { return FFolder; }

    // Keeps a copy of the file under fileName as it is now, when it is a regular file of at most
    // kMaxKeptFileSize bytes that differs from the newest copy kept of it; the oldest copies
    // beyond kKeptVersions are removed. Nothing to keep is no error. Returns an empty text or the
    // cause of the failure.
    QString Keep(const QString& fileName);

    // The design files with kept versions (absolute names), the one replaced last first.
    QStringList Files() const;
    // The kept versions of fileName, the newest first.
    QList<TDesignVersion> Versions(const QString& fileName) const;

private:
    QString FileFolder(const QString& fileName) const;

    QString FFolder;
};
