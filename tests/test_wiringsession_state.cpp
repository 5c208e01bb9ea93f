// The wiring session (group, point, settle, selection, magnification) and the tool bar's two
// controls as views of it, without a main window.
#include "app/SessionViews.h"
#include "app/SpinEdit.h"
#include "design/DesignDocument.h"
#include "design/WiringSession.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Drives a wiring session through its setters and compares the stored values with the signals
// raised, then binds a combo box and a spin box to a session and checks that changes pass both
// ways. The point has two ways in: SetPoint clamps to 1 to 2048, while typed text is taken without
// that limit. Groups are zero-based, 0 to 15, and a signal of its own tells a user's choice from a
// program's change. In the view tests the widget gets its items or range before it is connected,
// and key events play the user.
TEST(WiringSession, SetPointClampsAndAnnouncesOnlyATextChange)
{
    TDesignDocument document;
    TWiringSession session(document);
    QSignalSpy changes(&session, &TWiringSession::PointChanged);
    const struct {
        int set;
        int point;
        // A running total over the whole table, so the rows depend on their order: 5, 5, 0, -7
        // gives 1, 1, 2, 2, since -7 clamps to the 1 that 0 left behind.
        int changes; // announcements so far
    } cases[] = {{5, 5, 1}, {5, 5, 1}, {0, 1, 2}, {-7, 1, 2}, {2049, 2048, 3}, {2048, 2048, 3}};
    for (const auto& c : cases) {
        session.SetPoint(c.set);
        EXPECT_EQ(session.Point(), c.point) << c.set;
        EXPECT_EQ(session.PointText(), QString::number(c.point)) << c.set;
        EXPECT_EQ(changes.count(), c.changes) << c.set;
    }
}

TEST(WiringSession, TypedTextIsUnboundedAndRestartsTheSettle)
{
    TDesignDocument document;
    TWiringSession session(document);
    int ticksSeen = -1;
    // The lambda runs inside the signal, so it records the tick count as a listener finds it: 0 is
    // needed by then, not just once SetPointText has returned.
    QObject::connect(&session, &TWiringSession::PointChanged,
                     [&] { ticksSeen = session.Indication.FIdleTicks; });
    const struct {
        const char* text;
        int point;
    } cases[] = {{"3000", 3000}, {"", 1}, {"0", 0}, {" 12 ", 12}, {"x", 1}};
    for (const auto& c : cases) {
        session.Indication.FIdleTicks = 7;
        session.SetPointText(QString::fromLatin1(c.text));
        EXPECT_EQ(session.Point(), c.point) << c.text;
        EXPECT_EQ(ticksSeen, 0) << "restarted before the announcement: " << c.text;
    }
    // The session still holds "x" from the last row, so the tick count keeps its 7.
    session.Indication.FIdleTicks = 7;
    session.SetPointText(QStringLiteral("x"));
    EXPECT_EQ(session.Indication.FIdleTicks, 7) << "the same text is no change";
}

TEST(WiringSession, GroupChosenOnlyByTheUser)
{
    TDesignDocument document;
    TWiringSession session(document);
    QSignalSpy changed(&session, &TWiringSession::GroupChanged);
    QSignalSpy chosen(&session, &TWiringSession::GroupChosen);
    session.SetGroup(4);
    session.SetGroup(4);
    // 99 clamps to 15, the last group, and counts as the second change; the repeated 4 counts as
    // none.
    session.SetGroup(99);
    EXPECT_EQ(session.Group(), 15);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(chosen.count(), 0);
    session.ChooseGroup(15); // the same group chosen again is still a choice
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 15);
    EXPECT_EQ(&session.CurrentBlock(), &document.Group(15));
}

TEST(WiringSession, CellsSelectionAndPointer)
{
    TDesignDocument document;
    TDesignHeader header = document.Header();
    header.Width = 6;
    header.Height = 4;
    document.SetHeader(header);
    TWiringSession session(document);
    session.SetStep(8);
    EXPECT_EQ(session.CellAt(0, 0), QPoint(0, 0));
    EXPECT_EQ(session.CellAt(15, 16), QPoint(1, 2));
    // Negative pixels round down: -1 and -8 both fall in cell -1, and -9 in -2. Cutting towards
    // zero would put -1 into cell 0, inside the grid.
    EXPECT_EQ(session.CellAt(-1, -8), QPoint(-1, -1));
    EXPECT_EQ(session.CellAt(-9, 0), QPoint(-2, 0));
    EXPECT_TRUE(session.InGrid(QPoint(0, 0)));
    EXPECT_FALSE(session.InGrid(QPoint(-1, 0)));
    EXPECT_FALSE(session.InGrid(QPoint(document.Header().Width, 0)));

    QSignalSpy selection(&session, &TWiringSession::SelectionChanged);
    // The corners are given in reverse and come back ordered. Row 4 is past the grid's last row,
    // 3, and is still kept.
    session.SetSelection(QRect(QPoint(3, 4), QPoint(1, 2)));
    EXPECT_TRUE(session.HasSelection());
    EXPECT_EQ(session.Selection(), QRect(QPoint(1, 2), QPoint(3, 4)));
    session.SetPointerCell(QPoint(2, 2));
    // A new design takes the selection and the pointed cell away.
    document.NewDesign();
    EXPECT_FALSE(session.HasSelection());
    EXPECT_EQ(session.PointerCell(), QPoint(-1, -1));
    EXPECT_EQ(selection.count(), 2);
}

TEST(SessionViews, GroupSelectorFollowsBothWaysAndOnlyTheUserChooses)
{
    TDesignDocument document;
    TWiringSession session(document);
    QComboBox selector;
    for (int g = 1; g <= kGroupCount; ++g)
        selector.addItem(QString::number(g));
    ConnectGroupSelector(selector, session);
    QSignalSpy chosen(&session, &TWiringSession::GroupChosen);
    QSignalSpy activated(&selector, &QComboBox::activated);

    // Index 3 shows the text "4": indexes are the zero-based groups, labels count from 1.
    selector.setCurrentIndex(3); // the program's setting
    EXPECT_EQ(session.Group(), 3);
    session.SetGroup(6);
    EXPECT_EQ(selector.currentIndex(), 6);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(activated.count(), 0);

    // The user's choice, through the keyboard of the closed list.
    selector.show();
    selector.setFocus();
    QTest::keyClick(&selector, Qt::Key_Down);
    EXPECT_EQ(session.Group(), 7);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 7);
}

TEST(SessionViews, PointBoxFollowsBothWaysWithItsRules)
{
    TDesignDocument document;
    TWiringSession session(document);
    QWidget window;
    // The layout makes window the parent of both widgets, and it deletes them. window is declared
    // after session, so the box goes before the session it is connected to.
    auto* layout = new QVBoxLayout(&window);
    auto* box = new TSpinEdit;
    auto* other = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(box);
    layout->addWidget(other);
    box->setRange(1, kMaxCells);
    ConnectPointBox(*box, session);
    int boxChanges = 0;
    QObject::connect(box, &TSpinEdit::Change, [&] { ++boxChanges; });
    QSignalSpy changes(&session, &TWiringSession::PointChanged);

    // The program's setting: clamped, shown, the box's change event fired inside it.
    session.SetPoint(3000);
    EXPECT_EQ(box->text(), QStringLiteral("2048"));
    EXPECT_EQ(boxChanges, 1);
    EXPECT_EQ(changes.count(), 1);
    session.SetPoint(2048);
    EXPECT_EQ(boxChanges, 1) << "the same text raises no change event";
    EXPECT_EQ(changes.count(), 1);

    // Typing: every text change reaches the session at once, unbounded until the box is left.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    QApplication::processEvents();
    box->Editor()->selectAll();
    QTest::keyClicks(box->Editor(), QStringLiteral("12"));
    EXPECT_EQ(session.PointText(), QStringLiteral("12"));
    EXPECT_EQ(changes.count(), 3); // "1", "12"
    // Selecting first makes the key replace "12" in one change, the fourth; emptying the box is
    // the fifth.
    box->Editor()->selectAll();
    QTest::keyClick(box->Editor(), Qt::Key_0);
    EXPECT_EQ(session.PointText(), QStringLiteral("0"));
    EXPECT_EQ(session.Point(), 0);
    box->Editor()->setText(QString()); // emptied: reads as 1
    EXPECT_EQ(session.PointText(), QString());
    EXPECT_EQ(session.Point(), 1);
    EXPECT_EQ(changes.count(), 5);
    // The 0 stays until focus leaves; then the box raises it to its minimum, 1, and the session
    // takes the new text.
    box->Editor()->setText(QStringLiteral("0"));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("1"));
    EXPECT_EQ(session.PointText(), QStringLiteral("1"));
}
