// The shape operations as edits of a document: each one a single undoable command.
#pragma once

#include "design/Shapes.h"

class TDesignDocument;

// Each plans the operation on the document and, when it can be done, pushes it as one step of
// the history; a refusal pushes nothing and changes nothing, ShapeMessage tells why. The
// current point stays (stamp and fill: the last number given becomes current); a move to
// another group shows the target group, and its undo the group the points came from.
TShapeResult TransformSelection(TDesignDocument& document, int group,
                                const TCellSelection& selection, const TShapeTransform& transform,
                                int currentPoint);
TShapeResult StampModule(TDesignDocument& document, int group, const TCellSelection& selection,
                         const TStampRequest& request, int currentPoint);
TShapeResult FillSelection(TDesignDocument& document, int group, const TCellSelection& selection,
                           const TFillRequest& request, int currentPoint);
// Empties the selected cells of group, or every cell of its grid; one step, none when no cell
// held a point (Points says how many were emptied). The current point stays.
TShapeResult ClearSelectedCells(TDesignDocument& document, int group,
                                const TCellSelection& selection, int currentPoint);
TShapeResult ClearGroupCells(TDesignDocument& document, int group, int currentPoint);

// The history text of a transform (Chinese).
QString TransformText(const TShapeTransform& transform);
