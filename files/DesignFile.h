// Design files: the current layout (header + 16 blocks of 14336 bytes, Version 200 or more) and
// the legacy layout (Version below 200: header + 16 blocks of 10240 bytes), little-endian.
// Only the current layout is written.
#pragma once

#include "design/DesignModel.h"

#include <QByteArray>
#include <QString>

class QIODevice;
class TDesignDocument;
class TDesignVersions;

constexpr qint64 kCurrentFileSize = 96 + 16 * 14336; // 229472
constexpr qint64 kLegacyFileSize = 96 + 16 * 10240;  // 163936

enum class TDesignLayout { Current, Legacy };

// Output tables, GroupCount and MaxPoint, computed as the writer stores them.
void ComputeOutputTables(TDesignHeader& header, TDesignGroups& groups);

// Reads a design from device. On success header and groups hold the file's design.
// A header whose grid size breaks the limits is refused and leaves header and groups as they
// were; so does a file too short to hold the header. Once a valid header is read, groups are
// cleared and the header replaced (headerTaken tells so); a file that ends inside the blocks
// leaves what was read (current layout: every byte up to the end; legacy: the completed blocks).
// The spacing is not checked here (see SpaceValid): the window refuses it, wzdtool reports it.
// Returns an empty text on success, otherwise the cause of the failure.
QString ReadDesign(QIODevice& device, TDesignHeader& header, TDesignGroups& groups,
                   TDesignLayout* layout = nullptr, bool* headerTaken = nullptr);

// Sets header.Version to 200 and writes header and groups in the current layout.
// Returns an empty text on success, otherwise the cause.
QString WriteDesign(QIODevice& device, TDesignHeader& header, const TDesignGroups& groups);

// File-name wrappers. Their error texts name the file and the cause.
// Only a regular file is read (never a folder, FIFO or device); at most the layout's bytes are
// read from it.
QString LoadDesignFile(const QString& fileName, TDesignHeader& header, TDesignGroups& groups,
                       TDesignLayout* layout = nullptr, bool* headerTaken = nullptr);
#ifdef Q_OS_UNIX
// The same for a name given as the system's bytes, which need not be valid UTF-8.
QString LoadDesignFile(const QByteArray& nativeName, TDesignHeader& header, TDesignGroups& groups,
                       TDesignLayout* layout = nullptr, bool* headerTaken = nullptr);
#endif
// Computes the output tables, then writes through QSaveFile: the old file is replaced only
// when the whole new content has been written. Where the folder takes no new file but the
// existing file can be written, the file is overwritten in place instead (not atomic: a failure
// then says that the file may be damaged). Refused before anything is written: a name that
// exists and is not a regular file, and a spacing that breaks SpaceValid.
// With versions, the file replaced is kept there first (TDesignVersions::Keep); where that
// fails, the save goes on only when it replaces the file whole, never in place.
QString SaveDesignFile(const QString& fileName, TDesignHeader& header, TDesignGroups& groups,
                       TDesignVersions* versions = nullptr);

// A document read from fileName (TDesignDocument::LoadWith with LoadDesignFile).
QString LoadDesignDocument(TDesignDocument& document, const QString& fileName);
// A document written to its FileName(), the replaced file kept in its Versions()
// (TDesignDocument::SaveWith with SaveDesignFile).
QString SaveDesignDocument(TDesignDocument& document);
