// A small RTF reader: the part of RTF that a word processor writes for a plain document
// (character formats, colours, paragraphs, Unicode and code-page text), turned into a
// QTextDocument. One pass over the bytes; unknown control words and destinations are skipped.
#include "help/RtfReader.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QStringDecoder>
#include <QTextBlock>
#include <QVector>

#include <cerrno>
#include <climits>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif
#include <map>
#include <vector>

// Turns RTF bytes into a formatted QTextDocument, decodes plain and code-page text, and cuts
// overlong paragraphs. ReadRtf checks the opening bytes and lets TRtfReader walk the data once:
// braces save and restore FState, and control words change it. Text passes through two buffers,
// FBytes for bytes not yet decoded and FText for characters of one format, before the cursor
// inserts it. FBytes must be flushed before other text is added or the state changes, and FText
// before a paragraph ends, or text would come out of order or in the wrong format.
// CutLongParagraphs works on a finished document, whatever filled it.
bool LooksLikeRtf(const QByteArray& data)
{
    return data.startsWith("{\\rtf");
}

namespace {

constexpr int kMaxDepth = 512;                // deeper groups share the state of the deepest one
constexpr int kMaxControlWord = 32;           // letters kept of a control word
constexpr long long kNumberLimit = 1LL << 40; // parameters saturate here

// value brought into low..high (qBound's order of arguments).
int Clamp(long long low, long long value, long long high)
{
    // Both bounds must fit in an int, as the result is cast without a further check.
    return int(value < low ? low : value > high ? high : value);
}

// What the text of a group feeds.
enum class TDestination { Text, Skip, FontTable, ColorTable };

enum class TAlign { Left, Center, Right, Justify };

// Character and paragraph state saved and restored by groups.
struct TRtfState {
    TDestination Destination = TDestination::Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    int HalfPoints = 0; // 0: the document's default size
    int Colour = 0;     // index into the colour table; 0 = automatic
    int Highlight = 0;
    int Font = -1;       // -1: the default font (\deff)
    int UnicodeSkip = 1; // \uc
    TAlign Align = TAlign::Left;
    int LeftIndent = 0; // twips
    int RightIndent = 0;
    int FirstIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;

    // Font is left out because CharFormat sets no font family: the font only selects the code
    // page, and a change of it need not split the text. The paragraph fields are left out too, as
    // they are applied per block.
    bool SameCharFormat(const TRtfState& o) const
    {
        return Bold == o.Bold && Italic == o.Italic && Underline == o.Underline &&
               Strike == o.Strike && HalfPoints == o.HalfPoints && Colour == o.Colour &&
               Highlight == o.Highlight;
    }
    // \plain passes -1, which makes CodePage use the \deff font again.
    void ResetChar(int defaultFont)
    {
        Bold = Italic = Underline = Strike = false;
        HalfPoints = 0;
        Colour = Highlight = 0;
        Font = defaultFont;
        // \plain leaves \uc alone: it is not a character format.
    }
    void ResetParagraph()
    {
        Align = TAlign::Left;
        LeftIndent = RightIndent = FirstIndent = SpaceBefore = SpaceAfter = 0;
    }
};

// The code page that a font charset (\fcharset) selects; 0 when it selects none.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0; // 1 (default), 2 (symbol) and unknown ones: the document's code page
    }
}

#ifdef _WIN32
// Decodes code-page bytes with Windows' own converters.
class TCodePageDecoder {
public:
    QString Decode(const QByteArray& bytes, int codePage)
    {
        const UINT page = codePage > 0 && IsValidCodePage(UINT(codePage)) ? UINT(codePage) : 1252;
        QString whole = Converted(page, bytes.constData(), int(bytes.size()));
        if (!whole.isNull() || bytes.isEmpty())
            return whole;
        // An invalid or incomplete sequence: one replacement character for its first byte, the
        // shortest sequence that converts taken at every other place.
        QString result;
        int i = 0;
        while (i < bytes.size()) {
            QString piece;
            int length = 1;
            for (; length <= 4 && i + length <= bytes.size(); ++length) {
                piece = Converted(page, bytes.constData() + i, length);
                if (!piece.isNull())
                    break;
            }
            if (piece.isNull()) {
                result += QChar(QChar::ReplacementCharacter);
                ++i;
            } else {
                result += piece;
                i += length;
            }
        }
        return result;
    }

private:
    // The text, or a null string when the bytes do not convert whole.
    static QString Converted(UINT page, const char* data, int size)
    {
        if (size == 0)
            return QString(QLatin1String(""));
        // Some code pages (the 5022x family, UTF-7 and a few others) take no flags.
        const bool noFlags = (page >= 50220 && page <= 50229) || page == 65000 || page == 42 ||
                             (page >= 57002 && page <= 57011);
        const DWORD flags = noFlags ? 0 : MB_ERR_INVALID_CHARS;
        const int wide = MultiByteToWideChar(page, flags, data, size, nullptr, 0);
        if (wide <= 0)
            return QString();
        std::vector<wchar_t> out(static_cast<size_t>(wide));
        MultiByteToWideChar(page, flags, data, size, out.data(), wide);
        return QString::fromWCharArray(out.data(), wide);
    }
};
#else
// Decodes code-page bytes with iconv; one converter per code page, opened on first use.
class TCodePageDecoder {
public:
    ~TCodePageDecoder()
    {
        for (auto& entry : FConverters)
            if (entry.second != iconv_t(-1))
                iconv_close(entry.second);
    }

    QString Decode(const QByteArray& bytes, int codePage)
    {
        iconv_t cd = Converter(codePage);
        if (cd == iconv_t(-1))
            cd = Converter(1252);
        if (cd == iconv_t(-1))
            return QString::fromLatin1(bytes);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);

        QString result;
        std::vector<char> out(size_t(bytes.size()) * 4 + 16);
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        while (inLeft > 0) {
            char* outPtr = out.data();
            size_t outLeft = out.size();
            const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            result += QString::fromUtf8(out.data(), int(outPtr - out.data()));
            if (rc != size_t(-1))
                break;
            if (errno == E2BIG)
                continue;
            // An invalid or incomplete sequence: one replacement character for its first byte.
            result += QChar(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        return result;
    }

private:
    iconv_t Converter(int codePage)
    {
        auto found = FConverters.find(codePage);
        if (found != FConverters.end())
            return found->second;
        iconv_t cd = iconv_t(-1);
        for (const QByteArray& name : NamesOf(codePage)) {
            cd = iconv_open("UTF-8", name.constData());
            if (cd != iconv_t(-1))
                break;
        }
        FConverters.emplace(codePage, cd);
        return cd;
    }

    static QVector<QByteArray> NamesOf(int codePage)
    {
        switch (codePage) {
        case 936:
            return {"CP936", "GBK"};
        case 54936:
            return {"GB18030"};
        case 20936:
            return {"GB2312"};
        case 10000:
            return {"MACINTOSH"};
        case 65001:
            return {"UTF-8"};
        default:
            break;
        }
        const QByteArray number = QByteArray::number(codePage);
        return {"CP" + number, "WINDOWS-" + number};
    }

    std::map<int, iconv_t> FConverters;
};
#endif

// Reads one document in one Run. It holds the data by reference, so the bytes must outlive it.
class TRtfReader {
public:
    TRtfReader(const QByteArray& data, QTextDocument& document) : FData(data), FCursor(&document) {}

    void Run();

private:
    // Input
    bool AtEnd() const { return FPos >= FData.size(); }
    // Call only when AtEnd() is false.
    char Peek() const { return FData.at(FPos); }
    void ControlWord();
    void ControlSymbol(char symbol);
    void HexByte();
    void TextByte(char c);
    void ApplyWord(const QByteArray& word, bool hasParam, long long param);

    // Groups
    void OpenGroup();
    void CloseGroup();

    // Output
    void Append(char32_t ch);
    void AppendChar(char32_t ch);
    void FlushBytes();
    void FlushText();
    void EndParagraph();
    void UnicodeChar(long long value);
    bool Skipping();
    QTextCharFormat CharFormat(const TRtfState& state) const;
    QTextBlockFormat BlockFormat(const TRtfState& state) const;
    int CodePage() const;

    // Tables
    void FontTableWord(const QByteArray& word, bool hasParam, long long param);
    void ColorTableWord(const QByteArray& word, long long param);

    const QByteArray& FData;
    int FPos = 0;
    QTextCursor FCursor;

    TRtfState FState;
    // States of the enclosing groups, at most kMaxDepth of them; FState is the current group's and
    // is not in here.
    std::vector<TRtfState> FStack;
    int FExcessDepth = 0; // groups opened beyond kMaxDepth
    bool FFinished = false;

    // Document properties
    int FDocCodePage = 1252;
    int FDefaultFont = -1;
    std::map<int, int> FFontCodePage; // font index -> code page from \fcharset or \cpg
    int FTableFont = -1;              // the font table entry being read
    QVector<QColor> FColours;
    // -1 means not given since the last ';'. That is how an empty entry, the automatic colour,
    // differs from black.
    int FRed = -1, FGreen = -1, FBlue = -1;

    // Pending output
    QByteArray FBytes; // consecutive \'hh bytes, decoded together
    int FBytesCodePage = 1252;
    QString FText;
    TRtfState FTextState;  // character format of FText
    int FSkipFallback = 0; // characters of a \u fallback still to skip
    char16_t FHighSurrogate = 0;
    TCodePageDecoder FDecoder;
};

void TRtfReader::Run()
{
    // Groups all insertions into one edit, so the document is not laid out again after each.
    FCursor.beginEditBlock();
    FTextState = FState;
    while (!AtEnd() && !FFinished) {
        const char c = FData.at(FPos++);
        switch (c) {
        case '{':
            FlushBytes();
            // A fallback does not reach past a brace; what is left of the count is dropped.
            FSkipFallback = 0;
            OpenGroup();
            break;
        case '}':
            FlushBytes();
            FSkipFallback = 0;
            CloseGroup();
            break;
        case '\\':
            ControlWord();
            break;
        // Line breaks in the file are not text and do not use up a fallback. Paragraphs end at
        // \par.
        case '\r':
        case '\n':
            break;
        default:
            TextByte(c);
            break;
        }
    }
    // The bytes go first, as decoding them adds to FText.
    FlushBytes();
    FlushText();
    // The last paragraph may have no \par to format it, so it takes the state the reading ended
    // with.
    FCursor.setBlockFormat(BlockFormat(FState));
    FCursor.endEditBlock();
}

void TRtfReader::OpenGroup()
{
    if (FStack.size() >= size_t(kMaxDepth)) {
        ++FExcessDepth;
        return;
    }
    FStack.push_back(FState);
}

// Groups beyond the limit were only counted, so they are closed by counting down first. With 514
// groups open, the first two closing braces lower FExcessDepth and the third restores a saved
// state.
void TRtfReader::CloseGroup()
{
    if (FExcessDepth > 0) {
        --FExcessDepth;
        return;
    }
    if (FStack.empty()) {
        FFinished = true; // a stray closing brace ends the document
        return;
    }
    if (FState.Destination == TDestination::ColorTable && FRed >= 0) {
        // A last entry without its ';'.
        FColours.append(
            QColor(qBound(0, FRed, 255), qBound(0, FGreen, 255), qBound(0, FBlue, 255)));
        FRed = FGreen = FBlue = -1;
    }
    if (FStack.size() == 1) {
        // The outermost group ends the document; its state still formats the last paragraph.
        FFinished = true;
        return;
    }
    const TDestination closing = FState.Destination;
    FState = FStack.back();
    FStack.pop_back();
    // Only leaving the whole table resets the entry. The group of a single font closes with the
    // state still at FontTable.
    if (closing == TDestination::FontTable && FState.Destination != TDestination::FontTable)
        FTableFont = -1;
}

bool TRtfReader::Skipping()
{
    if (FSkipFallback > 0) {
        --FSkipFallback;
        return true;
    }
    return false;
}

// Starts just behind the backslash. A non-letter is a symbol of one character; otherwise this
// takes the letters, a number with an optional sign and one blank, then hands the word on. FPos is
// moved past all of it before anything is skipped, so no remains of a dropped word show up as
// text.
void TRtfReader::ControlWord()
{
    if (AtEnd())
        return;
    const char first = Peek();
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!letter) {
        ++FPos;
        // Goes before the flush below, so that neighbouring \'hh bytes collect into one run and
        // the two bytes of a Chinese character are decoded together.
        if (first == '\'') {
            HexByte();
            return;
        }
        FlushBytes();
        if (Skipping())
            return;
        ControlSymbol(first);
        return;
    }

    QByteArray word;
    while (!AtEnd()) {
        const char c = Peek();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            break;
        // Letters beyond the limit are dropped but still passed over.
        if (word.size() < kMaxControlWord)
            word += c;
        ++FPos;
    }
    bool negative = false;
    bool hasParam = false;
    long long param = 0;
    // A minus belongs to the word only when a digit follows: \fi-360 gives -360, while in \b-x the
    // minus is text.
    if (!AtEnd() && Peek() == '-' && FPos + 1 < FData.size() && FData.at(FPos + 1) >= '0' &&
        FData.at(FPos + 1) <= '9') {
        negative = true;
        ++FPos;
    }
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
        hasParam = true;
        // Further digits are passed over once the limit is reached. The last step starts below
        // 2^40, so param stays under about 1.1e13 and cannot overflow.
        if (param < kNumberLimit)
            param = param * 10 + (Peek() - '0');
        ++FPos;
    }
    if (negative)
        param = -param;
    if (!AtEnd() && Peek() == ' ')
        ++FPos; // the delimiter belongs to the control word

    // The bytes collected so far must get the format in force before this word.
    FlushBytes();
    // Comes before the fallback test, since the raw bytes may hold braces and backslashes that
    // would otherwise be read as RTF. A count beyond the data stops at its end.
    if (word == "bin") {
        // Binary data: skipped whatever the destination.
        const long long count = hasParam && param > 0 ? param : 0;
        FPos = int(qMin<long long>(FData.size(), FPos + count));
        return;
    }
    if (Skipping())
        return;
    ApplyWord(word, hasParam, param);
}

void TRtfReader::ControlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        if (FState.Destination == TDestination::Text)
            AppendChar(char32_t(uchar(symbol)));
        break;
    case '~':
        if (FState.Destination == TDestination::Text)
            AppendChar(0x00A0);
        break;
    case '_':
        if (FState.Destination == TDestination::Text)
            AppendChar(0x2011);
        break;
    case '*':
        // An optional destination: none of these are shown.
        FState.Destination = TDestination::Skip;
        break;
    // A backslash at the end of a line counts as \par.
    case '\r':
    case '\n':
        if (FState.Destination == TDestination::Text)
            EndParagraph();
        break;
    case '\t':
        if (FState.Destination == TDestination::Text)
            AppendChar('\t');
        break;
    default:
        break; // \- (optional hyphen), \: and unknown symbols
    }
}

void TRtfReader::HexByte()
{
    int value = 0;
    int digits = 0;
    while (digits < 2 && !AtEnd()) {
        const char c = Peek();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + d;
        ++digits;
        ++FPos;
    }
    // Tested only after the digits are read, or those of a skipped byte would turn up as text.
    if (Skipping())
        return;
    if (digits == 0 || FState.Destination != TDestination::Text)
        return;
    const int codePage = CodePage();
    // A run is decoded with a single code page.
    if (!FBytes.isEmpty() && codePage != FBytesCodePage)
        FlushBytes();
    FBytesCodePage = codePage;
    FBytes += char(value);
}

void TRtfReader::TextByte(char c)
{
    // Collected bytes come before this character, so they must be decoded first. A byte from 0x80
    // up joins the run instead.
    if (uchar(c) < 0x80)
        FlushBytes();
    if (Skipping())
        return;
    switch (FState.Destination) {
    case TDestination::Text:
        if (uchar(c) >= 0x80) {
            // Raw 8-bit text: bytes of the code page, collected like \'hh.
            const int codePage = CodePage();
            if (!FBytes.isEmpty() && codePage != FBytesCodePage)
                FlushBytes();
            FBytesCodePage = codePage;
            FBytes += c;
        } else {
            AppendChar(char32_t(uchar(c)));
        }
        break;
    // Font names are not kept; the ';' only ends the entry.
    case TDestination::FontTable:
        if (c == ';')
            FTableFont = -1;
        break;
    case TDestination::ColorTable:
        if (c == ';') {
            // In {\colortbl;\red255\green0\blue0;} the first ';' adds the automatic colour as
            // entry 0 and the second adds red as entry 1, so \cf1 is red. A channel not named
            // counts as 0 when another one was.
            if (FRed < 0 && FGreen < 0 && FBlue < 0)
                FColours.append(QColor()); // automatic
            else
                FColours.append(QColor(qBound(0, qMax(FRed, 0), 255),
                                       qBound(0, qMax(FGreen, 0), 255),
                                       qBound(0, qMax(FBlue, 0), 255)));
            FRed = FGreen = FBlue = -1;
        }
        break;
    case TDestination::Skip:
        break;
    }
}

// The current font's code page comes first, then the document's. If no \f is in force, the \deff
// font stands in. After \f0 with \fcharset134 the result is 936.
int TRtfReader::CodePage() const
{
    const int font = FState.Font >= 0 ? FState.Font : FDefaultFont;
    const auto found = FFontCodePage.find(font);
    if (found != FFontCodePage.end() && found->second > 0)
        return found->second;
    return FDocCodePage;
}

void TRtfReader::FontTableWord(const QByteArray& word, bool hasParam, long long param)
{
    // \f opens an entry, and \fcharset and \cpg apply to the entry open at that time, so they have
    // no effect before it. Of the two, the later one wins.
    if (word == "f" && hasParam) {
        FTableFont = Clamp(INT_MIN, param, INT_MAX);
    } else if (word == "fcharset" && FTableFont >= 0) {
        const int codePage = CodePageOfCharset(Clamp(-1, param, 1000));
        if (codePage > 0)
            FFontCodePage[FTableFont] = codePage;
    } else if (word == "cpg" && FTableFont >= 0 && param > 0 && param < 100000) {
        FFontCodePage[FTableFont] = int(param);
    }
}

void TRtfReader::ColorTableWord(const QByteArray& word, long long param)
{
    const int value = Clamp(0, param, 255);
    if (word == "red")
        FRed = value;
    else if (word == "green")
        FGreen = value;
    else if (word == "blue")
        FBlue = value;
}

// The order of the tests matters: hidden destinations first, then groups already skipped, then the
// two tables. Below that point the destination is Text, so table words such as \f do not change
// the text's state.
void TRtfReader::ApplyWord(const QByteArray& word, bool hasParam, long long param)
{
    const int value = Clamp(INT_MIN, param, INT_MAX);
    // \b and \b1 switch on, \b0 off.
    const bool on = !hasParam || param != 0;

    // Destinations that are never shown.
    static const char* const skipped[] = {
        "info",
        "stylesheet",
        "pict",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "atnid",
        "atnauthor",
        "object",
        "objdata",
        "fldinst",
        "xmlnstbl",
        "themedata",
        "colorschememapping",
        "datastore",
        "latentstyles",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "filetbl",
        "revtbl",
        "pgdsctbl",
        "bkmkstart",
        "bkmkend",
        "txe",
        "xe",
        "tc",
        "private",
        "comment",
        "author",
        "operator",
        "title",
        "subject",
        "keywords",
        "doccomm",
        "nonshppict",
        "shpinst",
        "sp",
        "sn",
        "sv",
        "template",
        "userprops",
        "mmathPr",
        "background",
        "fchars",
        "lchars",
        "pn",
        "field_private",
        "wgrffmtfilter",
        "pnseclvl",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
        "aftnsepc",
        "aftncn",
        "docvar",
        "passwordhash",
    };
    for (const char* name : skipped) {
        if (word == name) {
            // Holds until the group closes and CloseGroup restores the outer state; groups inside
            // inherit it.
            FState.Destination = TDestination::Skip;
            return;
        }
    }
    if (FState.Destination == TDestination::Skip)
        return;
    if (word == "fonttbl") {
        FState.Destination = TDestination::FontTable;
        FTableFont = -1;
        return;
    }
    if (word == "colortbl") {
        FState.Destination = TDestination::ColorTable;
        FColours.clear();
        FRed = FGreen = FBlue = -1;
        return;
    }
    if (FState.Destination == TDestination::FontTable) {
        FontTableWord(word, hasParam, param);
        return;
    }
    if (FState.Destination == TDestination::ColorTable) {
        ColorTableWord(word, param);
        return;
    }

    // Document
    if (word == "ansi") {
        FDocCodePage = 1252;
    } else if (word == "mac") {
        FDocCodePage = 10000;
    } else if (word == "pc") {
        FDocCodePage = 437;
    } else if (word == "pca") {
        FDocCodePage = 850;
    } else if (word == "ansicpg") {
        if (param > 0 && param < 100000)
            FDocCodePage = value;
    } else if (word == "deff") {
        FDefaultFont = value;
    }
    // Characters
    else if (word == "plain") {
        FState.ResetChar(-1);
    } else if (word == "b") {
        FState.Bold = on;
    } else if (word == "i") {
        FState.Italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
               word == "uldash" || word == "ulth" || word == "ulwave") {
        FState.Underline = on;
    } else if (word == "ulnone") {
        FState.Underline = false;
    } else if (word == "strike") {
        FState.Strike = on;
    } else if (word == "fs") {
        // Half points: \fs32 is 16 points. A missing or zero size goes back to the default.
        FState.HalfPoints = hasParam && param > 0 ? Clamp(1, param, 3276) : 0;
    } else if (word == "cf") {
        FState.Colour = Clamp(0, param, INT_MAX);
    } else if (word == "highlight" || word == "cb") {
        FState.Highlight = Clamp(0, param, INT_MAX);
    } else if (word == "f") {
        if (hasParam)
            FState.Font = Clamp(0, param, INT_MAX);
    } else if (word == "uc") {
        FState.UnicodeSkip = Clamp(0, param, 16);
    } else if (word == "u") {
        if (FState.Destination == TDestination::Text)
            UnicodeChar(hasParam ? param : 0);
        FSkipFallback = FState.UnicodeSkip;
    }
    // Paragraphs
    else if (word == "par") {
        if (FState.Destination == TDestination::Text)
            EndParagraph();
    } else if (word == "pard") {
        FState.ResetParagraph();
    } else if (word == "line") {
        // The line separator breaks the line within the same paragraph, so the block format is not
        // split.
        AppendChar(0x2028);
    } else if (word == "tab") {
        AppendChar('\t');
    } else if (word == "ql") {
        FState.Align = TAlign::Left;
    } else if (word == "qc") {
        FState.Align = TAlign::Center;
    } else if (word == "qr") {
        FState.Align = TAlign::Right;
    } else if (word == "qj") {
        FState.Align = TAlign::Justify;
    } else if (word == "li") {
        FState.LeftIndent = Clamp(-100000, param, 100000);
    } else if (word == "ri") {
        FState.RightIndent = Clamp(-100000, param, 100000);
    } else if (word == "fi") {
        FState.FirstIndent = Clamp(-100000, param, 100000);
    } else if (word == "sb") {
        FState.SpaceBefore = Clamp(0, param, 100000);
    } else if (word == "sa") {
        FState.SpaceAfter = Clamp(0, param, 100000);
    }
    // Special characters
    else if (word == "emdash") {
        AppendChar(0x2014);
    } else if (word == "endash") {
        AppendChar(0x2013);
    } else if (word == "bullet") {
        AppendChar(0x2022);
    } else if (word == "lquote") {
        AppendChar(0x2018);
    } else if (word == "rquote") {
        AppendChar(0x2019);
    } else if (word == "ldblquote") {
        AppendChar(0x201C);
    } else if (word == "rdblquote") {
        AppendChar(0x201D);
    } else if (word == "emspace") {
        AppendChar(0x2003);
    } else if (word == "enspace") {
        AppendChar(0x2002);
    }
    // Anything else is a control word this reader does not need.
}

void TRtfReader::UnicodeChar(long long value)
{
    if (value < 0)
        value += 65536;
    if (value < 0 || value > 0xFFFF) {
        AppendChar(QChar::ReplacementCharacter);
        return;
    }
    const char16_t unit = char16_t(value);
    if (QChar::isHighSurrogate(unit)) {
        // Two first halves in a row: the earlier one becomes a replacement character. It is
        // cleared before AppendChar, since Append would otherwise add a second replacement for it.
        if (FHighSurrogate) {
            FHighSurrogate = 0;
            AppendChar(QChar::ReplacementCharacter);
        }
        FHighSurrogate = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (FHighSurrogate) {
            const char32_t ch = QChar::surrogateToUcs4(FHighSurrogate, unit);
            FHighSurrogate = 0;
            AppendChar(ch);
        } else {
            AppendChar(QChar::ReplacementCharacter);
        }
        return;
    }
    AppendChar(unit);
}

void TRtfReader::AppendChar(char32_t ch)
{
    if (FState.Destination != TDestination::Text)
        return;
    if (ch == 0 || (ch < 0x20 && ch != '\t'))
        return;
    Append(ch);
}

// FText holds text of one format only. A change of format sends it to the document first, and the
// first character after that sets the new format.
void TRtfReader::Append(char32_t ch)
{
    if (!FText.isEmpty() && !FState.SameCharFormat(FTextState))
        FlushText();
    if (FText.isEmpty())
        FTextState = FState;
    if (FHighSurrogate) {
        // A \u high surrogate that no low surrogate followed.
        FHighSurrogate = 0;
        FText += QChar(QChar::ReplacementCharacter);
    }
    if (ch > 0xFFFF) {
        FText += QChar(QChar::highSurrogate(ch));
        FText += QChar(QChar::lowSurrogate(ch));
    } else {
        FText += QChar(char16_t(ch));
    }
}

// Calls Append directly, as bytes are collected only where the destination is Text. Control
// characters other than the tab are dropped here, as AppendChar does.
void TRtfReader::FlushBytes()
{
    if (FBytes.isEmpty())
        return;
    const QString text = FDecoder.Decode(FBytes, FBytesCodePage);
    FBytes.clear();
    for (const QChar ch : text)
        if (ch.unicode() >= 0x20 || ch == QLatin1Char('\t'))
            Append(ch.unicode());
}

void TRtfReader::FlushText()
{
    if (FText.isEmpty())
        return;
    // Uses the format stored with the text, because FState may have changed since.
    FCursor.insertText(FText, CharFormat(FTextState));
    FText.clear();
}

// A paragraph's format is taken at its end, so a \qc anywhere before the \par centres all of it.
// The new block starts with the same format, which lasts until \pard or another word changes it.
void TRtfReader::EndParagraph()
{
    FlushText();
    const QTextBlockFormat format = BlockFormat(FState);
    FCursor.setBlockFormat(format);
    FCursor.insertBlock(format, CharFormat(FState));
}

QTextCharFormat TRtfReader::CharFormat(const TRtfState& state) const
{
    QTextCharFormat format;
    format.setFontWeight(state.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(state.Italic);
    format.setFontUnderline(state.Underline);
    format.setFontStrikeOut(state.Strike);
    if (state.HalfPoints > 0)
        format.setFontPointSize(state.HalfPoints / 2.0);
    // Index 0, an index past the table and an automatic entry leave the document's own colour in
    // place.
    if (state.Colour > 0 && state.Colour < FColours.size() && FColours.at(state.Colour).isValid())
        format.setForeground(FColours.at(state.Colour));
    if (state.Highlight > 0 && state.Highlight < FColours.size() &&
        FColours.at(state.Highlight).isValid())
        format.setBackground(FColours.at(state.Highlight));
    return format;
}

QTextBlockFormat TRtfReader::BlockFormat(const TRtfState& state) const
{
    // Twips to document pixels at 96 dpi: 15 twips a pixel.
    QTextBlockFormat format;
    switch (state.Align) {
    case TAlign::Left:
        format.setAlignment(Qt::AlignLeft);
        break;
    case TAlign::Center:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case TAlign::Right:
        format.setAlignment(Qt::AlignRight);
        break;
    case TAlign::Justify:
        format.setAlignment(Qt::AlignJustify);
        break;
    }
    format.setLeftMargin(state.LeftIndent / 15.0);
    format.setRightMargin(state.RightIndent / 15.0);
    format.setTextIndent(state.FirstIndent / 15.0);
    format.setTopMargin(state.SpaceBefore / 15.0);
    format.setBottomMargin(state.SpaceAfter / 15.0);
    return format;
}

} // namespace

bool ReadRtf(const QByteArray& data, QTextDocument& document)
{
    if (!LooksLikeRtf(data))
        return false;
    // With undo off, the import leaves no undo steps behind. The caller's setting is put back
    // afterwards.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    {
        TRtfReader reader(data, document);
        reader.Run();
    }
    document.setUndoRedoEnabled(undo);
    return true;
}

QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    TCodePageDecoder decoder;
    return decoder.Decode(bytes, codePage);
}

QString PlainTextOf(const QByteArray& data)
{
    // UTF-8 is tried first, since text in another encoding seldom passes as valid UTF-8. Stateless
    // makes a sequence cut off at the end count as an error and not as one still to be continued.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return DecodeCodePage(data, 936);
}

namespace {

// Where a line may end: after a blank or a CJK character.
bool BreakAfter(QChar ch)
{
    return ch.isSpace() || (ch.unicode() >= 0x2E80 && ch.unicode() <= 0x9FFF) ||
           (ch.unicode() >= 0xF900 && ch.unicode() <= 0xFAFF) ||
           (ch.unicode() >= 0xFF00 && ch.unicode() <= 0xFFEF);
}

// Lengths of the pieces of a paragraph's text.
std::vector<int> PieceLengths(const QString& text)
{
    // The lengths add up to the size of the text and none exceeds kMaxParagraph. A short or empty
    // text gives a single piece.
    std::vector<int> lengths;
    const int size = int(text.size());
    int start = 0;
    while (size - start > kMaxParagraph) {
        int cut = start + kMaxParagraph;
        // Looks back over the last eighth of the piece for a place to break, testing the character
        // before i, so that a blank stays at the end of its piece. If there is none, the cut stays
        // at the full length.
        for (int i = cut; i > cut - kMaxParagraph / 8; --i) {
            if (BreakAfter(text.at(i - 1))) {
                cut = i;
                break;
            }
        }
        if (text.at(cut - 1).isHighSurrogate())
            --cut; // never between the halves of a character
        lengths.push_back(cut - start);
        start = cut;
    }
    lengths.push_back(size - start);
    return lengths;
}

} // namespace

void CutLongParagraphs(QTextDocument& document)
{
    QTextCursor cursor(&document);
    bool editing = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // length() counts the block's separator too.
        if (block.length() - 1 <= kMaxParagraph)
            continue;
        // The edit starts at the first long paragraph, so a document without one is left
        // untouched.
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        // The pieces should look like one paragraph: only the first keeps the top margin and the
        // indent, only the last the bottom margin.
        const QTextBlockFormat whole = block.blockFormat();
        QTextBlockFormat first = whole;
        first.setBottomMargin(0);
        QTextBlockFormat middle = first;
        middle.setTextIndent(0);
        middle.setTopMargin(0);
        QTextBlockFormat last = whole;
        last.setTextIndent(0);
        last.setTopMargin(0);

        const std::vector<int> lengths = PieceLengths(block.text());
        int position = block.position();
        cursor.setPosition(position);
        cursor.setBlockFormat(first);
        for (size_t i = 0; i + 1 < lengths.size(); ++i) {
            position += lengths[i];
            cursor.setPosition(position);
            // Three pieces get first, middle and last; two get first and last.
            cursor.insertBlock(i + 2 < lengths.size() ? middle : last, cursor.charFormat());
            // Each cut adds one position. Pieces of 1000, 1000 and 500 from position 0 are cut at
            // 1000 and then at 2001.
            ++position; // the new block's separator
        }
        // The cursor is in the last piece, so the loop goes on with the paragraph that followed
        // the long one.
        block = cursor.block();
    }
    if (editing)
        cursor.endEditBlock();
}
