// A small RTF reader: builds a QTextDocument from the rich text a word processor writes.
#pragma once

#include <QByteArray>

class QTextDocument;

// True when data begins as RTF does ("{\rtf").
bool LooksLikeRtf(const QByteArray& data);

// Fills document from RTF data. Returns false when data is not RTF (the document is then left
// alone). Never crashes or hangs on malformed input.
bool ReadRtf(const QByteArray& data, QTextDocument& document);
