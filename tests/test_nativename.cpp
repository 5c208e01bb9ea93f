// File names as the system's bytes: names Qt cannot carry, and the file dialog's note on them.
#include "app/UnnamedFilesNote.h"
#include "files/NativeName.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "设计.wzd" in GBK.
const QByteArray kGbkName = "\xC9\xE8\xBC\xC6.wzd";

// Passes the bytes straight to open(), so a name that is not valid UTF-8 can be created without
// going through QString. False when either the open or the close fails.
bool CreateNative(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

TEST(NativeName, NamesQtCannotCarryAreShownByteForByte)
{
    const struct {
        QByteArray Name;
        bool QtNames;
        QString Shown;
    } cases[] = {
        {"plain.wzd", true, QStringLiteral("plain.wzd")},
        {"设计.wzd", true, QStringLiteral("设计.wzd")},
        {kGbkName, false, QStringLiteral("\\xc9\\xe8\\xbc\\xc6.wzd")},
        {"a\xE8\xAE.wzd", false, QStringLiteral("a\\xe8\\xae.wzd")}, // a cut UTF-8 sequence
        {"设\xFF计", false, QStringLiteral("设\\xff计")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown.toStdString());
        // Only the bytes that do not decode are escaped: in the last case both characters around
        // \xFF stay readable, while one such byte is enough to make QtCanName false.
        EXPECT_EQ(QtCanName(c.Name), c.QtNames);
        EXPECT_EQ(NativeNameText(c.Name), c.Shown);
    }
}

TEST(NativeName, WriteUnderANameQtCannotCarryGivesExactlyThatName)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    // Builds a callback that returns an empty string for success and a message for failure. It
    // captures content by value because the callback outlives the parameter.
    const auto write = [](const QByteArray& content) {
        return [content](const QString& fileName) {
            return WriteWholeFile(fileName, content) ? QString() : QStringLiteral("failed");
        };
    };
    ASSERT_EQ(WriteNativeFile(folder + kGbkName, QStringLiteral(".wzd"), write("one")), QString());
    // The second write meets an existing file, so reading "two" below shows that the content was
    // replaced.
    ASSERT_EQ(WriteNativeFile(folder + kGbkName, QStringLiteral(".wzd"), write("two")), QString());
    QFile file;
    // QFile cannot be given this name, so the file is opened by descriptor. AutoCloseHandle hands
    // the descriptor to QFile, which closes it.
    const int fd = ::open((folder + kGbkName).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(file.readAll(), QByteArray("two"));
    EXPECT_EQ(UnnamedEntries(dir.path()), QStringList{NativeNameText(kGbkName)});
    // The two paths differ as strings but lead to one file; "other" was never created, so it
    // matches nothing.
    EXPECT_TRUE(SameExistingFile(folder + kGbkName, folder + "./" + kGbkName));
    EXPECT_FALSE(SameExistingFile(folder + kGbkName, folder + "other"));

    // A failed write leaves nothing behind and names the file as given.
    const QString error = WriteNativeFile(folder + "\xB2\xE2", QString(), [](const QString&) {
        return QStringLiteral("Cannot write");
    });
    EXPECT_FALSE(error.isEmpty());
    // Hidden entries count too, so a leftover with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0)
        << "only the file Qt cannot list";
    EXPECT_EQ(UnnamedEntries(dir.path()), QStringList{NativeNameText(kGbkName)});
    // A folder under the name is refused before anything is written.
    ASSERT_EQ(::mkdir((folder + "\xCE\xC4").constData(), 0755), 0);
    bool called = false;
    // The callback reports success, so the error expected here can only come from WriteNativeFile
    // itself.
    EXPECT_FALSE(WriteNativeFile(folder + "\xCE\xC4", QString(), [&](const QString&) {
                     called = true;
                     return QString();
                 }).isEmpty());
    EXPECT_FALSE(called);
    // QTemporaryDir cannot remove what Qt cannot name.
    ::unlink((folder + kGbkName).constData());
    ::rmdir((folder + "\xCE\xC4").constData());
}

TEST(NativeName, TheFileDialogSaysWhichFilesItCannotList)
{
    QTemporaryDir withGbk, plain;
    ASSERT_TRUE(CreateNative(QFile::encodeName(withGbk.path()) + '/' + kGbkName));
    // A name Qt can carry, so the count of 1 in the note must leave it out.
    ASSERT_TRUE(WriteWholeFile(withGbk.filePath(QStringLiteral("ok.wzd")), "x"));

    QFileDialog dialog(nullptr, QString(), withGbk.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QLabel* note = AddUnnamedFilesNote(dialog);
    ASSERT_EQ(note, dialog.findChild<QLabel*>(QStringLiteral("LabelUnnamedFiles")));
    // The dialog is never shown, so isVisible() would be false either way; isHidden() tells
    // whether the note itself was hidden.
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QStringLiteral("1 个文件的名称不是UTF-8编码")))
        << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("\\xc9\\xe8\\xbc\\xc6.wzd")));

    // Going to a folder without such names hides it; coming back shows it again.
    dialog.setDirectory(plain.path());
    // No event loop runs in between, so the note must already be updated when setDirectory
    // returns.
    EXPECT_TRUE(note->isHidden());
    dialog.setDirectory(withGbk.path());
    EXPECT_FALSE(note->isHidden());
    ::unlink((QFile::encodeName(withGbk.path()) + '/' + kGbkName).constData());
}

} // namespace
