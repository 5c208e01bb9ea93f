// The help window: loading Help.rtf from its folder, the window's look, and the real guide.
#include "design/GroupColours.h"
#include "app/HelpFrm.h"
#include "help/RtfReader.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class HelpFrm : public ::testing::Test {
protected:
    QTemporaryDir Folder;
    TScriptedPrompts Prompts;

    QString HelpPath() const { return QDir(Folder.path()).filePath(QStringLiteral("Help.rtf")); }
    void WriteHelp(const QByteArray& content) { ASSERT_TRUE(WriteWholeFile(HelpPath(), content)); }
};

QTextCharFormat FormatOf(QTextDocument* document, const QString& word)
{
    const QTextCursor found = document->find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor cursor(document);
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

QString RealGuidePath()
{
    const QString built = QStringLiteral(TESSALINE_BIN_DIR "/Help.rtf");
    if (QFileInfo::exists(built))
        return built;
    return QStringLiteral(TESSALINE_TEST_DATA "/../../help/Help.rtf");
}

} // namespace

TEST_F(HelpFrm, ShowsRichText)
{
    WriteHelp(R"({\rtf1\ansi\ansicpg936{\fonttbl{\f0\fnil\fcharset134 SimSun;}}\f0 )"
              R"({\b \'c1\'ac\'cf\'df}\par plain})");
    TFormHelp form(nullptr, Prompts, Folder.path());
    EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("连线\nplain"));
    EXPECT_EQ(FormatOf(form.RichEdit1->document(), QStringLiteral("连线")).fontWeight(),
              QFont::Bold);
    EXPECT_NE(FormatOf(form.RichEdit1->document(), QStringLiteral("plain")).fontWeight(),
              QFont::Bold);
    EXPECT_TRUE(Prompts.Errors.isEmpty());
}

TEST_F(HelpFrm, ShowsPlainTextInTheViewFont)
{
    WriteHelp("\xb0\xef\xd6\xfa\r\n{\\b not rtf}"); // GBK, as a Chinese editor saves it
    TFormHelp form(nullptr, Prompts, Folder.path());
    EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("帮助\n{\\b not rtf}"));
    EXPECT_NE(FormatOf(form.RichEdit1->document(), QStringLiteral("not")).fontWeight(),
              QFont::Bold);
    const QFont font = form.RichEdit1->document()->defaultFont();
    EXPECT_EQ(font.family(), QStringLiteral("宋体"));
    EXPECT_EQ(font.pixelSize(), 12);

    WriteHelp("plain UTF-8 \xe2\x80\x94 text");
    form.FormCreate();
    EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("plain UTF-8 \u2014 text"));
}

TEST_F(HelpFrm, NoFileGivesAnEmptyView)
{
    TFormHelp form(nullptr, Prompts, Folder.path());
    EXPECT_TRUE(form.RichEdit1->toPlainText().isEmpty());
    EXPECT_TRUE(Prompts.Errors.isEmpty());
}

TEST_F(HelpFrm, ReadsTheFileAfreshAtEachCreation)
{
    WriteHelp(R"({\rtf1 first})");
    TFormHelp first(nullptr, Prompts, Folder.path());
    EXPECT_EQ(first.RichEdit1->toPlainText(), QStringLiteral("first"));

    WriteHelp(R"({\rtf1 second})");
    EXPECT_EQ(first.RichEdit1->toPlainText(), QStringLiteral("first"));
    TFormHelp second(nullptr, Prompts, Folder.path());
    EXPECT_EQ(second.RichEdit1->toPlainText(), QStringLiteral("second"));

    ASSERT_TRUE(QFile::remove(HelpPath()));
    TFormHelp third(nullptr, Prompts, Folder.path());
    EXPECT_TRUE(third.RichEdit1->toPlainText().isEmpty());
}

TEST_F(HelpFrm, ReadErrorIsReportedAndTheWindowStillOpens)
{
    // Something named Help.rtf that cannot be read as a file.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("Help.rtf")));
    TFormHelp form(nullptr, Prompts, Folder.path());
    ASSERT_EQ(Prompts.Errors.size(), 1);
    EXPECT_TRUE(Prompts.Errors.front().contains(QStringLiteral("Help.rtf")));
    EXPECT_TRUE(form.RichEdit1->toPlainText().isEmpty());
}

TEST_F(HelpFrm, AHelpFileThatIsNotARegularFileIsReportedNotWaitedOn)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(HelpPath()).constData(), 0600), 0);
    TFormHelp form(nullptr, Prompts, Folder.path());
    ASSERT_EQ(Prompts.Errors.size(), 1);
    EXPECT_TRUE(Prompts.Errors.front().contains(QStringLiteral("不是普通文件")))
        << Prompts.Errors.front().toStdString();
    EXPECT_TRUE(form.RichEdit1->toPlainText().isEmpty());
}

// A paragraph of a megabyte opens at once (laid out whole, Qt's wrapping of one long word takes
// time in the square of its length): it is cut into paragraphs of at most kMaxParagraph
// characters, after a blank or a Chinese character where there is one, and nothing is lost.
TEST_F(HelpFrm, AParagraphOfMegabytesOpensWhole)
{
    QString word, words, chinese;
    for (int i = 0; i < 1000 * 1000; ++i) {
        word += QChar('a' + i % 26);
        words += i % 9 == 8 ? QChar(' ') : QChar('a' + i % 26);
    }
    for (int i = 0; i < 300 * 1000; ++i)
        chinese += QChar(0x4E00 + i % 500);
    const struct {
        const char* Name;
        QByteArray File;
        QString Text;
        bool CutAtBreaks;
    } cases[] = {
        {"one word, plain", word.toLatin1(), word, false},
        {"one word, RTF", "{\\rtf1\\ansi " + word.toLatin1() + "}", word, false},
        {"words, RTF", "{\\rtf1\\ansi " + words.toLatin1() + "}", words, true},
        {"Chinese, plain", chinese.toUtf8(), chinese, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteHelp(c.File);
        TFormHelp form(nullptr, Prompts, Folder.path());
        form.show();
        QApplication::processEvents();
        QString joined;
        for (QTextBlock block = form.RichEdit1->document()->begin(); block.isValid();
             block = block.next()) {
            const QString text = block.text();
            EXPECT_LE(text.size(), kMaxParagraph);
            if (c.CutAtBreaks && block.next().isValid()) {
                const QChar last = text.back();
                EXPECT_TRUE(last == QChar(' ') || last.unicode() >= 0x4E00)
                    << "cut after " << last.unicode();
            }
            joined += text;
        }
        EXPECT_EQ(joined, c.Text);
        EXPECT_TRUE(Prompts.Errors.isEmpty());
    }
}

TEST_F(HelpFrm, WindowLook)
{
    QString words;
    for (int i = 0; i < 400; ++i)
        words += QStringLiteral("wiring ");
    WriteHelp("{\\rtf1 " + words.toLatin1() + "}");

    QWidget owner;
    owner.setGeometry(200, 150, 640, 480);
    owner.show();
    TFormHelp form(&owner, Prompts, Folder.path());
    form.show();
    QApplication::processEvents();

    EXPECT_EQ(form.windowTitle(), QStringLiteral("帮 助"));
    EXPECT_EQ(form.size(), QSize(301, 378));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.findChild<QTextBrowser*>(QStringLiteral("RichEdit1")), form.RichEdit1);
    EXPECT_EQ(form.RichEdit1->geometry(), form.rect());
    EXPECT_LE((form.geometry().center() - owner.geometry().center()).manhattanLength(), 40);

    // Long lines wrap: no horizontal scrolling, vertical scrolling for the rest.
    EXPECT_EQ(form.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.RichEdit1->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(form.RichEdit1->verticalScrollBar()->maximum(), 0);
}

TEST_F(HelpFrm, TypingChangesNothingButTextCanBeCopied)
{
    WriteHelp(R"({\rtf1 keep me})");
    TFormHelp form(nullptr, Prompts, Folder.path());
    form.show();
    form.RichEdit1->setFocus();
    for (const auto& [key, text] :
         {std::pair{Qt::Key_X, QStringLiteral("x")}, std::pair{Qt::Key_Backspace, QString()},
          std::pair{Qt::Key_Delete, QString()}, std::pair{Qt::Key_Return, QStringLiteral("\r")}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.RichEdit1, &press);
    }
    EXPECT_EQ(form.RichEdit1->toPlainText(), QStringLiteral("keep me"));
    EXPECT_TRUE(form.RichEdit1->isReadOnly());

    form.RichEdit1->selectAll();
    form.RichEdit1->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep me"));
}

TEST(HelpGuide, TheRealGuideReadsAsChineseRichText)
{
    const QByteArray data = ReadWholeFile(RealGuidePath());
    ASSERT_FALSE(data.isEmpty()) << RealGuidePath().toStdString();
    for (const char c : data)
        ASSERT_LT(uchar(c), 0x80) << "the guide is kept ASCII";

    QTextDocument document;
    ASSERT_TRUE(ReadRtf(data, document));
    const QString text = document.toPlainText();
    for (const QString& word : {QStringLiteral("连线"),
                                QStringLiteral("新建设计"),
                                QStringLiteral("装入背景"),
                                QStringLiteral("退  出"),
                                QStringLiteral("设    置"),
                                QStringLiteral("P16"),
                                QStringLiteral(".wzd"),
                                QStringLiteral("NetAccessText"),
                                QStringLiteral("virtual-controller"),
                                QStringLiteral("在屏上检查连线"),
                                QStringLiteral("追点"),
                                QStringLiteral("指格亮灯"),
                                QStringLiteral("本组全亮"),
                                QStringLiteral("大字点序"),
                                QStringLiteral("重新编号与快速编号"),
                                QStringLiteral("在此点前插入"),
                                QStringLiteral("Ctrl+Shift+D"),
                                QStringLiteral("填充所选矩形"),
                                QStringLiteral("键盘布线（F2）"),
                                QStringLiteral("十二、撤销与连线检查"),
                                QStringLiteral("十四、形状：平移、镜像、旋转、盖印与填充"),
                                QStringLiteral("盖印模块"),
                                QStringLiteral("撤销（Ctrl+Z）"),
                                QStringLiteral("Ctrl+Shift+Z"),
                                QStringLiteral("连线检查（F6）"),
                                QStringLiteral("缺少点序"),
                                QStringLiteral("999+"),
                                QStringLiteral("清除所选单元（Delete）"),
                                QStringLiteral("清空本组"),
                                QStringLiteral("openbox等窗口管理器默认把Alt加鼠标左键留给自己")})
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
    EXPECT_FALSE(text.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_FALSE(text.contains(QLatin1Char('{')));
    EXPECT_FALSE(text.contains(QLatin1String("\\par")));
    EXPECT_FALSE(text.contains(QLatin1String("SimSun")));
    // The title is a larger bold heading.
    const QTextCharFormat title = FormatOf(&document, QStringLiteral("使用说明"));
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_GT(title.fontPointSize(), 9.0);
}

TEST(HelpGuide, OpensFromTheProgramFolder)
{
    // The test programs lie beside the built Help.rtf, so the default folder finds it.
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Help.rtf")))
        GTEST_SKIP() << "no Help.rtf beside the test program";
    // Whatever the current folder is.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    TScriptedPrompts prompts;
    TFormHelp form(nullptr, prompts);
    QDir::setCurrent(previous);
    EXPECT_TRUE(form.RichEdit1->toPlainText().contains(QStringLiteral("连线")));
    EXPECT_TRUE(prompts.Errors.isEmpty());
}

namespace {

// The chapter number of a heading such as "九、在屏上检查连线" (1 to 99), or 0.
int ChapterNumber(const QString& numeral)
{
    static const QString kDigits = QStringLiteral("一二三四五六七八九");
    auto digit = [&](QChar c) { return int(kDigits.indexOf(c)) + 1; };
    const QChar ten = QChar(0x5341); // 十
    if (numeral.isEmpty() || numeral.size() > 3)
        return 0;
    if (numeral.size() == 1)
        return numeral[0] == ten ? 10 : digit(numeral[0]);
    const int tens = numeral[0] == ten ? 1 : (numeral[1] == ten ? digit(numeral[0]) : 0);
    if (tens == 0)
        return 0;
    const QString rest = numeral.mid(numeral[0] == ten ? 1 : 2);
    if (rest.isEmpty())
        return tens * 10;
    return rest.size() == 1 && digit(rest[0]) > 0 ? tens * 10 + digit(rest[0]) : 0;
}

struct TGuideOutline {
    QStringList Paragraphs;
    QList<int> Numbers;   // the chapter numbers in the order of their headings
    QStringList Headings; // "九、在屏上检查连线"
    QStringList References;
};

TGuideOutline OutlineOf(const QByteArray& rtf)
{
    TGuideOutline outline;
    QTextDocument document;
    if (!ReadRtf(rtf, document))
        return outline;
    static const QRegularExpression heading(QStringLiteral("^([一二三四五六七八九十]+)、(\\S.*)$"));
    static const QRegularExpression reference(QStringLiteral("“([一二三四五六七八九十]+、[^”]+)”"));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text().trimmed();
        if (text.isEmpty())
            continue;
        outline.Paragraphs.append(text);
        const QRegularExpressionMatch match = heading.match(text);
        if (match.hasMatch()) {
            outline.Numbers.append(ChapterNumber(match.captured(1)));
            outline.Headings.append(text);
        }
        for (auto it = reference.globalMatch(text); it.hasNext();)
            outline.References.append(it.next().captured(1));
    }
    return outline;
}

} // namespace

TEST(HelpGuide, ChapterNumbersReadAsWritten)
{
    const std::pair<const char*, int> cases[] = {{"一", 1},    {"九", 9},    {"十", 10},
                                                 {"十四", 14}, {"二十", 20}, {"二十三", 23},
                                                 {"十十", 0},  {"四五", 0},  {"", 0}};
    for (const auto& [numeral, number] : cases)
        EXPECT_EQ(ChapterNumber(QString::fromUtf8(numeral)), number) << numeral;
}

// Every numbered chapter is there once and in order, every "see chapter" names one of them, and
// no paragraph breaks off or stands twice.
TEST(HelpGuide, TheRealGuidesOutlineIsWhole)
{
    const TGuideOutline outline = OutlineOf(ReadWholeFile(RealGuidePath()));
    ASSERT_FALSE(outline.Headings.isEmpty());
    for (int i = 0; i < outline.Numbers.size(); ++i)
        EXPECT_EQ(outline.Numbers[i], i + 1) << outline.Headings[i].toStdString();
    EXPECT_FALSE(outline.References.isEmpty());
    for (const QString& target : outline.References)
        EXPECT_EQ(outline.Headings.count(target), 1) << target.toStdString();
    QSet<QString> seen;
    for (const QString& paragraph : outline.Paragraphs) {
        EXPECT_FALSE(seen.contains(paragraph)) << "twice: " << paragraph.toStdString();
        seen.insert(paragraph);
        // A paragraph of sentences ends as a sentence does; headings and menu names are short.
        if (paragraph.size() > 24 && !outline.Headings.contains(paragraph)) {
            static const QString kEnds = QStringLiteral("。：）”");
            EXPECT_TRUE(kEnds.contains(paragraph.back()))
                << "breaks off: " << paragraph.right(30).toStdString();
        }
    }
}

// The same checks find what a damaged guide lacks.
TEST(HelpGuide, TheOutlineCheckFindsADamagedGuide)
{
    auto rtf = [](const char* body) {
        return QByteArray(R"({\rtf1\ansi\ansicpg65001 )") + body + "}";
    };
    const TGuideOutline whole = OutlineOf(rtf("\\u19968?\\u12289?A\\par \\u20108?\\u12289?B\\par "
                                              "\\u8220?\\u20108?\\u12289?B\\u8221?\\par"));
    EXPECT_EQ(whole.Numbers, (QList<int>{1, 2}));
    EXPECT_EQ(whole.Headings, (QStringList{QStringLiteral("一、A"), QStringLiteral("二、B")}));
    EXPECT_EQ(whole.References, QStringList{QStringLiteral("二、B")});

    // Chapter 二 gone: the numbers skip and the reference finds nothing.
    const TGuideOutline damaged = OutlineOf(rtf("\\u19968?\\u12289?A\\par \\u19977?\\u12289?C\\par "
                                                "\\u8220?\\u20108?\\u12289?B\\u8221?\\par"));
    EXPECT_EQ(damaged.Numbers, (QList<int>{1, 3}));
    EXPECT_EQ(damaged.Headings.count(damaged.References.value(0)), 0);
}

// The guide and the README name the group colours as the window, the card and the diagram show
// them: from the one table.
TEST(HelpGuide, TheGuideAndTheReadmeNameTheGroupColoursOfTheTable)
{
    QStringList names;
    for (int g = 0; g < kGroupCount; ++g)
        names << GroupColourName(g);
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(ReadWholeFile(RealGuidePath()), document));
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("各组的颜色依次为：") +
                                                names.join(QStringLiteral("、")) +
                                                QStringLiteral("。")));
    const QString readme =
        QString::fromUtf8(ReadWholeFile(QStringLiteral(TESSALINE_TEST_DATA "/../../README.md")));
    ASSERT_FALSE(readme.isEmpty());
    EXPECT_TRUE(readme.contains(QStringLiteral("组号 3（%1） 点序 17").arg(names[2])));
}
