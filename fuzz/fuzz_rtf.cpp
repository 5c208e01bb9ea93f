// Fuzzes the RTF reader (the document is also laid out, as the help window shows it) and the
// plain-text and code-page decoding beside it.
#include "help/RtfReader.h"

#include "FuzzSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartQt(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PlainTextOf(bytes);
    DecodeCodePage(bytes, 936);

    QTextDocument document;
    if (ReadRtf(bytes, document)) {
        document.setTextWidth(400);
        document.documentLayout()->documentSize();
        document.toPlainText();
    }
    return 0;
}
