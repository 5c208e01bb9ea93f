// Export and import of the wiring in the files other programs read: LED maps for pixel-controller
// firmware, custom models for sequencers, pixel overlay models for show players, patch lists for
// media servers and pixel mappers, and the output tables. One class per format behind
// TExchangeFormat, all of them in ExchangeFormats(); the window and wzdtool reach them there.
#pragma once

#include "design/DesignModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class QIODevice;

// Where a group's LEDs start on the controller: set by the controller mapping where one is set
// up; unset groups follow on from the start universe of the options.
struct TGroupPatch {
    int Universe = 0;      // 0: not set
    int Channel = 1;       // 1-based channel in that universe
    int PerUniverse = 510; // channels of a universe in the mapping (510 or 512)
};

// What an export takes besides the design. Each format uses the options it names.
struct TExchangeOptions {
    int Group = -1;             // only this group (0 to 15); -1: every group holding a point
    bool FilePerGroup = false;  // one file per group instead of one for all (ledmap)
    bool ModelPerGroup = false; // one model per group in the file (fpp-model)
    QString Name;               // the map's or model's name; empty: "Tessaline"
    int StartChannel = 1;       // first channel of the model, 1-based (fpp-model)
    int ChannelsPerNode = 3;    // channels of one LED (fpp-model, patch-csv)
    int StartUniverse = 1;      // universe of the first LED (patch-csv)
    int ChannelsPerUniverse = 510;
    std::array<TGroupPatch, kGroupCount> Patch{}; // the controller mapping (patch-csv)
    bool StoredTables = true; // tables: the file's own; false: a legacy file that stores none
};

// Option flags: which options a format uses (the window's dialog shows those).
enum TExchangeOption : unsigned {
    kOptionName = 1,
    kOptionFilePerGroup = 2,
    kOptionChannels = 4, // start channel, channels per node
    kOptionUniverses = 8,
    kOptionModelPerGroup = 16,
};

// A wiring as a file carries it: chains of points on a grid of columns and rows.
struct TExchangePoint {
    int Point;  // 1-based position along the chain
    int Column; // 0-based, left to right
    int Row;    // 0-based, top to bottom
};

struct TExchangeChain {
    int Group = -1; // the group the file names (0 to 15); -1: the file numbers none
    std::vector<TExchangePoint> Points;
};

struct TExchangeWiring {
    int Width = 0; // the file's grid; 0 when it gives none
    int Height = 0;
    std::vector<TExchangeChain> Chains;
};

// What a read found: Problems refuse the file (nothing is imported), Notes are told and the
// import goes on (an attribute ignored, for example).
struct TExchangeFindings {
    QStringList Problems;
    QStringList Notes;
    bool Ok() const { return Problems.isEmpty(); }
    // At most this many problems are listed; the rest are counted.
    static constexpr int kListed = 20;
    void Problem(const QString& text);
    QString ProblemText() const; // the problems, one a line, with the count of those left off
    int Unlisted = 0;
};

// The largest file an import reads; anything larger is refused before it is read.
constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

class TExchangeFormat {
public:
    virtual ~TExchangeFormat() = default;
    virtual QString Name() const = 0;   // the name wzdtool takes: "ledmap"
    virtual QString Title() const = 0;  // the window's name of it (Chinese)
    virtual QString Suffix() const = 0; // the file ending, without the dot
    // What the receiving program must be set to (Chinese, shown in the dialog).
    virtual QString Note() const = 0;
    virtual unsigned Options() const { return 0; }
    virtual bool CanWrite() const { return false; }
    virtual bool CanRead() const { return false; }
    // Writes the design to device. Returns an empty text or the cause, in which case the bytes
    // written so far are to be thrown away.
    virtual QString Write(const TDesignHeader& header, const TDesignGroups& groups,
                          const TExchangeOptions& options, QIODevice& device) const;
    // Reads a wiring from bytes (at most kMaxImportBytes).
    virtual void Read(const QByteArray& bytes, TExchangeWiring& wiring,
                      TExchangeFindings& findings) const;
};

// Every format, in the order the window lists them.
const std::vector<const TExchangeFormat*>& ExchangeFormats();
const TExchangeFormat* FindExchangeFormat(const QString& name);
QStringList ExchangeFormatNames(bool writers); // the names that write (or read)

// ---- files ----

// The files an export writes: one, or with FilePerGroup one per group ("ledmap.json" gives
// "ledmap1.json", "ledmap3.json"...), with the group each holds (-1: all).
struct TExportFile {
    QString FileName;
    int Group;
};
std::vector<TExportFile> ExportFiles(const TExchangeFormat& format, const TDesignHeader& header,
                                     const TDesignGroups& groups, const TExchangeOptions& options,
                                     const QString& fileName);

// Writes the export to fileName (several files with FilePerGroup). Every file is made in memory
// first, so that a refusal writes nothing; each is written through QSaveFile, so that a file
// replaced is never left half written. Returns an empty text or the error, naming the file.
QString ExportToFile(const TExchangeFormat& format, const TDesignHeader& header,
                     const TDesignGroups& groups, const TExchangeOptions& options,
                     const QString& fileName);

// Reads fileName (a regular file of at most kMaxImportBytes) and the wiring it carries; a file
// that cannot be read is a problem of findings.
void ImportFromFile(const TExchangeFormat& format, const QString& fileName, TExchangeWiring& wiring,
                    TExchangeFindings& findings);

// ---- shared by the formats ----

// One group's chain as the exports write it: the cell of each point (the lowest cell holding its
// number, as the output tables place it), -1 for a point no cell holds.
struct TExportChain {
    int Group;
    int Length;             // the largest point number the group's cells hold
    std::vector<int> Cells; // by point index, Length entries
    int Offset = 0;         // LEDs of the chains before it in the export
};

// The chains an export writes: options.Group alone, or every group holding a point of the grid,
// numbered on from each other in group order. An empty list when there is none.
std::vector<TExportChain> ExportChains(const TDesignHeader& header, const TDesignGroups& groups,
                                       const TExchangeOptions& options);

// The LED (0-based, numbered on over the chains) of every cell of the grid, -1 where none is;
// empty with error set when two chains hold the same cell.
std::vector<int> LedGrid(const TDesignHeader& header, const std::vector<TExportChain>& chains,
                         QString& error);

QString ExchangeTr(const char* text); // the texts' translation context "Exchange"
