// The design document and its edit commands, without a window: designs written as text, a
// command run, undone and redone, the saved files compared byte for byte.
#include "design/DesignDocument.h"
#include "files/DesignFile.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>
#include <gtest/gtest.h>

// Runs a TDesignDocument through edits, undo and redo, and judges the result mainly by the bytes
// it would save, so a change that never reaches the file format cannot pass as restored. The
// fixture turns text designs into files and loads them; TAnnouncements records the signals sent on
// the way, in order. The later tests cover what clears the history, the modified flag, cells
// beyond the grid and the memory budget. PrintTo stands in the global namespace, where googletest
// finds it by argument lookup for QString and prints readable text on failure.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class DesignDocumentTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TDesignDocument Doc;
    // Shared by the in and out names, so no load or save within a test reuses an earlier file.
    int Files = 0;

    // Loads a design written as text (through a design file, as the window loads one).
    void LoadText(const char* text)
    {
        TTextDesign design = DesignFromText(text);
        const QString name = Dir.filePath(QStringLiteral("in%1.wzd").arg(++Files));
        ASSERT_EQ(QString(), SaveDesignFile(name, design.Header, *design.Groups));
        ASSERT_EQ(QString(), LoadDesignDocument(Doc, name));
    }

    // The bytes the document saves now; the file name and modified state are kept.
    QByteArray SavedBytes()
    {
        return SavedDocumentBytes(Doc, Dir.filePath(QStringLiteral("out%1.wzd").arg(++Files)));
    }

    // Draws the grid's cells as rows of numbers padded to a common width: one space between single
    // digits, but " 1  2" once a 10 is present.
    QString Cells(int group = 0) const { return GroupText(Doc.Group(group), Doc.Header()); }
};

// Point restorations and changed cells as text: "cells 1: 3 5", "point 1/12".
class TAnnouncements {
public:
    // Records from construction on: made after LoadText, it leaves out the signals of the load.
    explicit TAnnouncements(TDesignDocument& doc)
    {
        // Cells keep the order in which the document reports them, because the tests tell a run
        // from an undo by it. Groups count from 0 in the signals and from 1 in the text.
        QObject::connect(
            &doc, &TDesignDocument::CellsChanged, &Context,
            [this](int group, const QList<int>& cells) {
                QStringList list;
                for (int cell : cells)
                    list << QString::number(cell);
                Lines << QStringLiteral("cells %1: %2").arg(group + 1).arg(list.join(' '));
            });
        QObject::connect(&doc, &TDesignDocument::PointRestored, &Context,
                         [this](int group, int point) {
                             Lines << QStringLiteral("point %1/%2").arg(group + 1).arg(point);
                         });
    }
    // Empties the record as it returns it, so each check sees only what was sent since the last
    // one.
    std::string Take()
    {
        const std::string text = Lines.join(QStringLiteral(", ")).toStdString();
        Lines.clear();
        return text;
    }
    // Declared before Context and therefore destroyed after it: the connections are cut while the
    // list still exists.
    QStringList Lines;
    QObject Context; // ends the connections with this object
};

// A cell's index is row * width + column, so in group 1 the 3 lies in cell 5 (row 1, column 1) and
// the 9 in cell 11. Group 2 is filled too, so that an edit spilling into it would show.
const char kStart[] = "4x4\n"
                      "group 1\n"
                      "1 2 . .\n"
                      ". 3 . .\n"
                      ". . . 9\n"
                      ". . . .\n"
                      "group 2\n"
                      "1 . . .\n"
                      ". . . .\n"
                      ". . . 2\n";

// One edit with its expected traces. Edit returns whether a command was made; an empty
// announcement string means that no signal is expected.
struct TEditCase {
    const char* Name;
    std::function<bool(TDesignDocument&)> Edit;
    const char* Group1After; // group 1 after the edit
    const char* OnRun;       // announcements of the first run
    const char* OnUndo;      // announcements of the undo
    const char* OnRedo;      // announcements of the redo
};

} // namespace

TEST_F(DesignDocumentTest, EditsUndoAndRedoByteForByte)
{
    // AssignPoint and ClearCell end with the point to select again, which is announced on undo and
    // redo but not on the first run. AdvancePoint and EditCells take the point before and the
    // point after: undo announces the first, redo the second. Undo reports cells backwards: moving
    // the 3 from cell 5 to cell 6 gives "5 6" on the run and "6 5" on the undo.
    const TEditCase cases[] = {
        {"assign to an empty cell", [](TDesignDocument& d) { return d.AssignPoint(0, 2, 4, 4); },
         "1 2 4 .\n. 3 . .\n. . . 9\n. . . .", "cells 1: 2", "cells 1: 2, point 1/4",
         "cells 1: 2, point 1/4"},
        {"assign moves the number from the cell that held it",
         [](TDesignDocument& d) { return d.AssignPoint(0, 6, 3, 3); },
         "1 2 . .\n. . 3 .\n. . . 9\n. . . .", "cells 1: 5 6", "cells 1: 6 5, point 1/3",
         "cells 1: 5 6, point 1/3"},
        {"assign over another number drops that number",
         [](TDesignDocument& d) { return d.AssignPoint(0, 11, 2, 2); },
         "1 . . .\n. 3 . .\n. . . 2\n. . . .", "cells 1: 1 11", "cells 1: 11 1, point 1/2",
         "cells 1: 1 11, point 1/2"},
        {"clear a cell while another point is current",
         [](TDesignDocument& d) { return d.ClearCell(0, 5, 12); },
         "1 2 . .\n. . . .\n. . . 9\n. . . .", "cells 1: 5", "cells 1: 5, point 1/12",
         "cells 1: 5, point 1/12"},
        {"advance of the current point changes no cell",
         [](TDesignDocument& d) { return d.AdvancePoint(0, 3, 4); },
         "1 2 . .\n. 3 . .\n. . . 9\n. . . .", "", "point 1/3", "point 1/4"},
        {"an edit of several cells selects its point at once",
         [](TDesignDocument& d) {
             // Cell 0 is written twice, 1 to 3 to 5, so undo has to replay the changes backwards
             // to get back to 1; restoring the old values in forward order would end on 3.
             return d.EditCells(0, TCellField::Cells, {{0, 3}, {5, 1}, {0, 5}}, 2, 6,
                                QStringLiteral("edit"));
         },
         "5 2 . .\n. 1 . .\n. . . 9\n. . . .", "cells 1: 0 5 0, point 1/6",
         "cells 1: 0 5 0, point 1/2", "cells 1: 0 5 0, point 1/6"},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadText(kStart);
        const QByteArray before = SavedBytes();
        const QString group2 = Cells(1);
        TAnnouncements said(Doc);

        ASSERT_TRUE(c.Edit(Doc));
        EXPECT_EQ(std::string(c.Group1After), Cells().toStdString());
        EXPECT_EQ(group2, Cells(1));
        EXPECT_EQ(c.OnRun, said.Take());
        EXPECT_TRUE(Doc.Modified());
        const QByteArray after = SavedBytes();

        // Cleared first, so that the check below proves the undo itself marks the design as
        // modified. The redo gets the same treatment.
        Doc.SetModified(false);
        Doc.UndoStack()->undo();
        EXPECT_EQ(c.OnUndo, said.Take());
        EXPECT_TRUE(Doc.Modified());
        EXPECT_EQ(before, SavedBytes());

        Doc.SetModified(false);
        Doc.UndoStack()->redo();
        EXPECT_EQ(c.OnRedo, said.Take());
        EXPECT_TRUE(Doc.Modified());
        EXPECT_EQ(after, SavedBytes());
    }
}

TEST_F(DesignDocumentTest, EditsThatChangeNothingAreNoCommands)
{
    LoadText(kStart);
    // Cells run from 0 to cells - 1, so this is the first index outside the grid.
    const int cells = Doc.Header().Width * Doc.Header().Height;
    const struct {
        const char* Name;
        std::function<bool(TDesignDocument&)> Edit;
    } cases[] = {
        {"assign the number the cell holds", [](auto& d) { return d.AssignPoint(0, 0, 1, 1); }},
        {"assign 0", [](auto& d) { return d.AssignPoint(0, 2, 0, 0); }},
        {"assign above 2048", [](auto& d) { return d.AssignPoint(0, 2, 2049, 2049); }},
        {"assign beyond the grid", [&](auto& d) { return d.AssignPoint(0, cells, 4, 4); }},
        {"assign to no group", [](auto& d) { return d.AssignPoint(16, 2, 4, 4); }},
        {"clear an empty cell", [](auto& d) { return d.ClearCell(0, 2, 1); }},
        {"clear a negative cell", [](auto& d) { return d.ClearCell(0, -1, 1); }},
        {"advance that stays", [](auto& d) { return d.AdvancePoint(0, 2048, 2048); }},
        {"edit to the same values",
         [](auto& d) {
             return d.EditCells(0, TCellField::Cells, {{0, 1}}, 1, 1, QStringLiteral("x"));
         }},
        {"edit beyond the grid",
         [&](auto& d) {
             // The first pair alone would be a valid change. One cell outside the grid refuses the
             // whole edit, and cell 0 keeps its 1.
             return d.EditCells(0, TCellField::Cells, {{0, 7}, {cells, 1}}, 1, 1,
                                QStringLiteral("x"));
         }},
    };
    // The cases share one document without reloading, so this one snapshot, compared after the
    // last case, catches a stray write by any of them.
    const QByteArray before = SavedBytes();
    Doc.SetModified(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(c.Edit(Doc));
        EXPECT_EQ(0, Doc.UndoStack()->count());
        EXPECT_FALSE(Doc.Modified());
    }
    EXPECT_EQ(before, SavedBytes());
}

TEST_F(DesignDocumentTest, BackgroundImportKeepsOnlyChangedLevels)
{
    LoadText(kStart);
    // A level for each cell, zero except in two. The other zeros equal what the group already
    // holds, so only cells 3 and 11 may enter the command.
    uint8_t levels[kMaxCells] = {};
    levels[3] = 40;
    levels[11] = 255;
    const QByteArray before = SavedBytes();
    TAnnouncements said(Doc);
    ASSERT_TRUE(Doc.ImportShade(1, levels, 7));
    EXPECT_EQ("cells 2: 3 11", said.Take());
    EXPECT_EQ(40, Doc.Group(1).Shade[3]);
    EXPECT_EQ(255, Doc.Group(1).Shade[11]);
    EXPECT_EQ(0, Doc.Group(0).Shade[3]);
    const QByteArray after = SavedBytes();

    // The same levels again change nothing.
    EXPECT_FALSE(Doc.ImportShade(1, levels, 7));
    // The repeated import added no step, so a single undo takes back the first one.
    Doc.UndoStack()->undo();
    EXPECT_EQ("cells 2: 11 3, point 2/7", said.Take());
    EXPECT_EQ(before, SavedBytes());
    Doc.UndoStack()->redo();
    EXPECT_EQ(after, SavedBytes());
}

TEST_F(DesignDocumentTest, AStepByStepSessionUndoesToEachEarlierFile)
{
    LoadText("5x4");
    // files[i] holds the bytes after step i and files[0] those of the loaded design. Ten
    // assignments, ten advances, one move and one clear make 22 steps and 23 entries.
    std::vector<QByteArray> files{SavedBytes()};
    // Twelve clicks: assign 1..10 with advances, move 4, clear 7.
    int point = 1;
    for (int cell = 0; cell < 10; ++cell) {
        ASSERT_TRUE(Doc.AssignPoint(0, cell, point, point));
        files.push_back(SavedBytes());
        ASSERT_TRUE(Doc.AdvancePoint(0, point, point + 1));
        ++point;
        files.push_back(SavedBytes());
    }
    // Cell 19 is row 3, column 4 of the 5-wide grid. The 4 leaves cell 3 within the same step, and
    // 11 is the current point after the tenth advance.
    ASSERT_TRUE(Doc.AssignPoint(0, 19, 4, 11));
    files.push_back(SavedBytes());
    ASSERT_TRUE(Doc.ClearCell(0, 6, 11));
    files.push_back(SavedBytes());
    EXPECT_EQ(std::string(" 1  2  3  .  5\n"
                          " 6  .  8  9 10\n"
                          " .  .  .  .  .\n"
                          " .  .  .  .  4"),
              Cells().toStdString());

    // Each edit must be exactly one undo step: steps that merged or split would put the states out
    // of line or leave canUndo wrong at the end.
    for (size_t i = files.size() - 1; i > 0; --i) {
        ASSERT_TRUE(Doc.UndoStack()->canUndo());
        Doc.UndoStack()->undo();
        EXPECT_EQ(files[i - 1], SavedBytes()) << "undo to step " << i - 1;
    }
    EXPECT_FALSE(Doc.UndoStack()->canUndo());
    for (size_t i = 1; i < files.size(); ++i) {
        Doc.UndoStack()->redo();
        EXPECT_EQ(files[i], SavedBytes()) << "redo to step " << i;
    }
    EXPECT_FALSE(Doc.UndoStack()->canRedo());
}

TEST_F(DesignDocumentTest, WholeDesignChangesStartANewHistory)
{
    const QString name = Dir.filePath(QStringLiteral("design.wzd"));
    {
        TTextDesign design = DesignFromText("4x4\n1 . . .");
        ASSERT_EQ(QString(), SaveDesignFile(name, design.Header, *design.Groups));
    }
    const QString shortFile = Dir.filePath(QStringLiteral("short.wzd"));
    ASSERT_TRUE(WriteWholeFile(shortFile, ReadWholeFile(name).left(96 + 100)));
    const QString headerOnly = Dir.filePath(QStringLiteral("header.wzd"));
    ASSERT_TRUE(WriteWholeFile(headerOnly, ReadWholeFile(name).left(50)));

    const struct {
        const char* Name;
        std::function<void(TDesignDocument&)> Change;
        bool Keeps;
    } cases[] = {
        {"New", [](auto& d) { d.NewDesign(); }, false},
        {"grid size", [](auto& d) { d.SetGridSize(8, 8); }, false},
        {"load", [&](auto& d) { EXPECT_EQ(QString(), LoadDesignDocument(d, name)); }, false},
        {"load that ends inside the blocks",
         [&](auto& d) { EXPECT_NE(QString(), LoadDesignDocument(d, shortFile)); }, false},
        {"load refused before anything was read",
         [&](auto& d) { EXPECT_NE(QString(), LoadDesignDocument(d, headerOnly)); }, true},
        {"spacing and hardware", [](auto& d) { d.SetSpacing(3, 1); }, true},
        {"file name", [](auto& d) { d.SetFileName(QStringLiteral("x.wzd")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Doc.SetGridSize(4, 4);
        ASSERT_TRUE(Doc.AssignPoint(0, 0, 5, 5));
        ASSERT_TRUE(Doc.AssignPoint(0, 1, 6, 6));
        QSignalSpy resets(&Doc, &TDesignDocument::DesignReset);
        c.Change(Doc);
        EXPECT_EQ(c.Keeps ? 2 : 0, Doc.UndoStack()->count());
        EXPECT_EQ(c.Keeps ? 0 : 1, resets.count());
    }
}

TEST_F(DesignDocumentTest, ModifiedStateAndName)
{
    QSignalSpy modified(&Doc, &TDesignDocument::ModifiedChanged);
    QSignalSpy named(&Doc, &TDesignDocument::FileNameChanged);
    Doc.SetGridSize(4, 4);
    EXPECT_FALSE(Doc.Modified());
    ASSERT_TRUE(Doc.AssignPoint(0, 3, 1, 1));
    EXPECT_TRUE(Doc.Modified());
    Doc.SetFileName(Dir.filePath(QStringLiteral("a.wzd")));
    EXPECT_EQ(QString(), SaveDesignDocument(Doc));
    EXPECT_FALSE(Doc.Modified());
    Doc.UndoStack()->undo();
    EXPECT_TRUE(Doc.Modified());
    Doc.NewDesign();
    EXPECT_FALSE(Doc.Modified());
    EXPECT_EQ(QString(), Doc.FileName());
    EXPECT_EQ(40, Doc.Header().Width);
    EXPECT_EQ(4, modified.count()); // set, saved, undone, New
    EXPECT_EQ(2, named.count());

    // A save that fails keeps the design modified.
    ASSERT_TRUE(Doc.AssignPoint(0, 3, 1, 1));
    Doc.SetFileName(Dir.filePath(QStringLiteral("no/such/folder/a.wzd")));
    EXPECT_NE(QString(), SaveDesignDocument(Doc));
    EXPECT_TRUE(Doc.Modified());
}

TEST_F(DesignDocumentTest, CellsOutsideTheGridAreNeitherReadNorWritten)
{
    // A 4 x 4 grid ends at cell 15, but a group's storage goes on, and the file carries a 7 in
    // cell 20.
    LoadText("4x4\ncell 20 = 7\n1 . . .");
    // Column 4 of row 0 would compute to index 4, the first cell of row 1, so each coordinate is
    // checked by itself and not just the result.
    EXPECT_EQ(-1, Doc.CellIndex(4, 0));
    EXPECT_EQ(-1, Doc.CellIndex(0, 4));
    EXPECT_EQ(-1, Doc.CellIndex(-1, 0));
    EXPECT_EQ(15, Doc.CellIndex(3, 3));
    EXPECT_EQ(0, Doc.CellValue(0, 20));
    // Assigning 7 in the grid leaves the 7 beyond it, as the model's own assignment does.
    ASSERT_TRUE(Doc.AssignPoint(0, 1, 7, 7));
    EXPECT_EQ(7, Doc.Group(0).Cells[20]);
}

TEST_F(DesignDocumentTest, TheHistoryStaysWithinItsBudgetAndUndoesExactlyWithinIt)
{
    // Steps of a session on a full 64 x 32 group: whole-chain edits (every cell renumbered),
    // clicks, and drags (a macro of edits), each followed by the bytes it leaves.
    Doc.SetGridSize(64, 32);
    // Cell k gets number k + 1, so the group is full and a whole-chain edit touches every cell.
    std::vector<std::pair<int, int>> fill;
    for (int k = 0; k < kMaxCells; ++k)
        fill.emplace_back(k, k + 1);
    ASSERT_TRUE(Doc.EditCells(0, TCellField::Cells, fill, 1, 1, QStringLiteral("fill")));
    // The cost of one whole-chain step, measured instead of assumed; it exceeds the bare change
    // records because a command has a size of its own.
    const qint64 wholeStep = Doc.HistoryBytes();
    EXPECT_GT(wholeStep, qint64(kMaxCells * sizeof(TCellChange)));
    // Room for about ten whole-chain steps.
    Doc.SetHistoryBudget(10 * wholeStep);

    // states[i] and points[i] belong together: the bytes and the current point after step i, with
    // index 0 for the filled grid.
    std::vector<QByteArray> states{SavedBytes()};
    std::vector<int> points{1};
    int point = 1;
    for (int step = 1; step <= 60; ++step) {
        switch (step % 3) {
        case 0: { // the whole chain shifted round by step
            std::vector<std::pair<int, int>> values;
            // Shifts by step and wraps within 1 to kMaxCells. With 2048 cells and step 3, 1
            // becomes 4 and 2048 becomes (2048 + 2) % 2048 + 1 = 3. An emptied cell becomes 3 as
            // well, so no cell stays 0.
            for (int k = 0; k < kMaxCells; ++k)
                values.emplace_back(k, (Doc.CellValue(0, k) + step - 1) % kMaxCells + 1);
            ASSERT_TRUE(
                Doc.EditCells(0, TCellField::Cells, values, point, step, QStringLiteral("whole")));
            break;
        }
        case 1: // a click that moves a number
            ASSERT_TRUE(Doc.AssignPoint(0, step * 7 % kMaxCells, step, point));
            break;
        case 2: // a drag of three cells, one step
            // The macro makes the three edits one entry on the stack, so it is undone, counted and
            // dropped as a whole. In step 2, cells 2, 3 and 4 get 2000, 2001 and 2002.
            Doc.UndoStack()->beginMacro(QStringLiteral("drag"));
            for (int k = 0; k < 3; ++k)
                Doc.EditCells(0, TCellField::Cells, {{step + k, 2000 + k}}, point, step,
                              QStringLiteral("drag"));
            Doc.UndoStack()->endMacro();
            break;
        }
        point = step;
        points.push_back(point);
        states.push_back(SavedBytes());
        EXPECT_LE(Doc.HistoryBytes(), Doc.HistoryBudget()) << "after step " << step;
    }
    // Older steps are gone, the newer ones all kept.
    const int kept = Doc.UndoStack()->count();
    // 20 of the 60 steps rewrite the whole chain and the budget holds about ten such steps, so
    // older ones must go. Clicks and drags cost little beside them, which puts about 30 steps
    // within reach; 20 leaves a margin.
    EXPECT_LT(kept, 60);
    EXPECT_GE(kept, 20);

    TAnnouncements said(Doc);
    for (int k = 0; k < kept; ++k) {
        ASSERT_TRUE(Doc.UndoStack()->canUndo());
        Doc.UndoStack()->undo();
        // With 61 states, the first undo (k = 0) must give states[59], the one before step 60. The
        // last gives states[60 - kept], not the filled grid, as the steps before it were dropped.
        const size_t at = states.size() - 2 - size_t(k);
        ASSERT_EQ(states[at], SavedBytes()) << "undo " << k + 1;
        // The point current before the step is selected again.
        ASSERT_FALSE(said.Lines.isEmpty());
        // Only the last line counts: the changed cells come before it, and a drag announces the
        // point once for each of its three edits.
        EXPECT_EQ(said.Lines.last(), QStringLiteral("point 1/%1").arg(points[at]));
        said.Lines.clear();
    }
    EXPECT_FALSE(Doc.UndoStack()->canUndo());
    for (int k = 0; k < kept; ++k)
        Doc.UndoStack()->redo();
    EXPECT_EQ(states.back(), SavedBytes());

    // The budget shrunk: the history follows at once, the newest step kept whatever its size.
    Doc.SetHistoryBudget(1);
    EXPECT_EQ(Doc.UndoStack()->count(), 1);
    // The step left is step 60, since all were redone before the budget shrank.
    Doc.UndoStack()->undo();
    EXPECT_EQ(states[states.size() - 2], SavedBytes());
    // A new history holds nothing.
    Doc.NewDesign();
    EXPECT_EQ(Doc.HistoryBytes(), 0);
}

// The save question and the title's mark follow the history's saved state; the modified flag
// itself rises with every edit and stays up through undo.
TEST_F(DesignDocumentTest, UnsavedFollowsTheHistorysSavedState)
{
    Doc.SetGridSize(4, 4);
    Doc.SetFileName(Dir.filePath(QStringLiteral("a.wzd")));
    QSignalSpy unsavedSpy(&Doc, &TDesignDocument::UnsavedChanged);
    struct TStep {
        const char* Name;
        std::function<void()> Run;
        bool Modified;
        bool Unsaved;
    };
    QUndoStack& history = *Doc.UndoStack();
    const TStep steps[] = {
        {"a point", [&] { Doc.AssignPoint(0, 1, 1, 1); }, true, true},
        {"saved", [&] { EXPECT_EQ(QString(), SaveDesignDocument(Doc)); }, false, false},
        {"a click that changes nothing", [&] { Doc.MarkEdited(); }, true, false},
        {"another point", [&] { Doc.AssignPoint(0, 2, 2, 2); }, true, true},
        {"undone to the saved state", [&] { history.undo(); }, true, false},
        {"undone below it", [&] { history.undo(); }, true, true},
        {"redone to it", [&] { history.redo(); }, true, false},
        {"redone beyond it", [&] { history.redo(); }, true, true},
        {"undone to it again", [&] { history.undo(); }, true, false},
        {"spacing changed outside the history", [&] { Doc.SetModified(true); }, true, true},
        {"saved again", [&] { EXPECT_EQ(QString(), SaveDesignDocument(Doc)); }, false, false},
        {"a point before a new history", [&] { Doc.AssignPoint(0, 3, 3, 3); }, true, true},
        {"the new history", [&] { Doc.SetGridSize(5, 5); }, true, true},
        {"nothing left to undo back to", [&] { history.undo(); }, true, true},
        {"New", [&] { Doc.NewDesign(); }, false, false},
    };
    for (const TStep& step : steps) {
        step.Run();
        EXPECT_EQ(Doc.Modified(), step.Modified) << step.Name;
        EXPECT_EQ(Doc.Unsaved(), step.Unsaved) << step.Name;
        ASSERT_FALSE(unsavedSpy.isEmpty()) << step.Name;
        EXPECT_EQ(unsavedSpy.last().at(0).toBool(), step.Unsaved) << step.Name;
    }
}

// A history shortened to its budget keeps the saved state where it was, or loses it with the
// steps dropped.
TEST_F(DesignDocumentTest, AShortenedHistoryKeepsItsSavedState)
{
    Doc.SetGridSize(8, 8);
    Doc.SetFileName(Dir.filePath(QStringLiteral("a.wzd")));
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(Doc.AssignPoint(0, k, k + 1, k + 1));
    const qint64 step = Doc.HistoryBytes() / 4;
    Doc.SetHistoryBudget(7 * step); // trimmed to five steps of room once over seven
    EXPECT_EQ(QString(), SaveDesignDocument(Doc));
    for (int k = 4; k < 8; ++k)
        ASSERT_TRUE(Doc.AssignPoint(0, k, k + 1, k + 1));
    ASSERT_LT(Doc.UndoStack()->count(), 8);
    ASSERT_GT(Doc.UndoStack()->count(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Doc.Unsaved()) << k;
        Doc.UndoStack()->undo();
    }
    EXPECT_FALSE(Doc.Unsaved());
    EXPECT_EQ(Doc.CellValue(0, 4), 0);
    EXPECT_EQ(Doc.CellValue(0, 3), 4);

    // Saved at the newest step, then the saved state dropped by later ones.
    for (int k = 4; k < 8; ++k)
        ASSERT_TRUE(Doc.AssignPoint(0, k, k + 1, k + 1));
    EXPECT_EQ(QString(), SaveDesignDocument(Doc));
    for (int k = 8; k < 20; ++k)
        ASSERT_TRUE(Doc.AssignPoint(0, k, k + 1, k + 1));
    while (Doc.UndoStack()->canUndo()) {
        Doc.UndoStack()->undo();
        EXPECT_TRUE(Doc.Unsaved()) << Doc.UndoStack()->index();
    }
}
