// Designs written as a few lines of text, for the tests:
//   4x3            the grid size, first line
//   group 2        the rows and cells after it belong to group 2 (1 to 16; group 1 before any)
//   1 2 . 4        the next row of the grid: point numbers, '.' for an empty cell
//   cell 20 = 7    one cell by its index, also beyond the grid
// Blank lines are ignored. The header holds the grid size only.
#pragma once

#include "design/DesignModel.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TDesignDocument;

struct TTextDesign {
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups;
};

// Fails the current test (and returns an empty 4 x 4 design) on text it cannot read.
TTextDesign DesignFromText(const char* text);

// The grid rows of a group in the same notation, one line per row, numbers right-aligned to the
// widest; "" for an empty group.
QString GroupText(const TGroupBlock& group, const TDesignHeader& header);

// The bytes doc saves now, written to path; its file name and modified state are kept.
QByteArray SavedDocumentBytes(TDesignDocument& doc, const QString& path);
