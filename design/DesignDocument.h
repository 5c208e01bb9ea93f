// The design as a document: the header, the 16 groups, the file name, the modified state and
// the history of edits. Every edit of the cells is a command on the undo stack that keeps only
// the cells it changed; views repaint from the document's announcements.
#pragma once

#include "design/DesignModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QUndoStack;
class TDesignVersions;

// What a command changes in one group.
enum class TCellField { Cells, Shade };

// One changed cell: its index and the values before and after.
struct TCellChange {
    uint16_t Cell;
    uint16_t Old;
    uint16_t New;
};

class TDesignDocument : public QObject {
    Q_OBJECT
public:
    explicit TDesignDocument(QObject* parent = nullptr);
    ~TDesignDocument() override;

    const TDesignHeader& Header() const { return FHeader; }
    const TDesignGroups& Groups() const { return *FGroups; }
    const TGroupBlock& Group(int group) const;
    const QString& FileName() const { return FFileName; }
    bool Modified() const { return FModified; }
    // Changes that a save would keep: the modified flag is raised and the design is not what the
    // history last saved or loaded (an undo back to that state leaves nothing unsaved), or it
    // changed outside the history (spacing, grid size, a design taken as untitled).
    bool Unsaved() const;
    QUndoStack* UndoStack() const { return FUndoStack; }

    // The history is bounded by the memory its steps hold (each step's cells, counted by
    // HistoryBytes): once a new step takes it over the budget, the oldest steps are dropped
    // until the rest fits in three quarters of it. The newest step is always kept.
    static constexpr qint64 kHistoryBudget = 8 * 1024 * 1024;
    void SetHistoryBudget(qint64 bytes);
    qint64 HistoryBudget() const { return FHistoryBudget; }
    qint64 HistoryBytes() const { return FHistoryBytes; }

    void SetFileName(const QString& fileName);
    // Raised from outside the history it counts as an unsaved change; cleared, the history's
    // present state becomes the saved one.
    void SetModified(bool modified);
    // Raises the modified flag for an edit of the history, or a click that changed nothing.
    void MarkEdited();

    // Cell index of (column, row), or -1 outside the grid.
    int CellIndex(int column, int row) const;
    // Point number held by a cell of the grid; 0 for an index outside it.
    int CellValue(int group, int cell) const;

    // ---- changes of the whole design; each but SetSpacing starts a new history ----
    // The header as it comes from the settings at start; the groups are kept.
    void SetHeader(const TDesignHeader& header);
    // Replaces the header and every group.
    void SetDesign(const TDesignHeader& header, const TDesignGroups& groups);
    // New: a 40 x 40 grid, spacing 0, P08, every group cleared, no file name, not modified.
    void NewDesign();
    // Clears every group and sets the grid size (the setup dialog's grid change).
    void SetGridSize(int width, int height);
    // Spacing and hardware type; the cells and the history stay.
    void SetSpacing(int space, int p08p16);
    // The design file's reader or writer on the design in place (LoadDesignDocument and
    // SaveDesignDocument of files/ hand it in); an empty text on success, otherwise the cause.
    using TDesignAccess = std::function<QString(TDesignHeader&, TDesignGroups&)>;
    // Reads the design with read. Returns read's result; on success the design is then not
    // modified. Whatever the read changed in memory, even when it failed part way, is taken
    // over and starts a new history; the name is left to the caller.
    QString LoadWith(const TDesignAccess& read);
    // Writes the design with write (which may compute its output tables); not modified on
    // success.
    QString SaveWith(const TDesignAccess& write);
    // Where a save keeps the file it replaces (none when null, the default).
    void SetVersions(TDesignVersions* versions) { FVersions = versions; }
    TDesignVersions* Versions() const { return FVersions; }

    // ---- edits: each is one command on the undo stack; false when nothing changed ----
    // currentPoint is the point number current when the edit is made: undo and redo select it
    // again (PointRestored).
    // Stores point (1 to 2048) in cell, first emptying any other cell of the grid holding it.
    bool AssignPoint(int group, int cell, int point, int currentPoint);
    // Empties cell.
    bool ClearCell(int group, int cell, int currentPoint);
    // Takes the background levels of the grid's cells from levels (one per cell index).
    bool ImportShade(int group, const uint8_t* levels, int currentPoint);
    // The current point moved from `from` to `to` by a click; no cell changes. Its first run
    // announces nothing: the window has already moved the point.
    bool AdvancePoint(int group, int from, int to);
    // A general edit of one group: each (cell, value) pair sets the cell (cells of the grid
    // only); pointBefore and pointAfter are the current point before and after it.
    bool EditCells(int group, TCellField field, const std::vector<std::pair<int, int>>& values,
                   int pointBefore, int pointAfter, const QString& text);

    // ---- a gesture: edits written as the pointer moves, left as one step when it ends ----
    // While a gesture is open, any other edit and any change of the whole design first calls
    // end (once), which is to close the gesture; the gesture's own edits go through
    // EditCellsOfGesture.
    void OpenGesture(std::function<void()> end);
    void CloseGesture();
    bool GestureOpen() const { return bool(FGestureEnd); }
    // Ends an open gesture now: before a step of several edits, which must not take it in.
    void EndGesture();
    bool EditCellsOfGesture(int group, TCellField field,
                            const std::vector<std::pair<int, int>>& values, int pointBefore,
                            int pointAfter, const QString& text);

signals:
    // Cells of a group changed (their point numbers or background levels).
    void CellsChanged(int group, const QList<int>& cells);
    // The header and possibly every cell changed (new, load, grid size).
    void DesignReset();
    // Spacing or hardware type changed.
    void HeaderChanged();
    void FileNameChanged(const QString& fileName);
    void ModifiedChanged(bool modified);
    void UnsavedChanged(bool unsaved);
    // An undo or redo asks for this group and current point.
    void PointRestored(int group, int point);

private:
    friend class TCellEditCommand;
    void Apply(int group, TCellField field, const std::vector<TCellChange>& changes, bool undo);
    bool Push(int group, TCellField field, std::vector<TCellChange> changes, int pointBefore,
              int pointAfter, bool announceFirst, const QString& text);
    void StartNewHistory();
    void RaiseModified();
    void AnnounceUnsaved();
    void TrimHistory();
    bool ValidGroup(int group) const { return group >= 0 && group < kGroupCount; }
    int GridCells() const;

    TDesignHeader FHeader{};
    std::unique_ptr<TDesignGroups> FGroups;
    QString FFileName;
    TDesignVersions* FVersions = nullptr;
    bool FModified = false;
    bool FChangedOutsideHistory = false;
    bool FUnsavedShown = false;
    QUndoStack* FUndoStack;
    qint64 FHistoryBytes = 0; // kept up to date by the commands themselves
    qint64 FHistoryBudget = kHistoryBudget;
    std::function<void()> FGestureEnd;
    bool FGestureWriting = false;
};
