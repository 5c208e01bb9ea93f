// Tests of the setup dialog: its layout and texts, the grid-size check of OK, the spin edits'
// correction when the focus leaves them, and the keys and buttons that close it (or do not).
#include "app/SetupFrm.h"

#include "app/SpinEdit.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Scripted prompts that also keep the caption and the owner of each OK-only message.
class TMessagePrompts : public TScriptedPrompts {
public:
    // Captions and Owners grow together with Messages, one entry for each message, so the same
    // index belongs to the same prompt.
    QStringList Captions;
    // The owners are only compared, never used: a pointer kept here is left dangling once its
    // dialog is replaced.
    QList<QWidget*> Owners;

    void ShowMessage(QWidget* owner, const QString& text, const QString& caption) override
    {
        // The base class still records the text, and the tests read it from Messages.
        TScriptedPrompts::ShowMessage(owner, text, caption);
        Captions << caption;
        Owners << owner;
    }
};

class SetupForm : public ::testing::Test {
protected:
    // Some tests call this again to get a fresh dialog, because an accepted or cancelled one is
    // closed.
    void SetUp() override { Form = std::make_unique<TFormSetup>(nullptr, Prompts); }

    // Shows the dialog (not modal, so that the test goes on) as the active window.
    void ShowActive()
    {
        Form->show();
        // Keyboard focus needs an active window. Without the wait, the focus checks and typed keys
        // could come too early.
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // SetValue clamps to the range, so a value outside it cannot be entered this way; Type is
    // there for that.
    void Fill(int width, int height)
    {
        Form->spWidth->SetValue(width);
        Form->spHeight->SetValue(height);
    }

    // Replaces the text of a spin edit by typing, as the user does.
    void Type(TSpinEdit* spin, const QString& text)
    {
        spin->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(spin->hasFocus());
        QLineEdit* edit = spin->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Selecting and deleting first makes an empty text work too: typing nothing would leave
        // the old number in place.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The dialog's result after a click on OK, or -1 while it is still open.
    int ClickOK()
    {
        QTest::mouseClick(Form->BtnOK, Qt::LeftButton);
        // -1 is neither Accepted nor Rejected, so an open dialog cannot be taken for a closed one.
        return Form->isVisible() ? -1 : Form->result();
    }

    // Declared before Form, so it is destroyed after it: the dialog works with this object for as
    // long as it lives.
    TMessagePrompts Prompts;
    std::unique_ptr<TFormSetup> Form;
};

TEST_F(SetupForm, WindowControlsTextsAndLayout)
{
    EXPECT_EQ(Form->objectName(), "FormSetup");
    EXPECT_EQ(Form->windowTitle(), "设 置");
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(Form->minimumSize(), QSize(219, 131));
    EXPECT_EQ(Form->maximumSize(), QSize(219, 131));
    EXPECT_EQ(Form->size(), QSize(219, 131));
    const Qt::WindowFlags flags = Form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Dialog));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(Form->font().family(), "宋体");
    EXPECT_EQ(Form->font().pixelSize(), 12);

    struct TControl {
        QWidget* Widget;
        const char* Name;
        QString Text; // empty: no text
        QRect Rect;   // labels: only the position counts, they size themselves
        bool IsLabel;
    };
    const TControl controls[] = {
        {Form->BtnOK, "BtnOK", "确  定", {32, 100, 61, 21}, false},
        {Form->BtnCancel, "BtnCancel", "退  出", {128, 100, 61, 21}, false},
        {Form->Label1, "Label1", "宽  度", {12, 16, 0, 0}, true},
        {Form->Label2, "Label2", "高  度", {12, 40, 0, 0}, true},
        {Form->spWidth, "spWidth", "", {52, 12, 49, 21}, false},
        {Form->spHeight, "spHeight", "", {52, 36, 49, 21}, false},
        {Form->Label3, "Label3", "间  距", {120, 16, 0, 0}, true},
        {Form->spSpace, "spSpace", "", {160, 12, 45, 21}, false},
        {Form->Label4, "Label4", "硬  件", {120, 40, 0, 0}, true},
        {Form->P08P16, "P08P16", "", {160, 36, 45, 20}, false},
        {Form->Label5, "Label5", "显示放大", {60, 72, 0, 0}, true},
        {Form->spStep, "spStep", "", {112, 68, 37, 21}, false},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(c.Widget, nullptr);
        EXPECT_EQ(c.Widget->objectName(), c.Name);
        EXPECT_EQ(Form->findChild<QWidget*>(c.Name), c.Widget);
        EXPECT_EQ(c.Widget->parentWidget(), Form.get());
        if (c.IsLabel) {
            EXPECT_EQ(c.Widget->pos(), c.Rect.topLeft());
            // The cast is unchecked and relies on IsLabel being right in the table.
            EXPECT_EQ(static_cast<QLabel*>(c.Widget)->text(), c.Text);
            EXPECT_EQ(c.Widget->size(), c.Widget->sizeHint());
        } else {
            EXPECT_EQ(c.Widget->geometry(), c.Rect);
        }
        if (auto* button = qobject_cast<QPushButton*>(c.Widget)) {
            EXPECT_EQ(button->text(), c.Text);
            // A QDialog makes its buttons auto-default unless told otherwise, and Enter in a spin
            // edit could then press one of them.
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
        }
    }

    struct TRange {
        TSpinEdit* Spin;
        int Minimum, Maximum, Initial;
    };
    const TRange ranges[] = {
        {Form->spWidth, 4, 512, 40},
        {Form->spHeight, 4, 512, 40},
        {Form->spSpace, 0, 128, 0},
        {Form->spStep, 2, 16, 2},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.Spin->objectName().toStdString());
        EXPECT_EQ(r.Spin->minimum(), r.Minimum);
        EXPECT_EQ(r.Spin->maximum(), r.Maximum);
        EXPECT_EQ(r.Spin->Value(), r.Initial);
    }
    EXPECT_FALSE(Form->P08P16->isEditable());
    ASSERT_EQ(Form->P08P16->count(), 2);
    EXPECT_EQ(Form->P08P16->itemText(0), "P08");
    EXPECT_EQ(Form->P08P16->itemText(1), "P16");
    EXPECT_EQ(Form->P08P16->currentIndex(), 0);
}

TEST_F(SetupForm, OKHoldsTheFocusAndTabFollowsTheControlOrder)
{
    ShowActive();
    EXPECT_EQ(QApplication::focusWidget(), Form->BtnOK);

    // the control that holds the focus (a spin edit's text field counts as the spin edit)
    const QList<QWidget*> members = {Form->BtnOK,   Form->BtnCancel, Form->spWidth, Form->spHeight,
                                     Form->spSpace, Form->P08P16,    Form->spStep};
    // The focus sits in the text field inside a spin edit, so the search climbs the parents until
    // it meets a listed control.
    auto focused = [&]() -> QWidget* {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (members.contains(w))
                return w;
        return nullptr;
    };
    QList<QWidget*> order;
    // One round more than there are controls. The focus is noted before Tab is pressed, so the
    // list starts with OK and the eighth entry shows the return to it.
    for (int i = 0; i < members.size() + 1; ++i) {
        order << focused();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QList<QWidget*> expected = members;
    expected << Form->BtnOK; // and round again
    EXPECT_EQ(order, expected);
}

TEST_F(SetupForm, OKAcceptsAGridOfAtMost2048Cells)
{
    struct TCase {
        int Width, Height;
        bool Accepted;
    };
    // The limit is the product, not the sides: 32 * 64 and 512 * 4 are exactly 2048 and pass,
    // while 33 * 64 = 2112 and 512 * 5 = 2560 do not.
    const TCase cases[] = {
        {32, 64, true},  {512, 4, true},  {4, 512, true},  {40, 40, true},
        {33, 64, false}, {64, 33, false}, {512, 5, false}, {512, 512, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << 'x' << c.Height);
        // Empties the recorded messages in place, so each case counts only its own.
        Prompts = TMessagePrompts();
        SetUp();
        ShowActive();
        Fill(c.Width, c.Height);
        const int result = ClickOK();
        if (c.Accepted) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_TRUE(Prompts.Messages.isEmpty());
        } else {
            EXPECT_EQ(result, -1); // still open
            ASSERT_EQ(Prompts.Messages.size(), 1);
            EXPECT_EQ(Prompts.Messages[0], "      点数超出范围!      ");
            EXPECT_EQ(Prompts.Captions[0], "错误");
            EXPECT_EQ(Prompts.Owners[0], Form.get());
            // the values stay as they stand
            EXPECT_EQ(Form->spWidth->Value(), c.Width);
            EXPECT_EQ(Form->spHeight->Value(), c.Height);
        }
    }
}

// While a field is edited its number stays as typed, and it is corrected once the focus goes. The
// click on OK takes the focus, so 600 becomes 512 before the size check, and 512 * 40 = 20480
// cells are refused.
TEST_F(SetupForm, ATypedNumberOutOfRangeTakesTheBoundWhenTheFocusLeaves)
{
    ShowActive();
    Form->spHeight->SetValue(40);
    Type(Form->spWidth, "600");
    EXPECT_EQ(Form->spWidth->text(), "600"); // any number while it is edited
    EXPECT_EQ(ClickOK(), -1);
    EXPECT_EQ(Form->spWidth->text(), "512");
    EXPECT_EQ(Form->spWidth->Value(), 512);
    ASSERT_EQ(Prompts.Messages.size(), 1);
    EXPECT_EQ(Prompts.Messages[0], "      点数超出范围!      ");

    // below the range, left by Tab
    Type(Form->spStep, "1");
    EXPECT_EQ(Form->spStep->Value(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Form->spStep->Value(), 2);

    // and then a size that fits is accepted
    Type(Form->spWidth, "51");
    // 51 * 40 = 2040 is the widest grid that fits this height; 52 would give 2080.
    EXPECT_EQ(ClickOK(), QDialog::Accepted);
    EXPECT_EQ(Form->spWidth->Value(), 51);
}

// The empty field already reads as 4 while it has the focus. OK then sees 4 * 40 = 160 cells and
// accepts without a message.
TEST_F(SetupForm, AnEmptiedWidthReadsAsItsMinimum)
{
    ShowActive();
    Fill(100, 40);
    Type(Form->spWidth, "");
    EXPECT_EQ(Form->spWidth->Value(), 4);
    EXPECT_EQ(ClickOK(), QDialog::Accepted);
    EXPECT_EQ(Form->spWidth->Value(), 4);
    EXPECT_TRUE(Prompts.Messages.isEmpty());
}

// Unlike typed text, values set by the program are corrected at once, even while the dialog is not
// shown.
TEST_F(SetupForm, TheProgramsValuesAreClampedIntoTheRanges)
{
    Form->spWidth->SetValue(1000);
    Form->spHeight->SetValue(0);
    Form->spSpace->SetValue(-3);
    Form->spStep->SetValue(40);
    EXPECT_EQ(Form->spWidth->Value(), 512);
    EXPECT_EQ(Form->spHeight->Value(), 4);
    EXPECT_EQ(Form->spSpace->Value(), 0);
    EXPECT_EQ(Form->spStep->Value(), 16);
}

TEST_F(SetupForm, AHardwareValueOtherThan0Or1SelectsNoItem)
{
    // Going from 1 to 2 and from 0 to -1 shows that a selection is cleared, not kept; the last row
    // shows that an item can be chosen again afterwards.
    const struct {
        int Index, Expected;
    } cases[] = {{1, 1}, {2, -1}, {0, 0}, {-1, -1}, {7, -1}, {1, 1}};
    for (const auto& c : cases) {
        Form->P08P16->setCurrentIndex(c.Index);
        EXPECT_EQ(Form->P08P16->currentIndex(), c.Expected) << c.Index;
        if (c.Expected < 0) {
            EXPECT_TRUE(Form->P08P16->currentText().isEmpty());
        }
    }
}

// QDialog rejects on Esc by default. The key is sent to a button, to a spin edit's field and to
// the dialog itself, since each could pass it on differently.
TEST_F(SetupForm, EscDoesNotCloseTheDialog)
{
    ShowActive();
    QTest::keyClick(Form->BtnOK, Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    Form->spWidth->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Prompts.Messages.isEmpty());
}

TEST_F(SetupForm, QuitAndTheCloseBoxCancel)
{
    ShowActive();
    // 64 * 64 = 4096 cells would be refused by OK, so the missing message shows that cancelling
    // skips the check.
    Fill(64, 64); // what was entered does not matter
    QTest::mouseClick(Form->BtnCancel, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);

    SetUp();
    ShowActive();
    // A new dialog's result is 0, the same as Rejected. Setting Accepted first makes the last
    // check prove that closing changed it.
    Form->setResult(QDialog::Accepted);
    EXPECT_TRUE(Form->close());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_TRUE(Prompts.Messages.isEmpty());
}

} // namespace
