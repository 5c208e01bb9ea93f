// Imports of a wiring read from another program's file: into a new design, or into chosen groups
// of a design, the groups it carries replaced as one step of the history. Every problem is found
// before anything changes; a refusal changes nothing.
#pragma once

#include "exchange/Exchange.h"

#include <utility>
#include <vector>

class TDesignDocument;

struct TImportGroup {
    int Group;
    std::vector<std::pair<int, int>> Cells; // (cell index, point number), every point it holds
};

struct TImportPlan {
    TDesignHeader Header{};           // a new design's header (its grid from the file)
    std::vector<TImportGroup> Groups; // in group order
    int Points = 0;
};

// Plans the import of wiring. into: the design it goes into (its grid must hold every cell), or
// null for a new design (its grid the file's, at least 4 x 4). group: only that group (0 to 15),
// -1 for all; a file of one chain that names no group goes into group (group 1 without one).
// The file's chains that name no group are groups 1, 2... in order. Problems go to findings.
void PlanImport(const TExchangeWiring& wiring, const TDesignHeader* into, int group,
                TImportPlan& plan, TExchangeFindings& findings);

// The plan as a new design: the header and the groups (all others empty).
void NewDesignOf(const TImportPlan& plan, TDesignHeader& header, TDesignGroups& groups);
// The plan into groups: each group it carries cleared and set (the header stays).
void ApplyImport(const TImportPlan& plan, TDesignGroups& groups, const TDesignHeader& header);
// The same on a document as one step of its history; false when nothing changed.
bool ImportIntoDocument(TDesignDocument& document, const TImportPlan& plan, int currentPoint);
