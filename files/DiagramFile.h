// The wiring diagram written to a file.
#pragma once

#include "design/WiringDiagram.h"

#include <QString>

// Writes the diagram to fileName: a PDF (one page per group) when the name ends in ".pdf", a
// PNG when it ends in ".png" (any case). The file is replaced only when written whole.
// Returns an empty text on success, otherwise the error (naming the file).
QString WriteDiagram(const QString& fileName, const TDesignHeader& header,
                     const TDesignGroups& groups, const TDiagramOptions& options);
