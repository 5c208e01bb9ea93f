// The manual pages kept in step with the programs' own --help: every option, command and camera
// option that a program's help names is in its manual page, and the page names no option that the
// help has lost.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString SourceDir()
{
    return QDir(QStringLiteral(TESSALINE_TEST_DATA "/../..")).absolutePath();
}

QString HelpOf(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000))
        return QString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page's text with the font changes taken out and its escaped hyphens as hyphens.
QString PageText(const QString& page)
{
    QFile file(SourceDir() + QStringLiteral("/install/man/") + page + QStringLiteral(".1"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QStringLiteral("\\&"));
    return text;
}

QSet<QString> Options(const QString& text)
{
    QSet<QString> found;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[A-Za-z][A-Za-z0-9-]*)"));
    for (auto match = option.globalMatch(text); match.hasNext();)
        found.insert(match.next().captured(1));
    return found;
}

// Words of the help's own lists: the commands of a tool that takes one ("  info FILE ..."), the
// camera's options ("      resolution=WxH ...").
QSet<QString> ListedWords(const QString& text, const QString& pattern)
{
    QSet<QString> found;
    const QRegularExpression listed(pattern, QRegularExpression::MultilineOption);
    for (auto match = listed.globalMatch(text); match.hasNext();)
        found.insert(match.next().captured(1));
    return found;
}

bool Names(const QString& page, const QString& word)
{
    return page.contains(QRegularExpression(QStringLiteral("(?<![\\w-])") +
                                            QRegularExpression::escape(word) +
                                            QStringLiteral("(?![\\w-])")));
}

} // namespace

TEST(ManualPages, NameEveryOptionAndCommandOfTheProgramsHelp)
{
    const QString bin = QStringLiteral(TESSALINE_BIN_DIR);
    const struct {
        QString Page;
        QString Program;
        QStringList Args;
        QString Listed; // a pattern whose first group is a word the page must name
    } cases[] = {
        {"tessaline", bin + "/tessaline", {"--help"}, QString()},
        {"wzdtool", bin + "/wzdtool", {"--help"}, "^  ([a-z][a-z-]+) (?=[A-Z\\[]|\\s{2})"},
        {"virtual-controller", bin + "/virtual-controller", {"--help"}, "^\\s{6}([a-z][a-z-]*)="},
        {"tessaline-demo", "sh", {SourceDir() + "/install/tessaline-demo", "--help"}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page.toStdString());
        const QString help = HelpOf(c.Program, c.Args);
        const QString page = PageText(c.Page);
        ASSERT_FALSE(help.isEmpty());
        ASSERT_FALSE(page.isEmpty());
        ASSERT_TRUE(page.startsWith(QStringLiteral(".TH ") + c.Page.toUpper() + ' '));

        QSet<QString> words = Options(help);
        if (!c.Listed.isEmpty()) {
            const QSet<QString> listed = ListedWords(help, c.Listed);
            EXPECT_GE(listed.size(), 3) << "the help's list was not found";
            words.unite(listed);
        }
        for (const QString& word : words)
            EXPECT_TRUE(Names(page, word)) << word.toStdString() << " is not in the manual page";
        // Every program takes --help, whether its help lists it or not.
        const QSet<QString> helpOptions = Options(help);
        for (const QString& option : Options(page)) {
            if (option.startsWith(QStringLiteral("--")) && option != QStringLiteral("--help")) {
                EXPECT_TRUE(helpOptions.contains(option))
                    << option.toStdString() << " is in the manual page but not in --help";
            }
        }
    }
}
