// The renumbering operations as edits of a document: each one a single undoable command.
#pragma once

#include "design/Renumber.h"

#include <functional>

class TDesignDocument;

// Each plans the operation on the document's group and, when it can be done, pushes it as one
// command; the command selects the point the operation leaves current (and undo the point that
// was current before). A refusal pushes nothing and changes nothing; RenumberMessage tells why.
TRenumberResult InsertPointBefore(TDesignDocument& document, int group, int n, int currentPoint);
TRenumberResult DeletePoint(TDesignDocument& document, int group, int n, int currentPoint);
TRenumberResult ReversePoints(TDesignDocument& document, int group, int a, int b, int currentPoint);
TRenumberResult ShiftPoints(TDesignDocument& document, int group, int a, int b, int k,
                            int currentPoint);
TRenumberResult FillRectangle(TDesignDocument& document, int group, const TFillRequest& request,
                              int currentPoint);

// Numbering by dragging on a document. Each step is written at once, so views show it as the
// pointer moves; Commit leaves the whole drag as one step of the history, Abort takes it back
// and leaves no trace in the history. The drag is the document's open gesture: any other edit
// of the document commits it first (and then calls the function given to OnInterrupted), so
// the drag never numbers from cells that have changed under it.
class TDocumentDrag {
public:
    TDocumentDrag(TDesignDocument& document, int group, int currentPoint);
    ~TDocumentDrag(); // an open drag is committed

    void Press(int column, int row);
    void MoveTo(int column, int row);
    // Only cells within bounds (in cells) are numbered; cells beyond them count as outside.
    void SetBounds(const QRect& bounds) { FDrag.SetBounds(bounds); }
    void OnInterrupted(std::function<void()> interrupted) { FInterrupted = std::move(interrupted); }
    // Ends the drag; true when it numbered anything (one step in the history).
    bool Commit();
    void Abort();

    int LastPoint() const { return FDrag.LastPoint(); }
    bool ReachedLimit() const { return FDrag.ReachedLimit(); }
    bool Open() const { return FOpen; }

private:
    void Write(const TCellChanges& step);

    TDesignDocument& FDocument;
    int FGroup;
    int FPointNow;
    TDragNumbering FDrag;
    std::function<void()> FInterrupted;
    bool FMacro = false; // a history step is open
    bool FOpen = true;
};
