// The RTF reader: text, formats, code pages, destinations, and malformed input.
#include "help/RtfReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// The document's text with blocks joined by "\n"; line separators and other characters as held.
QString TextOf(const QTextDocument& document)
{
    // The raw text is needed because toPlainText would turn U+2028 into a newline and U+00A0 into
    // a space, and the line and non-breaking space cases could then not be told from plain ones.
    QString text = document.toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

// Reads into a fresh document, so cases cannot affect each other. The check is an EXPECT because
// gtest's ASSERT macros need a function returning void; after a failure the text is still
// compared.
QString Read(const QByteArray& rtf)
{
    QTextDocument document;
    EXPECT_TRUE(ReadRtf(rtf, document));
    return TextOf(document);
}

// Format of the first character of the first occurrence of word.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& word)
{
    // The search ignores case by default, so a word passed here must not occur earlier in the text
    // in another case or inside another word.
    const QTextCursor found = document.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    // QTextCursor takes a non-const document; the cast is only used to read.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // A cursor's charFormat is that of the character before it, so it has to stand one past the
    // word's first character.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// One row of the snippet table: the name shown on failure, the RTF bytes, and the text expected in
// the form TextOf gives.
struct TTextCase {
    const char* Name;
    QByteArray Rtf;
    QString Text;
};

} // namespace

// Each snippet isolates one rule of turning RTF into text. Snippets that need real line ends are
// ordinary literals with doubled backslashes, the others mostly raw strings.
TEST(RtfReader, TextOfSnippets)
{
    const TTextCase cases[] = {
        {"plain", R"({\rtf1 Hello world})", QStringLiteral("Hello world")},
        {"par", R"({\rtf1 one\par two\par three})", QStringLiteral("one\ntwo\nthree")},
        {"line", R"({\rtf1 a\line b})", QStringLiteral("a\u2028b")},
        {"tab", R"({\rtf1 a\tab b})", QStringLiteral("a\tb")},
        {"escaped", R"({\rtf1 \\ \{x\}})", QStringLiteral("\\ {x}")},
        {"non-breaking space", R"({\rtf1 a\~b})", QStringLiteral("a\u00A0b")},
        {"raw line ends ignored", "{\\rtf1 a\r\nb\nc}", QStringLiteral("abc")},
        {"backslash-newline is a paragraph", "{\\rtf1 a\\\nb}", QStringLiteral("a\nb")},
        {"control word delimiter eaten", R"({\rtf1\b  x})", QStringLiteral(" x")},
        {"unknown control words", R"({\rtf1\foo\bar12 x\baz-3 y})", QStringLiteral("xy")},
        {"symbols", R"({\rtf1 \emdash\bullet\ldblquote x\rdblquote})",
         QStringLiteral("\u2014\u2022\u201Cx\u201D")},
        {"u with fallback", R"({\rtf1 \u20013?\u25991?})", QStringLiteral("中文")},
        {"u negative", R"({\rtf1 \u-255?})", QStringLiteral("\uFF01")},
        {"u surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", QString::fromUcs4(U"\U0001F600")},
        {"uc2 skips two bytes", R"({\rtf1\uc2 \u20013\'d6\'d0 x})", QStringLiteral("中 x")},
        {"uc0 skips nothing", R"({\rtf1\uc0 \u20013 a})", QStringLiteral("中a")},
        {"uc scoped by group", R"({\rtf1{\uc2 \u20013??}\u25991?})", QStringLiteral("中文")},
        {"fallback ends at group", R"({\rtf1\uc3 \u20013{x}})", QStringLiteral("中x")},
        {"gbk from ansicpg", R"({\rtf1\ansi\ansicpg936 \'d6\'d0\'ce\'C4})", QStringLiteral("中文")},
        {"gbk across raw line end", "{\\rtf1\\ansicpg936 \\'d6\r\n\\'d0}", QStringLiteral("中")},
        {"cp1252 by default", R"({\rtf1\ansi \'e9\'80})", QStringLiteral("é€")},
        {"fcharset 134 decides",
         R"({\rtf1\ansi{\fonttbl{\f0\fnil\fcharset134 SimSun;}}\f0 \'d6\'d0})",
         QStringLiteral("中")},
        {"default font's charset",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset134 SimSun;}}\'d6\'d0})", QStringLiteral("中")},
        {"fcharset 0 in a GBK document",
         R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset134 SimSun;}}\f0 \'e9\f1 \'d6\'d0})",
         QStringLiteral("é中")},
        {"font table without inner groups",
         R"({\rtf1{\fonttbl\f0\fswiss\fcharset0 Arial;\f1\fnil\fcharset134 \'cb\'ce\'cc\'e5;}\f1 \'d6\'d0})",
         QStringLiteral("中")},
        {"invalid gbk byte", R"({\rtf1\ansicpg936 a\'ffb})", QStringLiteral("a\uFFFDb")},
        {"tables not shown",
         R"({\rtf1{\fonttbl{\f0 Times{\*\panose 0203} New;}}{\colortbl;\red1\green2\blue3;}x})",
         QStringLiteral("x")},
        {"destinations ignored",
         R"({\rtf1{\*\generator Foo;}{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}A{\*\unknown xyz}B{\pict\wmetafile8 0102}C{\header H}})",
         QStringLiteral("ABC")},
        {"field result shown", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})",
         QStringLiteral("link")},
        {"binary data skipped", R"({\rtf1 a{\pict\bin3 {}}}b})", QStringLiteral("ab")},
        {"text after the document ignored", R"({\rtf1 a}b)", QStringLiteral("a")},
        {"long control word", QByteArray("{\\rtf1\\") + QByteArray(1000, 'a') + " y}",
         QStringLiteral("y")},
    };
    // EXPECT lets the remaining snippets run after a failure.
    for (const TTextCase& c : cases)
        EXPECT_EQ(Read(c.Rtf), c.Text) << c.Name;
}

TEST(RtfReader, CharacterFormats)
{
    QTextDocument document;
    // The colour table opens with an empty entry, so \cf1 is red and \cf2 blue. One space after a
    // control word belongs to the word; where two follow, as after \b0, the second is text.
    ASSERT_TRUE(ReadRtf(
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(Plain {\b Bold} {\i Ital} {\ul Under\ulnone Not} {\fs36 Big} {\cf1 Red}{\cf2 Blue})"
        R"( {\cf9 Nine} \b Again\b0  Off \i\ul\fs20 Mixed\plain  Reset})",
        document));
    // Checked before the formats, since FormatOf finds its characters by searching for these
    // words.
    EXPECT_EQ(TextOf(document),
              QStringLiteral("Plain Bold Ital UnderNot Big RedBlue Nine Again Off Mixed Reset"));

    const QTextCharFormat plain = FormatOf(document, QStringLiteral("Plain"));
    EXPECT_FALSE(plain.font().bold());
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());
    // Size and colour must be absent rather than set to some default, so that unformatted text
    // takes the font and colour of whatever displays it.
    EXPECT_FALSE(plain.hasProperty(QTextFormat::FontPointSize));
    EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));

    EXPECT_EQ(FormatOf(document, QStringLiteral("Bold")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(document, QStringLiteral("Ital")).fontItalic());
    EXPECT_FALSE(FormatOf(document, QStringLiteral("Ital")).font().bold()); // group restored
    EXPECT_TRUE(FormatOf(document, QStringLiteral("Under")).fontUnderline());
    EXPECT_FALSE(FormatOf(document, QStringLiteral("Not")).fontUnderline());
    // \fs counts half points: 36 gives 18 points, and 20 further down gives 10.
    EXPECT_DOUBLE_EQ(FormatOf(document, QStringLiteral("Big")).fontPointSize(), 18.0);
    EXPECT_EQ(FormatOf(document, QStringLiteral("Red")).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(document, QStringLiteral("Blue")).foreground().color(), QColor(0, 0, 255));
    // Index 9 lies past the table's last entry, 2, so no colour is set at all.
    EXPECT_FALSE(
        FormatOf(document, QStringLiteral("Nine")).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FormatOf(document, QStringLiteral("Again")).fontWeight(), QFont::Bold);
    // Compared with NE so that both an explicit normal weight and an unset one pass.
    EXPECT_NE(FormatOf(document, QStringLiteral("Off")).fontWeight(), QFont::Bold);

    // These properties are switched on outside any inner group, so no closing brace restores them;
    // \plain alone has to clear them for the word after it.
    const QTextCharFormat mixed = FormatOf(document, QStringLiteral("Mixed"));
    EXPECT_TRUE(mixed.fontItalic());
    EXPECT_TRUE(mixed.fontUnderline());
    EXPECT_DOUBLE_EQ(mixed.fontPointSize(), 10.0);
    const QTextCharFormat reset = FormatOf(document, QStringLiteral("Reset"));
    EXPECT_FALSE(reset.fontItalic());
    EXPECT_FALSE(reset.fontUnderline());
    EXPECT_FALSE(reset.hasProperty(QTextFormat::FontPointSize));
}

// Two \par make three blocks. The first \pard\qc centres only the first of them, because the
// second \pard resets the alignment.
TEST(RtfReader, ParagraphFormats)
{
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(R"({\rtf1\pard\qc Centre\par\pard\li300 Indented\par Plain})", document));
    ASSERT_EQ(document.blockCount(), 3);
    // The mask leaves out any vertical flags the alignment may carry.
    EXPECT_EQ(document.findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(document.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    // \li is in twips, 1440 to the inch; at 96 pixels to the inch that is 15 to a pixel, so 300
    // gives 20.
    EXPECT_DOUBLE_EQ(document.findBlockByNumber(1).blockFormat().leftMargin(), 20.0);
    // Paragraph properties last until \pard.
    EXPECT_DOUBLE_EQ(document.findBlockByNumber(2).blockFormat().leftMargin(), 20.0);
}

// Reading into a used document must not append to what it held; later tests rely on this when they
// read into one document several times.
TEST(RtfReader, ReplacesTheDocumentContent)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("old"));
    ASSERT_TRUE(ReadRtf(R"({\rtf1 new})", document));
    EXPECT_EQ(TextOf(document), QStringLiteral("new"));
}

TEST(RtfReader, NotRtf)
{
    // None of these has {\rtf as its very first bytes: they are empty, plain, cut short, or have a
    // space, a byte order mark or a missing backslash in the way.
    const QByteArray inputs[] = {
        "", "Hello", "{\\rt", " {\\rtf1 x}", "{rtf1 x}", "\xEF\xBB\xBF{\\rtf1 x}"};
    for (const QByteArray& input : inputs) {
        EXPECT_FALSE(LooksLikeRtf(input)) << input.toStdString();
        QTextDocument document;
        document.setPlainText(QStringLiteral("kept"));
        EXPECT_FALSE(ReadRtf(input, document)) << input.toStdString();
        // The refusal has to come before the document is cleared, so a caller can still show what
        // it had.
        EXPECT_EQ(document.toPlainText(), QStringLiteral("kept"));
    }
    EXPECT_TRUE(LooksLikeRtf("{\\rtf1}"));
}

// Once the input starts with {\rtf, ReadRtf reports success however broken the rest is, and keeps
// what it could read.
TEST(RtfReader, MalformedInputReturns)
{
    // A reader that called itself for each group could run out of stack at this depth.
    const QByteArray deep =
        QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
    // The inputs end in the middle of a token, give numbers too large for an int or negative where
    // a count is expected, name unknown code pages, leave braces unbalanced, or repeat one byte
    // many times. The last one passes its length, since its zero bytes would otherwise end the
    // string.
    const QByteArray inputs[] = {
        "{\\rtf1",
        "{\\rtf",
        "{\\rtf1 \\",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'d",
        "{\\rtf1\\ansicpg936 \\'d6",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u-",
        "{\\rtf1 \\u99999999999999999999999999999999 x}",
        "{\\rtf1 \\u-99999999999999999999999999999999 x}",
        "{\\rtf1\\uc99999999999999999 \\u20013 abc}",
        "{\\rtf1\\fs99999999999999999 x\\cf99999999999 y\\f-99999999999 z}",
        "{\\rtf1\\ansicpg99999999999 \\'d6\\'d0}",
        "{\\rtf1\\ansicpg12345 \\'d6\\'d0}",
        "{\\rtf1 a\\bin",
        "{\\rtf1 a\\bin99999999999999",
        "{\\rtf1 a\\bin-5 b}",
        "{\\rtf1 {\\fonttbl{\\f0\\fcharset134 Sim",
        "{\\rtf1 {\\colortbl;\\red999999999999\\green-5",
        "{\\rtf1 }}}}}} x",
        "{\\rtf1 \\u-10179 \\u-10179 x}",
        "{\\rtf1 \\u-8704 x}",
        QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "x",
        QByteArray("{\\rtf1 ") + QByteArray(100000, '}'),
        QByteArray("{\\rtf1 ") + QByteArray(50000, '\\'),
        QByteArray("{\\rtf1\\ansicpg936 ") + QByteArray(100000, '\x81'),
        deep,
        QByteArray("{\\rtf1\0 x\0}", 12),
    };
    // Only the return is checked here, and only the start of an input is printed because some are
    // 100000 bytes and longer. The text of a few is checked below.
    for (const QByteArray& input : inputs) {
        QTextDocument document;
        EXPECT_TRUE(ReadRtf(input, document)) << input.left(60).toStdString();
    }

    QTextDocument document;
    ASSERT_TRUE(ReadRtf(deep, document));
    EXPECT_EQ(TextOf(document), QStringLiteral("x"));
    ASSERT_TRUE(ReadRtf("{\\rtf1 {\\b x", document));
    EXPECT_EQ(TextOf(document), QStringLiteral("x"));
    // Groups still open at the end of the input keep their text and its format.
    EXPECT_EQ(FormatOf(document, QStringLiteral("x")).fontWeight(), QFont::Bold);
    ASSERT_TRUE(ReadRtf("{\\rtf1 \\u99999999999999999999999999999999 x}", document));
    // A number out of range becomes one U+FFFD. The x is gone because it is the single fallback
    // character that follows.
    EXPECT_EQ(TextOf(document), QStringLiteral("\uFFFD"));
    ASSERT_TRUE(ReadRtf("{\\rtf1\\uc0\\u-10179\\u-10179 x}", document)); // lone high surrogates
    EXPECT_EQ(TextOf(document), QStringLiteral("\uFFFD\uFFFDx"));
}

TEST(RtfReader, DecodesCodePages)
{
    EXPECT_EQ(DecodeCodePage("\xd6\xd0\xce\xc4", 936), QStringLiteral("中文"));
    // The literal is split because b is a hex digit and would be read as part of the \xff escape.
    // The bad byte must not swallow the b after it.
    EXPECT_EQ(DecodeCodePage("a\xff"
                             "b",
                             936),
              QStringLiteral("a\uFFFDb"));
    // A lead byte with no second byte is replaced, not dropped.
    EXPECT_EQ(DecodeCodePage("\xd6", 936), QStringLiteral("\uFFFD"));
    // Byte 0x80 tells cp1252 from Latin-1, where it is a control character and not the euro sign.
    EXPECT_EQ(DecodeCodePage("\x80\xe9", 1252), QStringLiteral("€é"));
    EXPECT_EQ(DecodeCodePage("\xe9", 99999), QStringLiteral("é")); // unknown: cp1252

    // A UTF-8 byte order mark selects UTF-8 and does not appear in the text.
    EXPECT_EQ(PlainTextOf("\xEF\xBB\xBF"
                          "帮助 help"),
              QStringLiteral("帮助 help"));
    // No mark here, and 0xb0 cannot begin a UTF-8 character, so the bytes are read as GBK.
    EXPECT_EQ(PlainTextOf("\xb0\xef\xd6\xfa help"), QStringLiteral("帮助 help"));
}
