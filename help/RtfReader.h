// A small RTF reader: builds a QTextDocument from the rich text a word processor writes.
#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// True when data begins as RTF does ("{\rtf").
bool LooksLikeRtf(const QByteArray& data);

// Fills document from RTF data. Returns false when data is not RTF (the document is then left
// alone). Never crashes or hangs on malformed input.
bool ReadRtf(const QByteArray& data, QTextDocument& document);

// Bytes of a code page (936 = GBK, 1252...) as text, through iconv; undecodable bytes become
// U+FFFD.
QString DecodeCodePage(const QByteArray& bytes, int codePage);

// A plain-text file's content: UTF-8 when it is valid UTF-8 (a BOM is dropped), else GBK.
QString PlainTextOf(const QByteArray& data);

// Qt lays out a paragraph as a whole, and wrapping a long word costs time in the square of its
// length: a paragraph of megabytes would keep the help window from opening for minutes. Cuts
// every paragraph longer than kMaxParagraph characters into paragraphs of at most that length,
// after the last blank or Chinese character before the limit where there is one near it. The
// pieces keep the paragraph's format, without repeating its first-line indent and its spacing
// before and after. Linear in the document's length.
constexpr int kMaxParagraph = 2048;
void CutLongParagraphs(QTextDocument& document);
