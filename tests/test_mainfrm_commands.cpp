// The main window's command flows end to end: the save prompt, New, Load, Save and Save As, the
// start and close sequences with their settings and controller link, the setup command and the
// help command. Settings live in a private folder per test; design files in a temporary folder.
#include "app/ImageView.h"
#include "app/MainFrm.h"
#include "app/SpinEdit.h"
#include "app/GroupLegend.h"
#include "app/VersionsFrm.h"
#include "app/ViewTools.h"
#include "app/WiringTools.h"
#include "files/DesignFile.h"
#include "files/DesignVersions.h"
#include "app/HelpFrm.h"
#include "link/LinkState.h"
#include "app/SetupFrm.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// The caption of a window whose design has no name. It appears only once the window is shown:
// FirstStartWithoutSettings finds the shorter text without the version right after creation.
const QString kTitle = QStringLiteral("异形屏连线设置 V2.10");
// The spaces at both ends belong to the text, because the recorded prompt is compared as a whole
// string.
const QString kPromptText = QStringLiteral("    设计有修改, 要保存吗?    ");
const QString kPromptCaption = QStringLiteral("连线设置");
const QString kSaveTitle = QStringLiteral("保存设计文件");
const QString kOpenTitle = QStringLiteral("打开设计文件");

// The brackets hold the full path as the document stores it, not just the file's base name.
QString TitleWith(const QString& fileName)
{
    return kTitle + QStringLiteral(" [") + fileName + QLatin1Char(']');
}

// A design file of width x height: group 1 holds point 1 at cell 0, group 3 point 7 at cell 3
// over background level 90.
void WriteFixture(const QString& path, int width, int height, int step = 4)
{
    // Groups and cells are indexed from zero here, while the names count from one: index 0 is
    // group 1 and index 2 is group 3. A cell holds its point number, and 0 means empty.
    TDesignHeader header{};
    header.Width = width;
    header.Height = height;
    header.Space = 2;
    header.P08P16 = 1;
    // The default of 4 differs from the 8 at which a window without settings draws, so a load that
    // took the file's magnification would show in the size of Demo.
    header.Step = step;
    header.WndWidth = 429;
    header.WndHeight = 475;
    // A mark in the reserved bytes, so that a test can tell whether they survive a load.
    header.Reserved[0] = 0x77;
    auto groups = NewGroups();
    (*groups)[0].Cells[0] = 1;
    (*groups)[2].Cells[3] = 7;
    (*groups)[2].Shade[3] = 90;
    // SaveDesignFile returns an empty string on success. A failing ASSERT leaves only this helper,
    // which must therefore return void; the calling test goes on after it.
    ASSERT_EQ(SaveDesignFile(path, header, *groups), QString());
}

// The outcome of reading a file back independently of the window. Error is empty on success. After
// a failure the header and groups may hold part of the file, so callers look at Error before they
// rely on them.
struct TLoaded {
    QString Error;
    TDesignHeader Header{};
    std::unique_ptr<TDesignGroups> Groups = NewGroups();
};

TLoaded Load(const QString& path)
{
    TLoaded loaded;
    loaded.Error = LoadDesignFile(path, loaded.Header, *loaded.Groups);
    return loaded;
}

// Each test starts with no settings, in a config folder of its own, and a folder for designs.
class MainCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call log and the initialisation result are globals shared by all tests, so each test
        // must reset them; otherwise a result of -1 set by one test would stop the link of the
        // next.
        gDllCalls.clear();
        gDllInitResult = 0;
        ASSERT_TRUE(Work.isValid());
        FreshSettings();
    }
    void TearDown() override
    {
        // The window goes while the settings path still points to this test's folder. Only then is
        // the path returned to the one the environment names.
        form.reset();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QFile::decodeName(qgetenv("XDG_CONFIG_HOME")));
    }

    // Gives QSettings a new, empty folder. The earlier folders stay in Configs until the fixture
    // is destroyed, and the newest one is always at the back, which is where ConfFile looks. Call
    // it before Create, since the window reads its settings during creation.
    void FreshSettings()
    {
        Configs.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(Configs.back()->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Configs.back()->path());
    }
    QString ConfFile(const QString& section) const
    {
        // QSettings' native format on Unix puts the file at path, organisation, application name
        // and ".conf"; the section plays the part of the application name.
        return Configs.back()->path() + QStringLiteral("/Vexmoor/") + section +
               QStringLiteral(".conf");
    }
    // Starts the program anew with the scripted prompts and the recording library. The assignment
    // builds the new window before it would destroy an old one, so a test that starts again calls
    // form.reset() first and never has two windows alive.
    void Create()
    {
        form = std::make_unique<TFormMain>(&prompts, RecordingDll());
        form->TimerDisplay->stop(); // the tests tick it themselves
    }
    QString Path(const QString& name) const { return Work.filePath(name); }
    QString MissingFolderPath() const
    {
        // None of these folders exist, so a save to this name fails. The base name d.wzd is what
        // the Save As test looks for in the error message.
        return Work.filePath(QStringLiteral("no/such/folder/d.wzd"));
    }

    // An edit the tests look for: point 4 in cell 10 of group 2.
    void Edit()
    {
        ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[1].Cells[10] = 4; });
        // The flag has to be set by hand, because ChangeDesign leaves it alone:
        // TheDialogIsFilledWithTheCurrentValues changes four header fields that way and still
        // finds the design unmodified.
        form->Document()->SetModified(true);
    }
    // Group() counts from zero, so Group(1) is the group 2 that Edit wrote to.
    bool HasEdit() const { return form->Document()->Group(1).Cells[10] == 4; }
    // Names the design without touching the disk. The name and the caption are separate state,
    // hence both calls; SaveAsFailureKeepsTheNewNameAndTheOldCaption shows them drifting apart.
    void Title(const QString& fileName)
    {
        form->Document()->SetFileName(fileName);
        form->UpdateCaption();
    }

    QTemporaryDir Work;
    std::vector<std::unique_ptr<QTemporaryDir>> Configs;
    // Declared before form, so that it is destroyed after it: the window keeps a pointer to this
    // object. For the same reason tests assign a new value to it in place and never replace the
    // object.
    TScriptedPrompts prompts;
    std::unique_ptr<TFormMain> form;
};

class DesignCommands : public MainCommands {
protected:
    void SetUp() override
    {
        // The base comes first, because Create reads the settings from the folder that it
        // prepares.
        MainCommands::SetUp();
        Create();
        form->show();
    }
};

} // namespace

// ---- the save prompt ---------------------------------------------------------------------

struct TPromptCase {
    const char* Name;
    bool Modified;
    const char*
        FileName; // the design's name: "" untitled, "missing-folder" a name that cannot be written
    std::optional<TPrompts::TAnswer> Answer; // the prompt's answer; none: no prompt expected
    const char* SaveAsName; // for the Save As dialog; "" cancels; null: no dialog expected
    // What ConfirmSave must return: true lets the asking command continue, false stops it.
    bool GoesOn;
    const char* SavedTo; // the file that must hold the design afterwards; null: none written
    bool ModifiedAfter;
    // Stands for two things at once: the value ConfirmSave must put in its out parameter, and
    // whether exactly one error message appears.
    bool Error;
};

// Runs the rows through one window, building the name, the edit, the flag and the script anew for
// each. Only a write that fails counts as an error: cancelling Save As stops the command too, but
// leaves the out parameter false and shows no message.
TEST_F(DesignCommands, ConfirmSaveAnswers)
{
    const TPromptCase cases[] = {
        {"unmodified asks nothing", false, "t.wzd", std::nullopt, nullptr, true, nullptr, false,
         false},
        {"unmodified untitled asks nothing", false, "", std::nullopt, nullptr, true, nullptr, false,
         false},
        {"Yes writes a titled design over its file", true, "t.wzd", TPrompts::Yes, nullptr, true,
         "t.wzd", false, false},
        {"Yes on an untitled design saves as", true, "", TPrompts::Yes, "named", true, "named.wzd",
         false, false},
        {"Yes then Save As cancelled stops", true, "", TPrompts::Yes, "", false, nullptr, true,
         false},
        {"No goes on and keeps the design", true, "t.wzd", TPrompts::No, nullptr, true, nullptr,
         true, false},
        {"Cancel stops", true, "t.wzd", TPrompts::Cancel, nullptr, false, nullptr, true, false},
        {"Yes with a failed write stops", true, "missing-folder", TPrompts::Yes, nullptr, false,
         nullptr, true, true},
    };
    for (const TPromptCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        // Assigning a fresh object empties the scripted answers as well as the recorded questions,
        // dialogs and errors, so the counts below belong to this row alone.
        prompts = TScriptedPrompts();
        ChangeDesign(*form, [](TDesignHeader&, TDesignGroups& g) { ClearDesign(g); });
        const QString name = QString::fromLatin1(c.FileName);
        Title(name.isEmpty()                            ? QString()
              : name == QLatin1String("missing-folder") ? dir.filePath("x/y/t.wzd")
                                                        : dir.filePath(name));
        Edit();
        // Must follow Edit, which always sets the flag; the unmodified rows need it cleared again
        // while the edit stays in the cells.
        form->Document()->SetModified(c.Modified);
        if (c.Answer)
            prompts.Answers = {*c.Answer};
        // An empty string in FileNames plays a cancelled dialog. A name goes in without extension:
        // "named" must come back as the file named.wzd.
        if (c.SaveAsName)
            prompts.FileNames = {c.SaveAsName[0] ? dir.filePath(c.SaveAsName) : QString()};

        // Starts as true so that the rows expecting false prove that ConfirmSave writes the
        // parameter on every path, including those that ask nothing.
        bool failed = true;
        EXPECT_EQ(form->ConfirmSave(&failed), c.GoesOn);
        EXPECT_EQ(failed, c.Error);
        if (c.Answer) {
            EXPECT_EQ(prompts.Asked, QStringList{kPromptText});
            EXPECT_EQ(prompts.Captions, QStringList{kPromptCaption});
        } else {
            EXPECT_TRUE(prompts.Asked.isEmpty());
        }
        EXPECT_EQ(prompts.Dialogs, c.SaveAsName ? QStringList{kSaveTitle} : QStringList());
        EXPECT_EQ(form->Document()->Modified(), c.ModifiedAfter);
        EXPECT_TRUE(HasEdit()) << "the prompt never drops the design";
        EXPECT_EQ(prompts.Errors.size(), c.Error ? 1 : 0);
        // Every row has its own folder, so this list is exactly what the row wrote. It also shows
        // that a failed save leaves no partial file at the top level.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        if (c.SavedTo) {
            EXPECT_EQ(files, QStringList{QString::fromLatin1(c.SavedTo)});
            const TLoaded saved = Load(dir.filePath(c.SavedTo));
            EXPECT_EQ(saved.Error, QString());
            EXPECT_EQ((*saved.Groups)[1].Cells[10], 4);
            EXPECT_EQ(form->Document()->FileName(), dir.filePath(c.SavedTo));
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
        }
    }
}

// ---- Load --------------------------------------------------------------------------------

TEST_F(DesignCommands, LoadOfAnUnmodifiedDesignGoesStraightToTheDialog)
{
    form->MenuLoadClick();
    EXPECT_TRUE(prompts.Asked.isEmpty());
    EXPECT_EQ(prompts.Dialogs, QStringList{kOpenTitle});
}

// Both halves use the same window, and the recorded lists keep growing. Dialogs must still be
// empty at the end, which shows that neither attempt got as far as the open dialog.
TEST_F(DesignCommands, LoadStopsAtCancelAndAtAFailedSave)
{
    Edit();
    prompts.Answers = {TPrompts::Cancel};
    form->MenuLoadClick();
    EXPECT_EQ(prompts.Asked.size(), 1);
    EXPECT_TRUE(prompts.Dialogs.isEmpty());

    Title(MissingFolderPath());
    prompts.Answers = {TPrompts::Yes};
    form->MenuLoadClick();
    EXPECT_EQ(prompts.Errors.size(), 1);
    EXPECT_TRUE(prompts.Dialogs.isEmpty()) << "the failed save ends Load before its dialog";
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(HasEdit());
}

// No at the prompt saves nothing and drops nothing yet. The design is replaced only once a file
// has been chosen and read, so cancelling the open dialog afterwards leaves the cells, the flag,
// the name and the caption as they were.
TEST_F(DesignCommands, LoadCancelledKeepsTheModifiedDesign)
{
    Title(Path("kept.wzd"));
    Edit();
    prompts.Answers = {TPrompts::No};
    prompts.FileNames = {QString()};
    form->MenuLoadClick();
    EXPECT_EQ(prompts.Asked, QStringList{kPromptText});
    EXPECT_EQ(prompts.Dialogs, QStringList{kOpenTitle});
    EXPECT_TRUE(HasEdit());
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_EQ(form->Document()->FileName(), Path("kept.wzd"));
    EXPECT_EQ(form->windowTitle(), TitleWith(Path("kept.wzd")));
    EXPECT_FALSE(QFileInfo::exists(Path("kept.wzd")));
}

// Choosing a name with no file behind it is not an error: the design in memory stays and only
// takes over the name. The next Save then creates the file without a dialog.
TEST_F(DesignCommands, LoadOfANameWithoutFileKeepsTheDesignUnderTheNewName)
{
    Edit();
    const QString name = Path("typed.wzd");
    prompts.Answers = {TPrompts::No};
    prompts.FileNames = {name};
    form->MenuLoadClick();
    EXPECT_TRUE(HasEdit());
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_EQ(form->Document()->FileName(), name);
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    EXPECT_TRUE(prompts.Errors.isEmpty());

    form->MenuSaveClick();
    // The one entry is the open dialog that Load showed; Save added none.
    EXPECT_EQ(prompts.Dialogs, QStringList{kOpenTitle}) << "Save asks for no name";
    EXPECT_FALSE(form->Document()->Modified());
    const TLoaded saved = Load(name);
    EXPECT_EQ(saved.Error, QString());
    EXPECT_EQ((*saved.Groups)[1].Cells[10], 4);
}

// Follows one successful load through everything it resets: header, cells, flag, caption, the
// selected group and point, the picture, and the indication on the controller.
TEST_F(DesignCommands, LoadReadsTheFileAndStartsAtGroupOnePointOne)
{
    const QString name = Path("real.wzd");
    WriteFixture(name, 30, 20, 4);
    // A window whose link opened.
    PutSettings(QStringLiteral("Halvora"),
                {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}, {"UDPPort", "6000"}});
    // The window is built again because it reads the link settings during creation, and the one
    // from SetUp started without them.
    form.reset();
    Create();
    form->show();
    SettleLink(*form);
    // Group index 3 and point 9 differ from the 0 and 1 that a load sets, so the reset can be
    // seen.
    form->OutOrder->setCurrentIndex(3);
    form->spWrkIndex->SetValue(9);
    Edit();
    prompts.Answers = {TPrompts::No};
    prompts.FileNames = {name};
    form->MenuLoadClick();

    EXPECT_TRUE(prompts.Errors.isEmpty());
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_FALSE(HasEdit());
    EXPECT_EQ(form->Header().Width, 30);
    EXPECT_EQ(form->Header().Height, 20);
    EXPECT_EQ(form->Header().Space, 2);
    EXPECT_EQ(form->Header().Reserved[0], 0x77);
    EXPECT_EQ(form->Document()->Group(2).Cells[3], 7);
    EXPECT_EQ(form->Document()->Group(2).Shade[3], 90);
    EXPECT_EQ(form->OutOrder->currentIndex(), 0);
    EXPECT_EQ(form->spWrkIndex->Value(), 1);
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    // Full redraw at the magnification in use, not the file's.
    EXPECT_EQ(form->FStep, 8);
    // 30 x 20 cells at 8 pixels give 240 x 160; the file's own step of 4 would give 120 x 80.
    EXPECT_EQ(form->Demo->size(), QSize(240, 160));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("30x20"));
    // The indication starts over at point 1: shown after ten quiet ticks.
    gDllCalls.clear();
    // The timer is stopped, so these ten calls are the only ticks. Point 1 of group 1 lies in cell
    // 0 of the fixture, hence the pixel at column 0, row 0 in the expected calls.
    for (int i = 0; i < 10; ++i)
        form->TimerDisplayTimer();
    SettleLink(*form);
    EXPECT_EQ(gDllCalls, (std::vector<std::string>{"ClrScr 143 0", "SetPixel 143 0 0 ffffff"}));
}

// Sorts failures into two kinds. If the header was accepted and the data then ran out, the window
// shows what was read, without a name, so that Save cannot put a partial design over the file. If
// the file was refused outright, the old design, its name and the whole view stay untouched.
TEST_F(DesignCommands, AFailedLoadKeepsTheDesignOrShowsWhatWasReadUntitled)
{
    // A valid header and then nothing: what was read is shown as an untitled, modified design.
    const QString shortFile = Path("short.wzd");
    WriteFixture(shortFile, 20, 10);
    QByteArray data = ReadWholeFile(shortFile);
    ASSERT_TRUE(WriteWholeFile(shortFile, data.left(96)));
    // A grid size beyond the limits: refused, nothing taken.
    const QString badGrid = Path("bad.wzd");
    data[4] = char(100); // Width 100 x Height 10 fits; Height 100 does not
    // Width, Height and Space are little-endian 32-bit values at offsets 4, 8 and 12. The
    // fixture's 20 and 10 fit in the lowest byte, so changing one byte is enough to make each of
    // them 100.
    data[8] = char(100);
    ASSERT_TRUE(WriteWholeFile(badGrid, data));
    // Shorter than a header.
    const QString tiny = Path("tiny.wzd");
    ASSERT_TRUE(WriteWholeFile(tiny, data.left(10)));
    // A spacing that would wrap the output columns of later groups.
    const QString wrapping = Path("wrapping.wzd");
    WriteFixture(wrapping, 20, 10);
    QByteArray negative = ReadWholeFile(wrapping);
    // Width 20 plus Space -21 is -1, so the distance from one group's columns to the next falls
    // just below zero.
    qToLittleEndian<qint32>(-21, negative.data() + 12);
    ASSERT_TRUE(WriteWholeFile(wrapping, negative));
    // Not a regular file: a folder and a FIFO (opening a FIFO must not wait for a writer).
    const QString folder = Path("folder.wzd");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = Path("fifo.wzd");
    // mkfifo returns 0 on success and needs the name in the file system's encoding, not as a
    // QString.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct TCase {
        QString Name;
        // True if the header was accepted, so that the grid and whatever cells were read replace
        // the design.
        bool PartRead;
    } const cases[] = {{shortFile, true}, {badGrid, false}, {tiny, false},
                       {wrapping, false}, {folder, false},  {fifo, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        Title(Path("previous.wzd"));
        // The size is restored for each row because the first one leaves the grid of the short
        // file, 20 x 10, in the header.
        ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Width = 40; });
        ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Height = 40; });
        form->DrawDesign(true);
        // Emptied after the draw: a full redraw writes the grid size here, so text in the panel
        // afterwards proves that one took place.
        form->SetStatusText(0, QString());
        form->OutOrder->setCurrentIndex(5);
        form->spWrkIndex->SetValue(12);
        ChangeDesign(*form, [](TDesignHeader&, TDesignGroups& g) { ClearDesign(g); });
        Edit();
        prompts = TScriptedPrompts();
        prompts.Answers = {TPrompts::No};
        prompts.FileNames = {c.Name};
        form->MenuLoadClick();

        // Fatal on purpose, since the next check indexes Errors[0].
        ASSERT_EQ(prompts.Errors.size(), 1);
        EXPECT_TRUE(prompts.Errors[0].contains(QFileInfo(c.Name).fileName()))
            << prompts.Errors[0].toStdString();
        EXPECT_TRUE(form->Document()->Modified());
        if (c.PartRead) {
            EXPECT_TRUE(form->Document()->FileName().isEmpty());
            EXPECT_EQ(form->windowTitle(), kTitle);
            EXPECT_EQ(form->Header().Width, 20);
            EXPECT_EQ(form->Header().Height, 10);
            EXPECT_FALSE(HasEdit());
            EXPECT_EQ(form->OutOrder->currentIndex(), 0);
            EXPECT_EQ(form->spWrkIndex->Value(), 1);
            EXPECT_EQ(form->StatusText(0), QStringLiteral("20x10"));
            // The grid taken from the header is drawn at the window's magnification: 20 x 8 by 10
            // x 8.
            EXPECT_EQ(form->Demo->size(), QSize(160, 80));
        } else {
            EXPECT_EQ(form->Document()->FileName(), Path("previous.wzd"));
            EXPECT_EQ(form->windowTitle(), TitleWith(Path("previous.wzd")));
            EXPECT_EQ(form->Header().Width, 40);
            EXPECT_EQ(form->Header().Height, 40);
            EXPECT_TRUE(HasEdit());
            // The selected group and point also stay, because a refused load ends before any of
            // the resets that follow a successful one.
            EXPECT_EQ(form->OutOrder->currentIndex(), 5);
            EXPECT_EQ(form->spWrkIndex->Value(), 12);
            EXPECT_TRUE(form->StatusText(0).isEmpty()) << "no redraw";
            EXPECT_EQ(form->Demo->size(), QSize(320, 320));
        }
    }
}

// What the tool refused to read is never written over: not by the next Save, not by Yes when
// the window closes.
TEST_F(MainCommands, ARefusedFileIsNeverWrittenOver)
{
    QTemporaryDir files;
    WriteFixture(files.filePath("whole.wzd"), 20, 10);
    const QByteArray whole = ReadWholeFile(files.filePath("whole.wzd"));
    QByteArray badGrid = whole;
    // Height is at offset 8 and its upper three bytes are zero, so this single byte makes the
    // value 200, whether char is signed or not.
    badGrid[8] = char(200); // 20 x 200 cells
    QByteArray wrapping = whole;
    // 20 columns and a spacing of -100 put the next group 80 columns back.
    qToLittleEndian<qint32>(-100, wrapping.data() + 12);
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Untitled; // part of it was read: the design is untitled afterwards
    } refused[] = {
        {"short.wzd", whole.left(5000), true},
        {"legacy-short.wzd", whole.left(96 + 10240 + 7), true},
        {"bad-grid.wzd", badGrid, false},
        {"tiny.wzd", whole.left(40), false},
        {"wrapping.wzd", wrapping, false},
    };
    enum TThen { Save, CloseWithYes };
    // Five files, two ways to save and two starting names make 20 runs. Each gets its own window
    // and settings, because a close stores the name that the next start would reopen.
    for (const auto& c : refused) {
        for (const TThen then : {Save, CloseWithYes}) {
            for (const bool titled : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.Name << (then == Save ? " Save" : " close")
                                                << (titled ? " titled" : " untitled"));
                const QString name = files.filePath(QString::fromLatin1(c.Name));
                // A copy, so that the table keeps its bytes, and the reference for the comparison
                // after the command, which must find exactly what was written here.
                QByteArray bytes = c.Bytes;
                if (QByteArray(c.Name).startsWith("legacy"))
                    qToLittleEndian<qint32>(100, bytes.data());
                ASSERT_TRUE(WriteWholeFile(name, bytes));
                const QString previous = files.filePath("previous.wzd");
                // An earlier run may have saved to this name; without the removal the existence
                // check below would prove nothing.
                QFile::remove(previous);

                form.reset();
                prompts = TScriptedPrompts();
                FreshSettings();
                Create();
                form->show();
                if (titled)
                    Title(previous);
                Edit();
                prompts.Answers = {TPrompts::No};
                prompts.FileNames = {name};
                form->MenuLoadClick();
                ASSERT_EQ(prompts.Errors.size(), 1);

                // A part-read file leaves the design untitled whatever it was called before, and a
                // refused one leaves the old name, if there was one. So bad-grid.wzd with a titled
                // design saves to previous.wzd without a dialog, while short.wzd always leads to
                // Save As.
                const bool asksName = c.Untitled || !titled;
                prompts.FileNames = {QString()}; // a Save As dialog, if any, is cancelled
                prompts.Answers = {TPrompts::Yes};
                if (then == Save) {
                    form->MenuSaveClick();
                } else {
                    // With a name, Yes saves and the window closes. Without one, Yes leads to the
                    // cancelled Save As, which counts as Cancel and keeps the window open.
                    EXPECT_EQ(form->close(), !asksName) << "Yes, then Save As cancelled, stays";
                }
                EXPECT_EQ(ReadWholeFile(name), bytes);
                // The first dialog is Load's own; a second one can only be Save As.
                EXPECT_EQ(prompts.Dialogs.size(), asksName ? 2 : 1)
                    << prompts.Dialogs.join(',').toStdString();
                EXPECT_EQ(QFileInfo::exists(previous), !asksName);
                if (!asksName) {
                    EXPECT_EQ((*Load(previous).Groups)[1].Cells[10], 4);
                }
            }
        }
    }
}

// ---- Save and Save As --------------------------------------------------------------------

TEST_F(DesignCommands, SaveOfAnUntitledDesignIsSaveAs)
{
    Edit();
    // Typed without an extension; Save As adds .wzd.
    prompts.FileNames = {Path("plain")};
    form->MenuSaveClick();
    EXPECT_EQ(prompts.Dialogs, QStringList{kSaveTitle});
    const QString name = Path("plain.wzd");
    EXPECT_EQ(form->Document()->FileName(), name);
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_EQ(QFileInfo(name).size(), kCurrentFileSize);

    // Titled now: Save writes without a dialog and leaves the caption.
    Edit();
    // A second cell, so that reading it back proves that the second Save wrote, and not just the
    // first.
    ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[1].Cells[11] = 5; });
    // Save of a titled design must not touch the caption. A text the program would never set makes
    // any update visible.
    form->setWindowTitle(QStringLiteral("marker"));
    form->MenuSaveClick();
    EXPECT_EQ(prompts.Dialogs.size(), 1);
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("marker"));
    EXPECT_EQ((*Load(name).Groups)[1].Cells[11], 5);
}

// The extension check ignores case: other.WZD is accepted as it is and does not become
// other.WZD.wzd. Asking before replacing a file is not the command's job, so no prompt is
// recorded.
TEST_F(DesignCommands, SaveAsKeepsATypedExtensionAndReplacesWithoutAQuestion)
{
    const QString name = Path("other.WZD");
    // Three bytes of old content, so that the size check afterwards shows that the file was
    // replaced.
    ASSERT_TRUE(WriteWholeFile(name, "old"));
    Title(Path("first.wzd"));
    Edit();
    prompts.FileNames = {name};
    form->MenuSaveAsClick();
    EXPECT_TRUE(prompts.Asked.isEmpty());
    EXPECT_EQ(form->Document()->FileName(), name);
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    EXPECT_EQ(QFileInfo(name).size(), kCurrentFileSize);
    EXPECT_FALSE(QFileInfo::exists(Path("first.wzd")));
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".wzd")));
}

TEST_F(DesignCommands, SaveAsCancelledChangesNothing)
{
    Title(Path("first.wzd"));
    Edit();
    prompts.FileNames = {QString()};
    form->MenuSaveAsClick();
    EXPECT_EQ(prompts.Dialogs, QStringList{kSaveTitle});
    EXPECT_EQ(form->Document()->FileName(), Path("first.wzd"));
    EXPECT_EQ(form->windowTitle(), TitleWith(Path("first.wzd")));
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(QDir(Work.path()).entryList(QDir::Files).isEmpty());
}

// Save As takes the new name before it writes and refreshes the caption only after a successful
// write. A failure in between therefore leaves the name and the caption different, and the design
// still modified.
TEST_F(DesignCommands, SaveAsFailureKeepsTheNewNameAndTheOldCaption)
{
    Title(Path("first.wzd"));
    Edit();
    prompts.FileNames = {MissingFolderPath()};
    form->MenuSaveAsClick();
    ASSERT_EQ(prompts.Errors.size(), 1);
    EXPECT_TRUE(prompts.Errors[0].contains(QStringLiteral("d.wzd")));
    EXPECT_EQ(form->Document()->FileName(), MissingFolderPath());
    EXPECT_EQ(form->windowTitle(), TitleWith(Path("first.wzd")));
    EXPECT_TRUE(form->Document()->Modified());
}

// ---- New ---------------------------------------------------------------------------------

TEST_F(DesignCommands, NewWritesATitledDesignWithoutAQuestionAndResets)
{
    const QString name = Path("titled.wzd");
    Title(name);
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Width = 20; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Height = 30; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Space = 9; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.P08P16 = 1; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Step = 6; });
    // New resets only the grid size, spacing and hardware fields of the header. Step and the
    // reserved bytes are set to odd values here to show that they carry over.
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Reserved[3] = 0x42; });
    // The window's magnification is separate from the header's Step. With 4 here and 6 there, the
    // checks can tell which one New draws with: 40 cells at 4 pixels are 160.
    form->FStep = 4;
    form->OutOrder->setCurrentIndex(6);
    form->spWrkIndex->SetValue(33);
    Edit();
    form->MenuNewClick();

    EXPECT_TRUE(prompts.Asked.isEmpty());
    EXPECT_TRUE(prompts.Dialogs.isEmpty());
    // The file must hold the values from before the reset, 20 wide with spacing 9, which proves
    // that New saves first and resets afterwards.
    const TLoaded saved = Load(name);
    ASSERT_EQ(saved.Error, QString());
    EXPECT_EQ(saved.Header.Width, 20);
    EXPECT_EQ(saved.Header.Space, 9);
    EXPECT_EQ((*saved.Groups)[1].Cells[10], 4);

    EXPECT_EQ(form->Header().Width, 40);
    EXPECT_EQ(form->Header().Height, 40);
    EXPECT_EQ(form->Header().Space, 0);
    EXPECT_EQ(form->Header().P08P16, 0);
    EXPECT_EQ(form->Header().Step, 6);
    EXPECT_EQ(form->Header().Reserved[3], 0x42);
    EXPECT_FALSE(HasEdit());
    EXPECT_TRUE(form->Document()->FileName().isEmpty());
    EXPECT_EQ(form->windowTitle(), kTitle);
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_EQ(form->FStep, 4);
    EXPECT_EQ(form->OutOrder->currentIndex(), 6);
    EXPECT_EQ(form->spWrkIndex->Value(), 33);
    EXPECT_EQ(form->Demo->size(), QSize(160, 160));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("40x40"));
}

// Follows the file through two replacements. The first Save replaces the fixture, with points in
// groups 1 and 3; New's silent save replaces the version with one more point in group 2. Those two
// are listed, newest first. The current content, with two points in group 2, is on disk and
// therefore not in the list.
TEST_F(DesignCommands, EveryReplacedFileComesBackFromEarlierVersions)
{
    const QString name = Path("screen.wzd");
    WriteFixture(name, 8, 6);
    ASSERT_TRUE(form->LoadDesign(name));
    Edit();
    form->MenuSaveClick(); // replaces the fixture
    ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[1].Cells[11] = 5; });
    form->Document()->SetModified(true);
    form->MenuNewClick(); // replaces the edited design, without a question
    ASSERT_TRUE(prompts.Asked.isEmpty());
    const QByteArray last = ReadWholeFile(name);

    // Listed newest first with the points of each group; the older one is chosen.
    QString file;
    QStringList listed;
    // Takes the dialog's place: finds its widgets by object name, records what they show and picks
    // a row. If a widget is missing it rejects the dialog instead of using a null pointer, and the
    // checks below then fail on the empty lists.
    prompts.OnDialog = [&](QDialog& dialog) {
        auto* files = dialog.findChild<QComboBox*>(QStringLiteral("cbFile"));
        auto* versions = dialog.findChild<QTreeWidget*>(QStringLiteral("lvVersions"));
        if (!files || !versions)
            return int(QDialog::Rejected);
        file = files->currentData().toString();
        for (int i = 0; i < versions->topLevelItemCount(); ++i)
            listed << versions->topLevelItem(i)->text(2);
        // Row 1 is the older version, the fixture as first written, which is why the edit in group
        // 2 is gone afterwards.
        versions->setCurrentItem(versions->topLevelItem(1));
        return int(QDialog::Accepted);
    };
    form->MenuVersionsClick();
    EXPECT_EQ(file, QFileInfo(name).canonicalFilePath());
    EXPECT_EQ(listed, (QStringList{QStringLiteral("第1组 1点, 第2组 1点, 第3组 1点"),
                                   QStringLiteral("第1组 1点, 第3组 1点")}));

    // An untitled, modified design: the file stays as the last save left it.
    EXPECT_TRUE(form->Document()->FileName().isEmpty());
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_EQ(form->windowTitle(), kTitle);
    EXPECT_EQ(form->Header().Width, 8);
    EXPECT_EQ(form->Document()->Group(0).Cells[0], 1);
    EXPECT_EQ(form->Document()->Group(2).Cells[3], 7);
    EXPECT_FALSE(HasEdit());
    EXPECT_EQ(ReadWholeFile(name), last);

    // Cancelled, the dialog changes nothing.
    prompts.OnDialog = [](QDialog&) { return int(QDialog::Rejected); };
    // The restored design counts as modified, so an answer must be ready in case the command asks
    // about saving before it opens its dialog.
    prompts.Answers.push_back(TPrompts::No);
    form->MenuVersionsClick();
    EXPECT_EQ(form->Document()->Group(2).Cells[3], 7);
    EXPECT_TRUE(form->Document()->Modified());
}

// Where the file a save replaces cannot be kept (a file stands where the versions folder goes),
// the save asks before anything is replaced: 仍然保存 replaces it without a copy, 取消 leaves
// the file and the modified design as they are.
TEST_F(DesignCommands, ASaveThatCannotKeepTheOldFileAsksFirst)
{
    const QString name = Path("screen.wzd");
    WriteFixture(name, 8, 6);
    ASSERT_TRUE(form->LoadDesign(name));
    const QString folder = form->Document()->Versions()->Folder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(WriteWholeFile(folder, "not a folder"));
    struct TCase {
        TPrompts::TAnswer Answer;
        bool Replaced;
    };
    for (const TCase& c :
         {TCase{TPrompts::No, false}, TCase{TPrompts::Cancel, false}, TCase{TPrompts::Yes, true}}) {
        SCOPED_TRACE(int(c.Answer));
        prompts.Asked.clear();
        prompts.Answers = {c.Answer};
        const QByteArray before = ReadWholeFile(name);
        Edit();
        form->MenuSaveClick();
        ASSERT_EQ(prompts.Asked.size(), 1);
        EXPECT_TRUE(prompts.Asked[0].startsWith(
            QStringLiteral("设计文件 \"%1\" 将被替换, 但").arg(QDir::toNativeSeparators(name))))
            << prompts.Asked[0].toStdString();
        EXPECT_TRUE(prompts.Asked[0].contains(QLatin1String("cannot be made")))
            << prompts.Asked[0].toStdString();
        EXPECT_TRUE(prompts.Errors.isEmpty());
        EXPECT_EQ(ReadWholeFile(name) != before, c.Replaced);
        EXPECT_EQ(form->Document()->Modified(), !c.Replaced);
    }
    QFile::remove(folder);
}

// New saves before it resets, so with an untitled design a cancelled Save As ends it. The changes
// in the cells, in the background of another group and in the header show that no part of the
// reset ran.
TEST_F(DesignCommands, NewOnAnUntitledDesignOffersSaveAsAndACancelKeepsTheChanges)
{
    Edit();
    ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[9].Shade[100] = 50; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Space = 9; });
    prompts.FileNames = {QString()};
    form->MenuNewClick();
    EXPECT_EQ(prompts.Dialogs, QStringList{kSaveTitle});
    EXPECT_TRUE(prompts.Asked.isEmpty());
    EXPECT_TRUE(HasEdit());
    EXPECT_EQ(form->Document()->Group(9).Shade[100], 50);
    EXPECT_EQ(form->Header().Space, 9);
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(QDir(Work.path()).entryList(QDir::Files).isEmpty());
}

// The width and spacing differ from the 40 and 0 that New sets, so they would reveal a reset that
// ran in spite of the failed save.
TEST_F(DesignCommands, NewStopsWhenItsSaveFails)
{
    Title(MissingFolderPath());
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Width = 20; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Space = 9; });
    Edit();
    form->MenuNewClick();
    EXPECT_EQ(prompts.Errors.size(), 1);
    EXPECT_TRUE(HasEdit());
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_EQ(form->Header().Width, 20);
    EXPECT_EQ(form->Header().Space, 9);
    EXPECT_EQ(form->Document()->FileName(), MissingFolderPath());
}

// The hardware field is changed without setting the flag. New goes by the flag alone: it writes no
// file, but still resets the field.
TEST_F(DesignCommands, NewOnAnUnmodifiedDesignSavesNothing)
{
    Title(Path("untouched.wzd"));
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.P08P16 = 1; });
    form->MenuNewClick();
    EXPECT_FALSE(QFileInfo::exists(Path("untouched.wzd")));
    EXPECT_TRUE(prompts.Dialogs.isEmpty());
    EXPECT_EQ(form->Header().P08P16, 0);
    EXPECT_EQ(form->windowTitle(), kTitle);
}

// ---- start and close ---------------------------------------------------------------------

TEST_F(MainCommands, FirstStartWithoutSettings)
{
    Create();
    EXPECT_TRUE(QFileInfo::exists(ConfFile(QStringLiteral("Tessaline"))));
    EXPECT_FALSE(QFileInfo::exists(ConfFile(QStringLiteral("Halvora")))) << "only read, never made";
    EXPECT_EQ(form->Header().Width, 40);
    EXPECT_EQ(form->Header().Height, 40);
    EXPECT_EQ(form->Header().Space, 0);
    EXPECT_EQ(form->Header().P08P16, 0);
    EXPECT_EQ(form->FStep, 8);
    EXPECT_TRUE(form->Document()->FileName().isEmpty());
    EXPECT_FALSE(form->FComm.Enabled);
    EXPECT_TRUE(gDllCalls.empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("异形屏连线设置"))
        << "creation sets no file caption";

    form->show();
    EXPECT_EQ(form->frameGeometry().size(), QSize(429, 475));
    const QRect area = form->screen()->availableGeometry();
    EXPECT_LE((form->frameGeometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_EQ(form->windowTitle(), kTitle);
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_TRUE(StoredSettings(QStringLiteral("Tessaline")).isEmpty())
        << "nothing written before close";
}

// The name is read at creation, but the file only when the window is shown. Group 3 is still empty
// between the two steps.
TEST_F(MainCommands, ARememberedDesignIsReopenedAtShow)
{
    const QString name = Path("last.wzd");
    WriteFixture(name, 16, 12);
    PutSettings(QStringLiteral("Tessaline"), {{"WrkFile", name}});
    Create();
    EXPECT_EQ(form->Document()->Group(2).Cells[3], 0) << "creation reads no design";
    form->show();
    EXPECT_TRUE(prompts.Errors.isEmpty());
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    EXPECT_EQ(form->Document()->Group(2).Cells[3], 7);
    EXPECT_EQ(form->Header().Width, 16);
    EXPECT_EQ(form->StatusText(0), QStringLiteral("16x12"));
    EXPECT_EQ(form->Demo->size(), QSize(128, 96));
    EXPECT_FALSE(form->Document()->Modified());
}

// Without a file to give the grid, the size, spacing and hardware stored in the settings apply,
// and the first Save writes them into the header of the new file.
TEST_F(MainCommands, AMissingRememberedDesignKeepsItsNameAndTheFirstSaveCreatesIt)
{
    const QString name = Path("gone.wzd");
    PutSettings(
        QStringLiteral("Tessaline"),
        {{"WrkFile", name}, {"Width", "20"}, {"Height", "30"}, {"Space", "3"}, {"P08P16", "1"}});
    Create();
    form->show();
    EXPECT_TRUE(prompts.Errors.isEmpty());
    EXPECT_EQ(form->Document()->FileName(), name);
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    EXPECT_EQ(form->Header().Width, 20);
    EXPECT_EQ(form->Header().Height, 30);

    Edit();
    form->MenuSaveClick();
    EXPECT_TRUE(prompts.Dialogs.isEmpty());
    const TLoaded saved = Load(name);
    ASSERT_EQ(saved.Error, QString());
    EXPECT_EQ(saved.Header.Width, 20);
    EXPECT_EQ(saved.Header.Height, 30);
    EXPECT_EQ(saved.Header.Space, 3);
    EXPECT_EQ(saved.Header.P08P16, 1);
}

// The design named on the command line is opened instead of the remembered one, with every check
// of a load: a file that is refused is reported and the window opens untitled.
TEST_F(MainCommands, ADesignGivenAtStartIsOpenedInsteadOfTheRememberedOne)
{
    const QString remembered = Path("last.wzd");
    WriteFixture(remembered, 16, 12);
    const QString given = Path("given.wzd");
    WriteFixture(given, 24, 10);
    const QString cut = Path("cut.wzd");
    ASSERT_TRUE(WriteWholeFile(cut, ReadWholeFile(given).left(500)));
    const QString fifo = Path("given-fifo.wzd");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString absent = Path("new.wzd");

    const struct {
        QString Name;
        int Errors;
        QString FileName; // of the design afterwards
        int Width;
    } cases[] = {{given, 0, given, 24},
                 {absent, 0, absent, 40},
                 {cut, 1, QString(), 24},
                 {fifo, 1, QString(), 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        form.reset();
        prompts = TScriptedPrompts();
        FreshSettings();
        PutSettings(QStringLiteral("Tessaline"), {{"WrkFile", remembered}});
        Create();
        form->OpenAtStart(c.Name);
        form->show();
        EXPECT_EQ(prompts.Errors.size(), c.Errors);
        EXPECT_EQ(form->Document()->FileName(), c.FileName);
        EXPECT_EQ(form->windowTitle(), c.FileName.isEmpty() ? kTitle : TitleWith(c.FileName));
        EXPECT_EQ(form->Header().Width, c.Width);
        EXPECT_EQ(form->StatusText(0),
                  QStringLiteral("%1x%2").arg(c.Width).arg(form->Header().Height));
        EXPECT_EQ(form->Document()->Group(2).Cells[3], c.Name == given ? 7 : 0);
    }
}

// Unlike a failed Load from the menu, a refused file here also leaves the design untitled, since
// there is no earlier name to fall back on. The modified flag is set only when part of the file
// was read.
TEST_F(MainCommands, ARememberedDesignThatFailsToLoadIsReportedAndTheWindowOpens)
{
    // The grid in memory is drawn in full all the same: the file's grid when its header was
    // taken, the settings' grid (40 x 40 at 8) when it was refused.
    const QString cut = Path("short.wzd");
    WriteFixture(cut, 16, 12);
    const QByteArray whole = ReadWholeFile(cut);
    // 500 bytes go beyond the 96-byte header, so the 16 x 12 grid is taken before the read fails.
    ASSERT_TRUE(WriteWholeFile(cut, whole.left(500)));
    const QString refused = Path("zero.wzd");
    QByteArray zeroWidth = whole;
    // All four bytes of the width are cleared; a grid of zero columns is refused.
    zeroWidth[4] = zeroWidth[5] = zeroWidth[6] = zeroWidth[7] = '\0';
    ASSERT_TRUE(WriteWholeFile(refused, zeroWidth));
    const QString fifo = Path("fifo.wzd");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Either way the design is untitled afterwards: no Save writes over the refused file.
    const struct {
        QString Name;
        int Width, Height;
        bool PartRead;
    } cases[] = {{cut, 16, 12, true}, {refused, 40, 40, false}, {fifo, 40, 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        form.reset();
        prompts = TScriptedPrompts();
        FreshSettings();
        PutSettings(QStringLiteral("Tessaline"), {{"WrkFile", c.Name}});
        Create();
        form->show();
        EXPECT_EQ(prompts.Errors.size(), 1);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), kTitle);
        EXPECT_TRUE(form->Document()->FileName().isEmpty());
        EXPECT_EQ(form->Document()->Modified(), c.PartRead);
        EXPECT_EQ(form->Header().Width, c.Width);
        EXPECT_EQ(form->Header().Height, c.Height);
        EXPECT_EQ(form->StatusText(0), QStringLiteral("%1x%2").arg(c.Width).arg(c.Height));
        EXPECT_EQ(form->Demo->size(), QSize(c.Width * 8, c.Height * 8));
        // The stored picture must match the widget's size, or the part beyond it would never have
        // been drawn.
        EXPECT_EQ(form->Demo->Picture.size(), form->Demo->size());
    }
}

// Goes through setup, Save As, a resize and close, then starts again with the same settings
// folder. FreshSettings is left out on purpose: the second window has to find what the first one
// stored.
TEST_F(MainCommands, ClosingWritesTheSettingsInUseAndTheNextStartTakesThem)
{
    Create();
    form->show();
    form->MenuSetupClick(); // no dialog answer: Rejected, nothing changes
    prompts.OnDialog = [](QDialog& dialog) {
        auto& setup = static_cast<TFormSetup&>(dialog);
        setup.spWidth->SetValue(20);
        setup.spHeight->SetValue(30);
        setup.spSpace->SetValue(5);
        setup.P08P16->setCurrentIndex(1);
        setup.spStep->SetValue(4);
        setup.BtnOKClick();
        return setup.result();
    };
    // The new grid size empties the design, so setup asks about saving first; No lets it go on.
    prompts.Answers = {TPrompts::No};
    form->MenuSetupClick();
    ASSERT_EQ(prompts.Asked.size(), 1);
    const QString name = Path("kept.wzd");
    // Saving under a name clears the modified flag, so the close below asks nothing and stores
    // this name as WrkFile.
    prompts.FileNames = {name};
    form->MenuSaveAsClick();
    ASSERT_FALSE(form->Document()->Modified());
    form->resize(500, 420);
    const QSize outer = form->frameGeometry().size(); // the inner size plus the frame, if any
    ASSERT_GE(outer.width(), 500);

    EXPECT_TRUE(form->close());
    EXPECT_EQ(prompts.Asked.size(), 1) << "an unchanged design asks nothing at close";
    EXPECT_FALSE(form->isVisible());
    // The header's Step stays 8 while 4 is stored: the setting comes from the window's
    // magnification, not from the design.
    EXPECT_EQ(form->Header().Step, 8);
    const QMap<QString, QString> expected = {{"Width", "20"},
                                             {"Height", "30"},
                                             {"Space", "5"},
                                             {"P08P16", "1"},
                                             {"Step", "4"},
                                             {"WndWidth", QString::number(outer.width())},
                                             {"WndHeight", QString::number(outer.height())},
                                             {"WrkFile", name}};
    // The whole map is compared, so an extra key would fail the test as well as a missing one.
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")), expected);
    EXPECT_TRUE(StoredSettings(QStringLiteral("Halvora")).isEmpty())
        << "the player's settings are only read";

    form.reset();
    prompts = TScriptedPrompts();
    Create();
    EXPECT_EQ(form->FStep, 4);
    EXPECT_EQ(form->Header().Width, 20);
    EXPECT_EQ(form->Header().Space, 5);
    form->show();
    EXPECT_EQ(form->frameGeometry().size(), outer);
    EXPECT_EQ(form->windowTitle(), TitleWith(name));
    EXPECT_EQ(form->Demo->size(), QSize(80, 120));
}

// Close stores the values in use at that moment, not those read at the start, so New's 40 x 40
// grid with zero spacing replaces the stored 20 x 30.
TEST_F(MainCommands, NewBeforeCloseStoresTheResetGridValues)
{
    PutSettings(QStringLiteral("Tessaline"),
                {{"Width", "20"}, {"Height", "30"}, {"Space", "3"}, {"P08P16", "1"}});
    Create();
    form->show();
    form->MenuNewClick();
    EXPECT_TRUE(form->close());
    const QMap<QString, QString> stored = StoredSettings(QStringLiteral("Tessaline"));
    EXPECT_EQ(stored.value("Width"), "40");
    EXPECT_EQ(stored.value("Height"), "40");
    EXPECT_EQ(stored.value("Space"), "0");
    EXPECT_EQ(stored.value("P08P16"), "0");
    EXPECT_EQ(stored.value("WrkFile"), "");
}

// Tries to close one window three times. As long as the prompt or its save stops the close, the
// link gets no call and no setting is written; only the third attempt does both.
TEST_F(MainCommands, CancelAtTheCloseKeepsTheWindowTheLinkAndTheSettings)
{
    PutSettings(QStringLiteral("Halvora"), {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}});
    Create();
    form->show();
    SettleLink(*form);
    ASSERT_TRUE(form->FComm.Connected);
    // Drops the calls from opening the link, so that everything recorded from here on comes from
    // the close.
    gDllCalls.clear();
    Edit();

    prompts.Answers = {TPrompts::Cancel};
    form->MenuExitClick();
    EXPECT_EQ(prompts.Asked, QStringList{kPromptText});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->FComm.Connected);
    EXPECT_TRUE(gDllCalls.empty());
    EXPECT_TRUE(StoredSettings(QStringLiteral("Tessaline")).isEmpty());

    // A save that fails at close abandons the close as well.
    Title(MissingFolderPath());
    prompts.Answers = {TPrompts::Yes};
    EXPECT_FALSE(form->close());
    EXPECT_EQ(prompts.Errors.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(gDllCalls.empty());
    EXPECT_TRUE(StoredSettings(QStringLiteral("Tessaline")).isEmpty());

    // No: the link is reset and closed, the settings written, the changes lost.
    prompts.Answers = {TPrompts::No};
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(gDllCalls, (std::vector<std::string>{"Reset 143 1", "Close 143"}));
    // The name is stored although its file was never written. The next start then behaves as for a
    // remembered design whose file is missing.
    EXPECT_EQ(StoredSettings(QStringLiteral("Tessaline")).value("WrkFile"), MissingFolderPath());
    EXPECT_FALSE(QFileInfo::exists(MissingFolderPath()));
}

// Yes at the prompt of an untitled design, then Cancel in the Save As dialog, is Cancel: the
// asking command stops and the design stays, still modified.
TEST_F(MainCommands, YesThenSaveAsCancelledStopsTheAskingCommand)
{
    // Inside this test the enumerator Load hides the file helper of the same name.
    enum TCommand { Close, Load, SizeChange };
    for (const TCommand command : {Close, Load, SizeChange}) {
        SCOPED_TRACE(int(command));
        FreshSettings();
        form.reset();
        prompts = TScriptedPrompts();
        Create();
        form->show();
        Edit();
        prompts.Answers = {TPrompts::Yes};
        prompts.FileNames = {QString()};
        switch (command) {
        case Close:
            EXPECT_FALSE(form->close());
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(StoredSettings(QStringLiteral("Tessaline")).isEmpty());
            break;
        case Load:
            form->MenuLoadClick();
            break;
        case SizeChange:
            // Changes only the width, which is enough to need an empty grid and so to ask about
            // saving.
            prompts.OnDialog = [](QDialog& dialog) {
                auto& setup = static_cast<TFormSetup&>(dialog);
                setup.spWidth->SetValue(20);
                setup.BtnOKClick();
                return setup.result();
            };
            form->MenuSetupClick();
            EXPECT_EQ(form->Header().Width, 40);
            break;
        }
        EXPECT_EQ(prompts.Asked, QStringList{kPromptText});
        EXPECT_EQ(prompts.Dialogs, QStringList{kSaveTitle}) << "no dialog after the Save As";
        EXPECT_TRUE(HasEdit());
        EXPECT_TRUE(form->Document()->Modified());
        EXPECT_TRUE(form->Document()->FileName().isEmpty());
        EXPECT_TRUE(prompts.Errors.isEmpty());
        EXPECT_TRUE(QDir(Work.path()).entryList(QDir::Files).isEmpty());
    }
}

// A set of stored player settings and the library calls that creation must make from them. An
// empty list means the link stays closed.
struct TLinkCase {
    const char* Name;
    QMap<QString, QString> Player;
    const char* AccessText; // the tool's NetAccessText; null: not stored
    std::vector<std::string> Calls;
};

TEST_F(MainCommands, TheLinkOpensAtCreationWhenItsSettingsAreComplete)
{
    // The spaces around the address are deliberate: the call must receive the text exactly as
    // stored.
    const QMap<QString, QString> net = {{"bComTransfer", "0"}, {"CommPort", "3"},
                                        {"BaudRate", "9600"},  {"TimeOut", "300"},
                                        {"RetryTimes", "2"},   {"RemoteIP", " 192.168.1.7 "},
                                        {"UDPPort", "6000"},   {"NetDelay", "20"}};
    QMap<QString, QString> serial = net;
    serial["bComTransfer"] = "1";
    serial["CommPort"] = "4";
    serial["BaudRate"] = "115200";
    QMap<QString, QString> notAnAddress = serial;
    notAnAddress["RemoteIP"] = "abc";
    QMap<QString, QString> noPort = net;
    noPort["CommPort"] = "0";
    // Built from the serial settings, to show that a missing address keeps that kind of link
    // closed too.
    QMap<QString, QString> noAddress = serial;
    noAddress.remove("RemoteIP");

    const TLinkCase cases[] = {
        {"network", net, nullptr, {"NetInitial 143 WIRINGLINK [ 192.168.1.7 ] 20 2 6000 0"}},
        {"network, own access text",
         net,
         "ABCDEFGHIJ",
         {"NetInitial 143 ABCDEFGHIJ [ 192.168.1.7 ] 20 2 6000 0"}},
        {"serial", serial, nullptr, {"ComInitial 143 4 115200 7 300 2 0"}},
        {"serial, no dotted address",
         notAnAddress,
         nullptr,
         {"ComInitial 143 4 115200 255 300 2 0"}},
        {"port 0", noPort, nullptr, {}},
        {"no address", noAddress, nullptr, {}},
        {"nothing stored", {}, nullptr, {}},
    };
    for (const TLinkCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshSettings();
        PutSettings(QStringLiteral("Halvora"), c.Player);
        if (c.AccessText)
            PutSettings(QStringLiteral("Tessaline"), {{"NetAccessText", c.AccessText}});
        // The link opens during creation, so the log has to be empty just before it.
        gDllCalls.clear();
        Create();
        SettleLink(*form);
        EXPECT_EQ(gDllCalls, c.Calls);
        EXPECT_EQ(form->FComm.Connected, !c.Calls.empty());
        form.reset();
    }
}

// The single recorded call is the failed initialisation. Choosing a point, ticking past the ten
// quiet ticks and closing would each call the library on an open link; here none may, not even
// Reset or Close.
TEST_F(MainCommands, AFailedLinkInitialisationMakesNoLaterCalls)
{
    PutSettings(QStringLiteral("Halvora"), {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}});
    gDllInitResult = -1;
    Create();
    SettleLink(*form);
    ASSERT_EQ(gDllCalls.size(), 1u);
    EXPECT_FALSE(form->FComm.Connected);
    form->show();
    form->spWrkIndex->SetValue(5);
    for (int i = 0; i < 12; ++i)
        form->TimerDisplayTimer();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(gDllCalls.size(), 1u);
}

// A setting that is missing takes priority over the result code: without a BaudRate the panel
// names that setting and not the port error, and without an address the code plays no part at all.
TEST_F(MainCommands, TheLinkStateIsShownInTheLastPanel)
{
    const QMap<QString, QString> net = {
        {"CommPort", "1"}, {"RemoteIP", "127.0.0.1"}, {"UDPPort", "6000"}};
    QMap<QString, QString> noUdpPort = net;
    noUdpPort.remove("UDPPort");
    QMap<QString, QString> serialNoSpeed = net;
    serialNoSpeed["bComTransfer"] = "1";
    QMap<QString, QString> noAddress = net;
    noAddress.remove("RemoteIP");
    const struct {
        const char* Name;
        QMap<QString, QString> Player;
        bool Library;
        int32_t InitResult;
        const char* Panel;
    } cases[] = {
        {"connected", net, true, kLinkOk, "已连接"},
        {"wrong access text", net, true, kLinkRefused, "连接被拒绝"},
        {"no answer", net, true, kLinkNoReply, "控制卡无应答"},
        {"no serial device", serialNoSpeed, true, kLinkPortError, "未设置BaudRate"},
        {"no UDP port", noUdpPort, true, kLinkBadArgument, "未设置UDPPort"},
        {"no address", noAddress, true, kLinkOk, "未设置RemoteIP"},
        {"nothing stored", {}, true, kLinkOk, "未设置RemoteIP"},
        {"no library", net, false, kLinkOk, "缺少DrovanLink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshSettings();
        PutSettings(QStringLiteral("Halvora"), c.Player);
        gDllInitResult = c.InitResult;
        // An empty TDV_Dll has no functions, which stands for a library that could not be found.
        // Create always passes the recording one, so the window is built here directly.
        form = std::make_unique<TFormMain>(&prompts, c.Library ? RecordingDll() : TDV_Dll());
        form->TimerDisplay->stop();
        SettleLink(*form);
        EXPECT_EQ(form->StatusText(3), QString::fromUtf8(c.Panel));
        EXPECT_FALSE(form->StatusPanels[3]->toolTip().isEmpty());
        form.reset();
    }
}

namespace {
// At namespace scope because the replacement for DV_Close is a plain function pointer, whose
// lambda cannot capture anything.
bool gSettingsWrittenBeforeClose = false;
}

// Wraps DV_Close to look at the stored settings at the very moment the link closes. WndWidth must
// be absent then and present once close() returns.
TEST_F(MainCommands, TheCloseWritesTheSettingsOnlyAfterTheLinkIsClosed)
{
    PutSettings(QStringLiteral("Halvora"),
                {{"CommPort", "3"}, {"RemoteIP", "10.0.0.5"}, {"UDPPort", "6000"}});
    TDV_Dll dll = RecordingDll();
    // Static so that the lambda can reach the original function without a capture. It is assigned
    // in a separate statement, so a repeated run takes the current function again.
    static TDV_Close recordClose;
    recordClose = dll.DV_Close;
    dll.DV_Close = [](int32_t link) {
        gSettingsWrittenBeforeClose =
            StoredSettings(QStringLiteral("Tessaline")).contains(QStringLiteral("WndWidth"));
        return recordClose(link);
    };
    // Starts as true: if DV_Close were never called, the check for false would fail instead of
    // passing unnoticed.
    gSettingsWrittenBeforeClose = true;
    form = std::make_unique<TFormMain>(&prompts, dll);
    form->show();
    SettleLink(*form);
    gDllCalls.clear();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(gDllCalls, (std::vector<std::string>{"Reset 143 1", "Close 143"}));
    EXPECT_FALSE(gSettingsWrittenBeforeClose);
    EXPECT_TRUE(StoredSettings(QStringLiteral("Tessaline")).contains(QStringLiteral("WndWidth")));
}

// ---- setup -------------------------------------------------------------------------------

namespace {

// Step is the window's magnification, not the header's field; Hardware is the index in the P08P16
// list, with -1 for no selection.
struct TSetupValues {
    int Width, Height, Space, Hardware, Step;
};

// Runs the setup dialog against a design with known content and a marked view. Prepare lays down
// the content and the marks, RunSetup plays the user, and the small queries then tell what was
// kept and what was drawn again.
class SetupCommand : public DesignCommands {
protected:
    void SetUp() override
    {
        DesignCommands::SetUp();
        Prepare(false);
    }
    // A drawn view, a cell and a background level in two groups.
    void Prepare(bool modified)
    {
        form->DrawDesign(true);
        ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[0].Cells[5] = 1; });
        ChangeDesign(*form, [&](TDesignHeader&, TDesignGroups& g) { g[7].Shade[9] = 100; });
        // After the edits, so that the flag has exactly the value the caller asks for.
        form->Document()->SetModified(modified);
        MarkView();
    }
    // Marks that show whether the view was redrawn: panel 0 emptied and one odd pixel.
    void MarkView()
    {
        // Both marks must come after DrawDesign, which would otherwise wipe them out, and the
        // picture has to exist before a pixel can be set in it.
        form->SetStatusText(0, QString());
        form->Demo->Picture.setPixel(1, 1, qRgb(1, 2, 3));
    }
    bool FullyRedrawn() const { return !form->StatusText(0).isEmpty(); }
    bool Touched() const { return form->Demo->Picture.pixel(1, 1) != qRgb(1, 2, 3); }
    bool CellsKept() const
    {
        return form->Document()->Group(0).Cells[5] == 1 &&
               form->Document()->Group(7).Shade[9] == 100;
    }
    // Runs the dialog: sets its values and presses OK (or Cancel).
    void RunSetup(const TSetupValues& v, bool ok = true)
    {
        // The values are captured by copy because the lambda stays in prompts after this function
        // returns.
        prompts.OnDialog = [this, v, ok](QDialog& dialog) {
            auto* setup = dynamic_cast<TFormSetup*>(&dialog);
            if (!setup)
                return int(QDialog::Rejected);
            EXPECT_EQ(setup->parentWidget(), form.get());
            // Read before anything is set: this is what the command filled the dialog with, for
            // the tests to compare.
            Filled = {setup->spWidth->Value(), setup->spHeight->Value(), setup->spSpace->Value(),
                      setup->P08P16->currentIndex(), setup->spStep->Value()};
            setup->spWidth->SetValue(v.Width);
            setup->spHeight->SetValue(v.Height);
            setup->spSpace->SetValue(v.Space);
            setup->P08P16->setCurrentIndex(v.Hardware);
            setup->spStep->SetValue(v.Step);
            if (ok)
                setup->BtnOKClick();
            else
                setup->BtnCancelClick();
            return setup->result();
        };
        form->MenuSetupClick();
    }

    TSetupValues Filled{};
};

struct TSetupCase {
    const char* Name;
    bool ModifiedBefore;
    TSetupValues Dialog;
    std::optional<TPrompts::TAnswer> Answer; // none: no prompt expected
    TSetupValues After;                      // header Width, Height, Space, P08P16 and FStep
    bool ModifiedAfter;
    bool CellsKept;
    bool Redrawn;
};

} // namespace

// Spacing, hardware and magnification are applied whatever the prompt's answer; the new size and
// the emptying of the cells wait for it. So Cancel on {32, 64, 3, 1, 2} keeps the 40 x 40 grid and
// its cells but takes spacing 3, hardware 1 and magnification 2, which also causes a redraw.
TEST_F(SetupCommand, AppliesWhatChanged)
{
    const TSetupCase cases[] = {
        {"nothing changed",
         false,
         {40, 40, 0, 0, 8},
         std::nullopt,
         {40, 40, 0, 0, 8},
         false,
         true,
         false},
        {"nothing changed, edited",
         true,
         {40, 40, 0, 0, 8},
         std::nullopt,
         {40, 40, 0, 0, 8},
         true,
         true,
         false},
        {"magnification only",
         false,
         {40, 40, 0, 0, 4},
         std::nullopt,
         {40, 40, 0, 0, 4},
         false,
         true,
         true},
        {"magnification only, edited",
         true,
         {40, 40, 0, 0, 12},
         std::nullopt,
         {40, 40, 0, 0, 12},
         true,
         true,
         true},
        {"spacing only",
         false,
         {40, 40, 7, 0, 8},
         std::nullopt,
         {40, 40, 7, 0, 8},
         true,
         true,
         false},
        {"hardware only",
         false,
         {40, 40, 0, 1, 8},
         std::nullopt,
         {40, 40, 0, 1, 8},
         true,
         true,
         false},
        {"size, No", false, {32, 64, 3, 1, 8}, TPrompts::No, {32, 64, 3, 1, 8}, true, false, true},
        {"size, Cancel",
         false,
         {32, 64, 3, 1, 8},
         TPrompts::Cancel,
         {40, 40, 3, 1, 8},
         true,
         true,
         false},
        {"size, Cancel, new magnification",
         false,
         {32, 64, 3, 1, 2},
         TPrompts::Cancel,
         {40, 40, 3, 1, 2},
         true,
         true,
         true},
        {"size, No, new magnification",
         true,
         {512, 4, 0, 0, 2},
         TPrompts::No,
         {512, 4, 0, 0, 2},
         true,
         false,
         true},
    };
    for (const TSetupCase& c : cases) {
        SCOPED_TRACE(c.Name);
        form.reset();
        prompts = TScriptedPrompts();
        Create();
        form->show();
        // SetUp prepared a window that has just been destroyed, so the new one needs its own
        // content and marks.
        Prepare(c.ModifiedBefore);
        if (c.Answer)
            prompts.Answers = {*c.Answer};
        RunSetup(c.Dialog);

        EXPECT_EQ(Filled.Width, 40);
        EXPECT_EQ(Filled.Hardware, 0);
        EXPECT_EQ(Filled.Step, 8);
        EXPECT_EQ(prompts.Asked, c.Answer ? QStringList{kPromptText} : QStringList());
        EXPECT_EQ(form->Header().Width, c.After.Width);
        EXPECT_EQ(form->Header().Height, c.After.Height);
        EXPECT_EQ(form->Header().Space, c.After.Space);
        EXPECT_EQ(form->Header().P08P16, c.After.Hardware);
        EXPECT_EQ(form->FStep, c.After.Step);
        EXPECT_EQ(form->Header().Step, 8) << "the header's magnification stays";
        EXPECT_EQ(form->Document()->Modified(), c.ModifiedAfter);
        EXPECT_EQ(CellsKept(), c.CellsKept);
        if (!c.CellsKept) {
            // Every group is searched, not only the two that Prepare filled.
            for (const TGroupBlock& block : form->Document()->Groups()) {
                EXPECT_EQ(block.Cells[5], 0);
                EXPECT_EQ(block.Shade[9], 0);
            }
        }
        EXPECT_EQ(FullyRedrawn(), c.Redrawn);
        EXPECT_EQ(Touched(), c.Redrawn);
        if (c.Redrawn) {
            EXPECT_EQ(form->Demo->size(),
                      QSize(c.After.Width * c.After.Step, c.After.Height * c.After.Step));
            EXPECT_EQ(form->StatusText(0),
                      QString::asprintf("%dx%d", c.After.Width, c.After.Height));
        }
        EXPECT_TRUE(prompts.Dialogs.isEmpty());
    }
}

// The order shows in the file: spacing 6 and hardware 1 are already in the header when Yes saves
// it, while the grid is still 40 x 40 with its cells. Only after that does the window take 32 x 64
// and empty the groups.
TEST_F(SetupCommand, ASizeChangeAnsweredYesSavesTheOldGridWithTheNewValuesThenEmpties)
{
    const QString name = Path("before.wzd");
    Title(name);
    prompts.Answers = {TPrompts::Yes};
    RunSetup({32, 64, 6, 1, 4});
    EXPECT_EQ(prompts.Asked, QStringList{kPromptText});

    const TLoaded saved = Load(name);
    ASSERT_EQ(saved.Error, QString());
    EXPECT_EQ(saved.Header.Width, 40);
    EXPECT_EQ(saved.Header.Height, 40);
    EXPECT_EQ(saved.Header.Space, 6);
    EXPECT_EQ(saved.Header.P08P16, 1);
    EXPECT_EQ((*saved.Groups)[0].Cells[5], 1);
    EXPECT_EQ((*saved.Groups)[7].Shade[9], 100);

    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_FALSE(CellsKept());
    EXPECT_EQ(form->Header().Width, 32);
    EXPECT_EQ(form->Header().Height, 64);
    EXPECT_EQ(form->FStep, 4);
    EXPECT_EQ(form->Demo->size(), QSize(128, 256));
    EXPECT_EQ(form->StatusText(0), QStringLiteral("32x64"));
}

// A failed write stops the command earlier than Cancel does: the magnification stays at 8 here,
// whereas after a cancelled prompt or Save As the new one is applied.
TEST_F(SetupCommand, ASizeChangeWhoseSaveFailsChangesOnlySpacingAndHardware)
{
    Title(MissingFolderPath());
    prompts.Answers = {TPrompts::Yes};
    RunSetup({32, 64, 6, 1, 4});
    EXPECT_EQ(prompts.Errors.size(), 1);
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(CellsKept());
    EXPECT_EQ(form->Header().Width, 40);
    EXPECT_EQ(form->Header().Height, 40);
    EXPECT_EQ(form->Header().Space, 6);
    EXPECT_EQ(form->Header().P08P16, 1);
    EXPECT_EQ(form->FStep, 8);
    EXPECT_FALSE(FullyRedrawn());
}

TEST_F(SetupCommand, ASizeChangeAnsweredYesWithSaveAsCancelledIsCancel)
{
    prompts.Answers = {TPrompts::Yes};
    prompts.FileNames = {QString()};
    RunSetup({20, 20, 5, 1, 4});
    EXPECT_EQ(prompts.Dialogs, QStringList{kSaveTitle});
    EXPECT_TRUE(CellsKept());
    EXPECT_EQ(form->Header().Width, 40);
    EXPECT_EQ(form->Header().Height, 40);
    // As after Cancel: the spacing, hardware and magnification are taken, the grid is not.
    EXPECT_EQ(form->Header().Space, 5);
    EXPECT_EQ(form->Header().P08P16, 1);
    EXPECT_EQ(form->FStep, 4);
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(QDir(Work.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SetupCommand, AnOddHardwareValueOpensWithNoItemAndOKStoresMinusOne)
{
    // The list has no entry for 5, so the dialog opens with index -1. OK stores that index as it
    // is, which replaces the 5 and counts as a change.
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.P08P16 = 5; });
    RunSetup({40, 40, 0, -1, 8});
    EXPECT_EQ(Filled.Hardware, -1);
    EXPECT_EQ(form->Header().P08P16, -1);
    EXPECT_TRUE(form->Document()->Modified());
    EXPECT_TRUE(prompts.Asked.isEmpty());
}

TEST_F(SetupCommand, TheDialogsCancelChangesNothing)
{
    Edit();
    // Cleared so that the check afterwards would notice if Cancel set the flag.
    form->Document()->SetModified(false);
    RunSetup({32, 64, 6, 1, 4}, false);
    EXPECT_EQ(Filled.Width, 40);
    EXPECT_TRUE(prompts.Asked.isEmpty());
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_TRUE(CellsKept());
    EXPECT_TRUE(HasEdit());
    EXPECT_EQ(form->Header().Width, 40);
    EXPECT_EQ(form->Header().Space, 0);
    EXPECT_EQ(form->Header().P08P16, 0);
    EXPECT_EQ(form->FStep, 8);
    EXPECT_FALSE(FullyRedrawn());
    EXPECT_FALSE(Touched());
}

// The dialog returns the values it was filled with, so nothing counts as changed: the design stays
// unmodified and the view is not drawn. The magnification comes from FStep, set to 3 here, and not
// from the header.
TEST_F(SetupCommand, TheDialogIsFilledWithTheCurrentValues)
{
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Width = 16; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Height = 128; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.Space = 11; });
    ChangeDesign(*form, [&](TDesignHeader& h, TDesignGroups&) { h.P08P16 = 1; });
    form->FStep = 3;
    RunSetup({16, 128, 11, 1, 3});
    EXPECT_EQ(Filled.Width, 16);
    EXPECT_EQ(Filled.Height, 128);
    EXPECT_EQ(Filled.Space, 11);
    EXPECT_EQ(Filled.Hardware, 1);
    EXPECT_EQ(Filled.Step, 3);
    EXPECT_FALSE(form->Document()->Modified());
    EXPECT_FALSE(Touched());
}

// ---- help --------------------------------------------------------------------------------

TEST_F(DesignCommands, HelpShowsTheHelpWindowModally)
{
    // Counted because the checks inside the handler would pass silently if the dialog never
    // opened.
    int shown = 0;
    prompts.OnDialog = [&](QDialog& dialog) {
        ++shown;
        EXPECT_NE(dynamic_cast<TFormHelp*>(&dialog), nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("帮 助"));
        EXPECT_EQ(dialog.parentWidget(), form.get());
        return int(QDialog::Rejected);
    };
    form->MenuHelp->trigger();
    EXPECT_EQ(shown, 1);
    // The window is the dialog's parent, so a dialog that was not deleted would still be found
    // among its children and pile up with each use.
    EXPECT_TRUE(form->findChildren<TFormHelp*>().isEmpty()) << "freed before the command returns";
}

// The pointer's cell and number are not carried over to another design: the panels show the
// cell under the pointer again, or nothing until it moves over the grid.
TEST_F(DesignCommands, TheStatusPanelsOfThePointerStartAfreshWithEachDesign)
{
    const QString name = Path(QStringLiteral("other.wzd"));
    {
        auto groups = NewGroups();
        TDesignHeader header = form->Header();
        (*groups)[0].Cells[0] = 3;
        ASSERT_EQ(QString(), SaveDesignFile(name, header, *groups));
    }
    const struct {
        const char* Name;
        std::function<void()> Run;
    } cases[] = {
        {"New", [&] { form->MenuNewClick(); }},
        {"Load",
         [&] {
             prompts.FileNames = {name};
             form->MenuLoadClick();
         }},
        {"an earlier version", [&] { form->LoadDesign(name, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        form->Document()->SetModified(false);
        ChangeDesign(*form,
                     [&](TDesignHeader&, TDesignGroups& g) { g[0].Cells[10 * 40 + 10] = 1; });
        form->Document()->SetModified(false);
        form->DrawDesign(true);
        form->DemoMouseMove(10 * form->FStep + 1, 10 * form->FStep + 1);
        ASSERT_EQ(form->StatusText(1), QStringLiteral("(10,10)"));
        ASSERT_EQ(form->StatusText(2), QStringLiteral("1"));
        c.Run();
        EXPECT_EQ(form->Document()->Group(0).Cells[10 * 40 + 10], 0);
        EXPECT_EQ(form->StatusText(1), QString());
        EXPECT_EQ(form->StatusText(2), QString());
        // The next move shows the cell of the new design.
        form->DemoMouseMove(1, 1);
        EXPECT_EQ(form->StatusText(1), QStringLiteral("(0,0)"));
        EXPECT_EQ(form->StatusText(2), QString::number(form->Document()->Group(0).Cells[0]));
    }
}

// 显示整屏, 显示连线 and 显示全部组连线 come back as the last run left them.
TEST_F(MainCommands, TheViewSwitchesComeBackAtTheNextStart)
{
    const struct {
        const char* Name;
        bool WholeScreen, Wiring, WiringAll;
    } cases[] = {
        {"whole screen", true, false, false},
        {"the current group's wiring", false, true, false},
        {"every group's wiring", true, true, true},
        {"all off again", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Create();
        TViewTools& view = *form->FViewTools;
        TWiringTools& wiring = *form->FWiringTools;
        if (view.MenuWholeScreen->isChecked() != c.WholeScreen)
            view.MenuWholeScreen->trigger();
        if (wiring.MenuWiringAll->isChecked() != c.WiringAll)
            wiring.MenuWiringAll->trigger();
        if (wiring.MenuWiring->isChecked() != c.Wiring)
            wiring.MenuWiring->trigger();
        form.reset();

        Create();
        EXPECT_EQ(form->FViewTools->MenuWholeScreen->isChecked(), c.WholeScreen);
        EXPECT_EQ(form->FViewTools->WholeScreen(), c.WholeScreen);
        EXPECT_EQ(!form->FViewTools->Legend->isHidden(), c.WholeScreen);
        EXPECT_EQ(form->FWiringTools->OverlayShown(), c.Wiring);
        EXPECT_EQ(form->FWiringTools->MenuWiringAll->isChecked(), c.WiringAll);
        EXPECT_EQ(form->FWiringTools->Scope() == TWiringScope::AllGroups, c.WiringAll);
        EXPECT_TRUE(prompts.Errors.isEmpty());
        form.reset();
    }
}

// An earlier version whose groups all hold points: the per-group counts are shown whole.
TEST(VersionsDialog, ThePerGroupCountsAreShownWhole)
{
    QTemporaryDir dir;
    TDesignVersions versions(dir.filePath(QStringLiteral("versions")));
    const QString name = dir.filePath(QStringLiteral("a.wzd"));
    TDesignHeader header{};
    header.Width = 40;
    header.Height = 40;
    auto groups = NewGroups();
    for (int g = 0; g < kGroupCount; ++g)
        for (int k = 0; k < 100 + g; ++k)
            (*groups)[size_t(g)].Cells[k] = uint16_t(k + 1);
    ASSERT_EQ(QString(), SaveDesignFile(name, header, *groups, &versions));
    ASSERT_EQ(QString(), SaveDesignFile(name, header, *groups, &versions));

    TFormVersions dialog(nullptr, versions, name);
    dialog.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QTreeWidget* list = dialog.lvVersions;
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* item = list->topLevelItem(0);
    const QString text = item->text(2);
    ASSERT_TRUE(text.contains(QStringLiteral("第16组 115点")));
    // The column as wide as its text; the view as wide as it can be, and it scrolls to the rest.
    const int width = list->columnWidth(2);
    EXPECT_GE(width, list->fontMetrics().horizontalAdvance(text));
    EXPECT_GE(list->viewport()->width(), 1150);
    EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(),
              list->header()->sectionPosition(2) + width);
}
