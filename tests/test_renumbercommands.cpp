// Renumbering as document commands, without a window: each operation one step of the history,
// checked cell by cell, undone back to the saved file's bytes and redone.
#include "design/DesignDocument.h"
#include "design/RenumberCommands.h"
#include "files/DesignFile.h"
#include "tests/DesignText.h"
#include "tests/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kSide = 20;
constexpr int kChain = 100;

// Cell of point p in the fixture's chain: a snake over rows 0 to 4 from the top left, so that
// neighbours in the chain are neighbours on the grid; group 3 holds a chain of its own.
int ChainCell(int p)
{
    const int k = p - 1;
    const int row = k / kSide;
    const int column = row % 2 == 0 ? k % kSide : kSide - 1 - k % kSide;
    return column + (row + 3) * kSide;
}

class RenumberCommandsTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TDesignDocument Doc;
    int Files = 0;

    void SetUp() override
    {
        TDesignHeader header{};
        header.Width = kSide;
        header.Height = kSide;
        auto groups = NewGroups();
        for (int p = 1; p <= kChain; ++p)
            (*groups)[0].Cells[ChainCell(p)] = uint16_t(p);
        for (int p = 1; p <= 30; ++p)
            (*groups)[2].Cells[400 - p] = uint16_t(p);
        const QString name = Dir.filePath(QStringLiteral("chain.wzd"));
        ASSERT_EQ(QString(), SaveDesignFile(name, header, *groups));
        ASSERT_EQ(QString(), LoadDesignDocument(Doc, name));
    }

    QByteArray SavedBytes()
    {
        return SavedDocumentBytes(Doc, Dir.filePath(QStringLiteral("out%1.wzd").arg(++Files)));
    }

    // Every cell of group 1 against the number map gives the cell's original number.
    void ExpectChain(const std::function<int(int)>& map)
    {
        std::vector<int> want(kSide * kSide, 0);
        for (int p = 1; p <= kChain; ++p)
            want[ChainCell(p)] = map(p);
        for (int cell = 0; cell < kSide * kSide; ++cell)
            ASSERT_EQ(Doc.CellValue(0, cell), want[cell]) << "cell " << cell;
    }
};

} // namespace

TEST_F(RenumberCommandsTest, EachOperationIsOneStepUndoneToTheSavedBytes)
{
    const struct {
        const char* name;
        std::function<TRenumberResult(TDesignDocument&)> run;
        std::function<int(int)> map; // new number of original point p (0: emptied)
        int current;
    } cases[] = {
        {"insert before 40", [](TDesignDocument& d) { return InsertPointBefore(d, 0, 40, 57); },
         [](int p) { return p >= 40 ? p + 1 : p; }, 40},
        {"delete 60", [](TDesignDocument& d) { return DeletePoint(d, 0, 60, 57); },
         [](int p) { return p == 60  ? 0
                            : p > 60 ? p - 1
                                     : p; }, 60},
        {"reverse 10..30", [](TDesignDocument& d) { return ReversePoints(d, 0, 10, 30, 57); },
         [](int p) { return p >= 10 && p <= 30 ? 40 - p : p; }, 10},
        {"shift 70..80 by 5", [](TDesignDocument& d) { return ShiftPoints(d, 0, 70, 80, 5, 57); },
         [](int p) {
             if (p >= 70 && p <= 80)
                 return p + 5;
             return p >= 81 && p <= 85 ? p - 11 : p;
         },
         75},
        {"shift 70..80 by -5", [](TDesignDocument& d) { return ShiftPoints(d, 0, 70, 80, -5, 57); },
         [](int p) {
             if (p >= 70 && p <= 80)
                 return p - 5;
             return p >= 65 && p <= 69 ? p + 11 : p;
         },
         65},
    };
    const QByteArray original = SavedBytes();
    const QString group3 = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(Doc.Group(2).Cells), sizeof Doc.Group(2).Cells)
            .toHex());
    QUndoStack* stack = Doc.UndoStack();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy restored(&Doc, &TDesignDocument::PointRestored);
        const TRenumberResult result = c.run(Doc);
        ASSERT_TRUE(result.Ok());
        EXPECT_EQ(stack->count(), 1);
        EXPECT_TRUE(Doc.Modified());
        ExpectChain(c.map);
        // The command selects the point the operation leaves current, and undo the one before.
        ASSERT_EQ(restored.count(), 1);
        EXPECT_EQ(restored.last().at(1).toInt(), c.current);
        EXPECT_EQ(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(Doc.Group(2).Cells),
                                                 sizeof Doc.Group(2).Cells)
                                          .toHex()),
                  group3)
            << "another group is not touched";
        const QByteArray after = SavedBytes();

        stack->undo();
        EXPECT_EQ(restored.last().at(1).toInt(), 57);
        ExpectChain([](int p) { return p; });
        EXPECT_EQ(SavedBytes(), original);
        stack->redo();
        ExpectChain(c.map);
        EXPECT_EQ(SavedBytes(), after);
        stack->undo();
        EXPECT_EQ(SavedBytes(), original);
    }
}

TEST_F(RenumberCommandsTest, RefusalsPushNothing)
{
    const QByteArray original = SavedBytes();
    Doc.SetModified(false);
    TRenumberResult results[] = {
        DeletePoint(Doc, 0, 101, 1),         InsertPointBefore(Doc, 0, 101, 1),
        ReversePoints(Doc, 0, 101, 200, 1),  ShiftPoints(Doc, 0, 90, 100, 1950, 1),
        ShiftPoints(Doc, 0, 10, 20, -10, 1),
    };
    for (const TRenumberResult& result : results)
        EXPECT_FALSE(result.Ok()) << RenumberMessage(result).toStdString();
    TFillRequest request; // the top left cells hold nothing, but 1.. are held elsewhere
    request.Column1 = 3;
    request.Row1 = 1;
    EXPECT_EQ(FillRectangle(Doc, 0, request, 1).Error, TRenumberError::Collision);
    EXPECT_EQ(Doc.UndoStack()->count(), 0);
    EXPECT_FALSE(Doc.Modified());
    EXPECT_EQ(SavedBytes(), original);
}

TEST_F(RenumberCommandsTest, FillIsOneStep)
{
    // 10 x 3 empty cells at the bottom, numbered on from the chain's end in snake order.
    TFillRequest request;
    request.Column0 = 5;
    request.Row0 = 17;
    request.Column1 = 14;
    request.Row1 = 19;
    request.Snake = true;
    request.Corner = TFillCorner::BottomRight;
    request.First = kChain + 1;
    const QByteArray original = SavedBytes();
    QSignalSpy restored(&Doc, &TDesignDocument::PointRestored);
    const TRenumberResult result = FillRectangle(Doc, 0, request, kChain + 1);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.Changes.size(), 30u);
    EXPECT_EQ(restored.last().at(1).toInt(), kChain + 30);
    EXPECT_EQ(Doc.CellValue(0, 14 + 19 * kSide), 101); // the bottom right corner first
    EXPECT_EQ(Doc.CellValue(0, 5 + 19 * kSide), 110);
    EXPECT_EQ(Doc.CellValue(0, 5 + 18 * kSide), 111); // the next row runs back
    EXPECT_EQ(Doc.CellValue(0, 14 + 17 * kSide), 121);
    EXPECT_EQ(Doc.CellValue(0, 5 + 17 * kSide), 130);
    EXPECT_EQ(Doc.UndoStack()->count(), 1);
    Doc.UndoStack()->undo();
    EXPECT_EQ(SavedBytes(), original);
}

TEST_F(RenumberCommandsTest, DragIsOneStepAndEscTakesItBack)
{
    const QByteArray original = SavedBytes();
    QUndoStack* stack = Doc.UndoStack();
    // Row 10 is empty: a drag from column 2 to 16 in three samples numbers 15 cells on from 101.
    {
        TDocumentDrag drag(Doc, 0, kChain + 1);
        drag.Press(2, 10);
        EXPECT_EQ(Doc.CellValue(0, 2 + 10 * kSide), 101) << "each step shows at once";
        drag.MoveTo(9, 10);
        drag.MoveTo(16, 10);
        EXPECT_TRUE(drag.Commit());
        EXPECT_EQ(drag.LastPoint(), 115);
    }
    EXPECT_EQ(stack->count(), 1);
    for (int c = 2; c <= 16; ++c)
        EXPECT_EQ(Doc.CellValue(0, c + 10 * kSide), 99 + c);
    const QByteArray dragged = SavedBytes();
    stack->undo();
    EXPECT_EQ(SavedBytes(), original);
    stack->redo();
    EXPECT_EQ(SavedBytes(), dragged);
    stack->undo();

    // Aborted: the cells are back and the history holds nothing to redo.
    {
        TDocumentDrag drag(Doc, 0, kChain + 1);
        drag.Press(0, 12);
        drag.MoveTo(8, 12);
        EXPECT_EQ(Doc.CellValue(0, 8 + 12 * kSide), 109);
        drag.Abort();
    }
    EXPECT_EQ(SavedBytes(), original);
    EXPECT_EQ(stack->index(), 0);
    EXPECT_FALSE(stack->canRedo());

    // A press on a numbered cell without a move numbers nothing and leaves no step.
    {
        TDocumentDrag drag(Doc, 0, 5);
        drag.Press(0, 3);
        EXPECT_FALSE(drag.Commit());
        EXPECT_EQ(drag.LastPoint(), 1);
    }
    EXPECT_EQ(stack->index(), 0);
}

// Another edit of the document while a drag is open commits the drag first, so that each is
// one step of its own and the drag numbers nothing more; a change of the whole design too.
TEST_F(RenumberCommandsTest, AnotherEditCommitsAnOpenDragFirst)
{
    const QByteArray original = SavedBytes();
    QUndoStack* stack = Doc.UndoStack();
    const struct {
        const char* what;
        std::function<void()> edit;
        int steps; // after the drag and the edit
    } cases[] = {
        {"a click", [&] { Doc.AssignPoint(0, 19 + 15 * kSide, 200, 103); }, 2},
        {"a renumbering", [&] { InsertPointBefore(Doc, 0, 102, 103); }, 2},
        {"an edit of another group", [&] { Doc.ClearCell(2, 399, 1); }, 2},
        {"a new grid", [&] { Doc.SetGridSize(kSide, kSide); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int interrupted = 0;
        {
            TDocumentDrag drag(Doc, 0, kChain + 1);
            drag.OnInterrupted([&] { ++interrupted; });
            drag.Press(0, 15);
            drag.MoveTo(2, 15);
            c.edit();
            EXPECT_EQ(interrupted, 1);
            EXPECT_FALSE(drag.Open());
            EXPECT_FALSE(Doc.GestureOpen());
            drag.MoveTo(6, 15);
            EXPECT_FALSE(drag.Commit());
        }
        EXPECT_EQ(interrupted, 1);
        EXPECT_EQ(stack->count(), c.steps);
        for (int col = 3; col <= 6; ++col)
            EXPECT_EQ(Doc.CellValue(0, col + 15 * kSide), 0) << "numbered after its end";
        if (c.steps == 0) {
            ASSERT_EQ(QString(),
                      LoadDesignDocument(Doc, Dir.filePath(QStringLiteral("chain.wzd"))));
            continue;
        }
        stack->undo();
        EXPECT_EQ(Doc.CellValue(0, 2 + 15 * kSide), 103) << "the edit's undo took the drag too";
        stack->undo();
        EXPECT_EQ(SavedBytes(), original);
        stack->clear();
    }
}
