// The design as a document, and its edit commands.
#include "design/DesignDocument.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <cstring>

// One edit of one group: the cells it changed with their old and new values, and the current
// point before and after it.
class TCellEditCommand : public QUndoCommand {
public:
    TCellEditCommand(TDesignDocument& document, int group, TCellField field,
                     std::vector<TCellChange> changes, int pointBefore, int pointAfter,
                     bool announceFirst, const QString& text)
        : QUndoCommand(text), FDocument(document), FChanges(std::move(changes)), FGroup(group),
          FPointBefore(pointBefore), FPointAfter(pointAfter), FField(field),
          FAnnounce(announceFirst)
    {
        FDocument.FHistoryBytes += Bytes();
    }

    // A copy of a step that has run, for a shortened history: its first redo changes nothing.
    TCellEditCommand(const TCellEditCommand& other, QUndoCommand* parent)
        : QUndoCommand(other.text(), parent), FDocument(other.FDocument), FChanges(other.FChanges),
          FGroup(other.FGroup), FPointBefore(other.FPointBefore), FPointAfter(other.FPointAfter),
          FField(other.FField), FAnnounce(true), FHasRun(true)
    {
        FDocument.FHistoryBytes += Bytes();
    }

    ~TCellEditCommand() override { FDocument.FHistoryBytes -= Bytes(); }

    void redo() override
    {
        if (FHasRun) {
            FHasRun = false;
            return;
        }
        FDocument.Apply(FGroup, FField, FChanges, false);
        if (FAnnounce)
            emit FDocument.PointRestored(FGroup, FPointAfter);
        FAnnounce = true;
    }

    void undo() override
    {
        FDocument.Apply(FGroup, FField, FChanges, true);
        emit FDocument.PointRestored(FGroup, FPointBefore);
    }

    // The memory the step holds: the command and its cells.
    qint64 Bytes() const
    {
        return qint64(sizeof(*this) + FChanges.capacity() * sizeof(TCellChange));
    }

private:
    TDesignDocument& FDocument;
    std::vector<TCellChange> FChanges;
    int FGroup;
    int FPointBefore;
    int FPointAfter;
    TCellField FField;
    bool FAnnounce; // false until the first run is over, when the window made the change itself
    bool FHasRun = false;
};

namespace {

// The memory a step of the history holds: a cell edit, or a macro of them (a drag).
qint64 StepBytes(const QUndoCommand* command)
{
    if (const auto* edit = dynamic_cast<const TCellEditCommand*>(command))
        return edit->Bytes();
    qint64 bytes = 0;
    for (int i = 0; i < command->childCount(); ++i)
        bytes += StepBytes(command->child(i));
    return bytes;
}

// A copy of a step that has run, under parent; its first redo changes nothing.
QUndoCommand* CopyStep(const QUndoCommand* command, QUndoCommand* parent)
{
    if (const auto* edit = dynamic_cast<const TCellEditCommand*>(command))
        return new TCellEditCommand(*edit, parent);
    auto* macro = new QUndoCommand(command->text(), parent);
    for (int i = 0; i < command->childCount(); ++i)
        CopyStep(command->child(i), macro);
    return macro;
}

} // namespace

TDesignDocument::TDesignDocument(QObject* parent)
    : QObject(parent), FGroups(std::make_unique<TDesignGroups>()), FUndoStack(new QUndoStack(this))
{
    ClearDesign(*FGroups);
    connect(FUndoStack, &QUndoStack::cleanChanged, this, &TDesignDocument::AnnounceUnsaved);
}

TDesignDocument::~TDesignDocument()
{
    // The commands refer to the document: they go first, without announcing anything.
    FUndoStack->blockSignals(true);
    delete FUndoStack;
}

const TGroupBlock& TDesignDocument::Group(int group) const
{
    return (*FGroups)[ValidGroup(group) ? group : 0];
}

void TDesignDocument::SetFileName(const QString& fileName)
{
    if (fileName == FFileName)
        return;
    FFileName = fileName;
    emit FileNameChanged(FFileName);
}

void TDesignDocument::SetModified(bool modified)
{
    if (modified) {
        FChangedOutsideHistory = true;
        RaiseModified();
        return;
    }
    FChangedOutsideHistory = false;
    FUndoStack->setClean();
    if (FModified) {
        FModified = false;
        emit ModifiedChanged(false);
    }
    AnnounceUnsaved();
}

void TDesignDocument::MarkEdited()
{
    RaiseModified();
}

void TDesignDocument::RaiseModified()
{
    if (!FModified) {
        FModified = true;
        emit ModifiedChanged(true);
    }
    AnnounceUnsaved();
}

bool TDesignDocument::Unsaved() const
{
    return FModified && (FChangedOutsideHistory || !FUndoStack->isClean());
}

void TDesignDocument::AnnounceUnsaved()
{
    const bool unsaved = Unsaved();
    if (unsaved == FUnsavedShown)
        return;
    FUnsavedShown = unsaved;
    emit UnsavedChanged(unsaved);
}

int TDesignDocument::GridCells() const
{
    // The header is always within the limits here, but a cell index never passes 2047.
    if (FHeader.Width <= 0 || FHeader.Height <= 0)
        return 0;
    const long long cells = static_cast<long long>(FHeader.Width) * FHeader.Height;
    return cells < kMaxCells ? static_cast<int>(cells) : kMaxCells;
}

int TDesignDocument::CellIndex(int column, int row) const
{
    if (column < 0 || row < 0 || column >= FHeader.Width || row >= FHeader.Height)
        return -1;
    const long long index = column + static_cast<long long>(row) * FHeader.Width;
    return index < GridCells() ? static_cast<int>(index) : -1;
}

int TDesignDocument::CellValue(int group, int cell) const
{
    if (!ValidGroup(group) || cell < 0 || cell >= GridCells())
        return 0;
    return (*FGroups)[group].Cells[cell];
}

// ---- whole design ------------------------------------------------------------------------

// The saved state is no longer in the history: changes made so far stay unsaved.
void TDesignDocument::StartNewHistory()
{
    if (FModified && !FUndoStack->isClean())
        FChangedOutsideHistory = true;
    FUndoStack->clear();
    AnnounceUnsaved();
}

void TDesignDocument::SetHeader(const TDesignHeader& header)
{
    EndGesture();
    FHeader = header;
    StartNewHistory();
    emit DesignReset();
}

void TDesignDocument::SetDesign(const TDesignHeader& header, const TDesignGroups& groups)
{
    EndGesture();
    FHeader = header;
    *FGroups = groups;
    StartNewHistory();
    emit DesignReset();
}

void TDesignDocument::NewDesign()
{
    EndGesture();
    FHeader.Width = kDefaultWidth;
    FHeader.Height = kDefaultHeight;
    FHeader.Space = 0;
    FHeader.P08P16 = 0;
    ClearDesign(*FGroups);
    StartNewHistory();
    SetFileName(QString());
    emit DesignReset();
    SetModified(false);
}

void TDesignDocument::SetGridSize(int width, int height)
{
    EndGesture();
    ClearDesign(*FGroups);
    FHeader.Width = width;
    FHeader.Height = height;
    StartNewHistory();
    emit DesignReset();
}

void TDesignDocument::SetSpacing(int space, int p08p16)
{
    if (space == FHeader.Space && p08p16 == FHeader.P08P16)
        return;
    FHeader.Space = space;
    FHeader.P08P16 = p08p16;
    emit HeaderChanged();
}

QString TDesignDocument::LoadWith(const TDesignAccess& read)
{
    EndGesture();
    // Read into a copy, so that a read which changes nothing keeps the history.
    TDesignHeader header = FHeader;
    auto groups = std::make_unique<TDesignGroups>(*FGroups);
    const QString error = read(header, *groups);
    const bool changed = std::memcmp(&header, &FHeader, sizeof header) != 0 ||
                         std::memcmp(groups->data(), FGroups->data(), sizeof(TDesignGroups)) != 0;
    if (changed || error.isEmpty()) {
        FHeader = header;
        FGroups = std::move(groups);
        StartNewHistory();
        emit DesignReset();
    }
    if (error.isEmpty())
        SetModified(false);
    return error;
}

QString TDesignDocument::SaveWith(const TDesignAccess& write)
{
    const QString error = write(FHeader, *FGroups);
    if (error.isEmpty())
        SetModified(false);
    return error;
}

// ---- edits -------------------------------------------------------------------------------

void TDesignDocument::Apply(int group, TCellField field, const std::vector<TCellChange>& changes,
                            bool undo)
{
    TGroupBlock& block = (*FGroups)[group];
    QList<int> cells;
    cells.reserve(static_cast<qsizetype>(changes.size()));
    auto put = [&](const TCellChange& change) {
        const uint16_t value = undo ? change.Old : change.New;
        if (field == TCellField::Cells)
            block.Cells[change.Cell] = value;
        else
            block.Shade[change.Cell] = static_cast<uint8_t>(value);
        cells.append(change.Cell);
    };
    // Undo goes backwards, so that a cell listed twice ends with its first old value.
    if (undo) {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            put(*it);
    } else {
        for (const TCellChange& change : changes)
            put(change);
    }
    RaiseModified();
    if (!cells.isEmpty())
        emit CellsChanged(group, cells);
}

bool TDesignDocument::Push(int group, TCellField field, std::vector<TCellChange> changes,
                           int pointBefore, int pointAfter, bool announceFirst, const QString& text)
{
    if (changes.empty() && pointBefore == pointAfter)
        return false;
    if (!FGestureWriting)
        EndGesture();
    FUndoStack->push(new TCellEditCommand(*this, group, field, std::move(changes), pointBefore,
                                          pointAfter, announceFirst, text));
    TrimHistory();
    return true;
}

void TDesignDocument::OpenGesture(std::function<void()> end)
{
    EndGesture();
    FGestureEnd = std::move(end);
}

void TDesignDocument::CloseGesture()
{
    FGestureEnd = nullptr;
}

void TDesignDocument::EndGesture()
{
    // Taken first: the gesture closes itself from its end, and must not be ended twice.
    const std::function<void()> end = std::move(FGestureEnd);
    FGestureEnd = nullptr;
    if (end)
        end();
}

bool TDesignDocument::EditCellsOfGesture(int group, TCellField field,
                                         const std::vector<std::pair<int, int>>& values,
                                         int pointBefore, int pointAfter, const QString& text)
{
    FGestureWriting = true;
    const bool changed = EditCells(group, field, values, pointBefore, pointAfter, text);
    FGestureWriting = false;
    return changed;
}

void TDesignDocument::SetHistoryBudget(qint64 bytes)
{
    FHistoryBudget = bytes;
    TrimHistory();
}

// QUndoStack drops steps only by their number: the steps that fit are copied into a new
// history. Not while a macro is being built (nothing can be undone then) or steps wait to be
// redone; a drag's steps are counted at the next edit.
void TDesignDocument::TrimHistory()
{
    if (FHistoryBytes <= FHistoryBudget || !FUndoStack->canUndo() || FUndoStack->canRedo())
        return;
    const int count = FUndoStack->count();
    const qint64 room = FHistoryBudget / 4 * 3;
    int first = count - 1;
    qint64 kept = StepBytes(FUndoStack->command(first));
    while (first > 0) {
        const qint64 bytes = StepBytes(FUndoStack->command(first - 1));
        if (kept + bytes > room)
            break;
        kept += bytes;
        --first;
    }
    std::vector<QUndoCommand*> steps;
    for (int i = first; i < count; ++i)
        steps.push_back(CopyStep(FUndoStack->command(i), nullptr));
    // The saved state keeps its place among the steps kept, or is gone with the dropped ones.
    const int clean = FUndoStack->cleanIndex();
    FUndoStack->blockSignals(true); // what can be undone and redone stays as it was
    FUndoStack->clear();
    for (int i = 0; i < int(steps.size()); ++i) {
        if (first + i == clean)
            FUndoStack->setClean();
        FUndoStack->push(steps[size_t(i)]);
    }
    if (clean == count)
        FUndoStack->setClean();
    else if (clean < first)
        FUndoStack->resetClean();
    FUndoStack->blockSignals(false);
    AnnounceUnsaved();
}

bool TDesignDocument::AssignPoint(int group, int cell, int point, int currentPoint)
{
    if (!ValidGroup(group) || cell < 0 || cell >= GridCells() || point < 1 || point > kMaxCells)
        return false;
    const TGroupBlock& block = (*FGroups)[group];
    if (block.Cells[cell] == point)
        return false;
    std::vector<TCellChange> changes;
    const int cells = GridCells();
    for (int k = 0; k < cells; ++k) {
        if (k != cell && block.Cells[k] == point)
            changes.push_back(TCellChange{uint16_t(k), uint16_t(point), 0});
    }
    changes.push_back(TCellChange{uint16_t(cell), block.Cells[cell], uint16_t(point)});
    return Push(group, TCellField::Cells, std::move(changes), currentPoint, currentPoint, false,
                QStringLiteral("指定点序"));
}

bool TDesignDocument::ClearCell(int group, int cell, int currentPoint)
{
    if (!ValidGroup(group) || cell < 0 || cell >= GridCells())
        return false;
    const uint16_t old = (*FGroups)[group].Cells[cell];
    if (old == 0)
        return false;
    return Push(group, TCellField::Cells, {TCellChange{uint16_t(cell), old, 0}}, currentPoint,
                currentPoint, false, QStringLiteral("清除点序"));
}

bool TDesignDocument::ImportShade(int group, const uint8_t* levels, int currentPoint)
{
    if (!ValidGroup(group))
        return false;
    const TGroupBlock& block = (*FGroups)[group];
    std::vector<TCellChange> changes;
    const int cells = GridCells();
    for (int k = 0; k < cells; ++k) {
        if (block.Shade[k] != levels[k])
            changes.push_back(TCellChange{uint16_t(k), block.Shade[k], levels[k]});
    }
    if (changes.empty())
        return false;
    return Push(group, TCellField::Shade, std::move(changes), currentPoint, currentPoint, false,
                QStringLiteral("装入背景"));
}

bool TDesignDocument::AdvancePoint(int group, int from, int to)
{
    if (!ValidGroup(group))
        return false;
    return Push(group, TCellField::Cells, {}, from, to, false, QStringLiteral("下一点"));
}

bool TDesignDocument::EditCells(int group, TCellField field,
                                const std::vector<std::pair<int, int>>& values, int pointBefore,
                                int pointAfter, const QString& text)
{
    if (!ValidGroup(group))
        return false;
    const int limit = field == TCellField::Cells ? kMaxCells : 255;
    const int cells = GridCells();
    // The value each cell holds as the edit goes along, so that a cell set twice records the
    // value it held before the second write.
    TGroupBlock scratch = (*FGroups)[group];
    std::vector<TCellChange> changes;
    for (const auto& [cell, value] : values) {
        if (cell < 0 || cell >= cells || value < 0 || value > limit)
            return false;
        uint16_t old = field == TCellField::Cells ? scratch.Cells[cell] : scratch.Shade[cell];
        if (old == value)
            continue;
        changes.push_back(TCellChange{uint16_t(cell), old, uint16_t(value)});
        if (field == TCellField::Cells)
            scratch.Cells[cell] = uint16_t(value);
        else
            scratch.Shade[cell] = uint8_t(value);
    }
    return Push(group, field, std::move(changes), pointBefore, pointAfter, true, text);
}
