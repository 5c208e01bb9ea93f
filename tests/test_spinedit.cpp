// The spin box rules the program relies on.
#include "app/SpinEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Drives the spin box through both ways of input, SetValue from code and text put into its line
// editor, and compares the number read back. A value set from code is clamped at once, while typed
// text reads back unclamped until the focus leaves the field; then text and value are both brought
// into 4 to 512.
TEST(SpinEdit, SetValueClampsAndFiresOnlyOnATextChange)
{
    TSpinEdit spin;
    spin.setRange(4, 512);
    int changes = 0;
    QObject::connect(&spin, &TSpinEdit::Change, [&] { ++changes; });
    spin.SetValue(600);
    EXPECT_EQ(spin.Value(), 512);
    EXPECT_EQ(changes, 1);
    // The box already holds 512, so the text stays the same and no second signal may come.
    spin.SetValue(512);
    EXPECT_EQ(changes, 1);
    spin.SetValue(-3);
    EXPECT_EQ(spin.Value(), 4);
    EXPECT_EQ(changes, 2);
}

TEST(SpinEdit, TypedTextReadsAsTyped)
{
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"", 4}, {"12", 12}, {"600", 600}, {"3", 3}, {"0", 0}};
    for (const auto& c : cases) {
        TSpinEdit spin;
        spin.setRange(4, 512);
        // Empty text reads as the minimum, 4, but 3, 0 and 600 come back although they lie outside
        // the range.
        spin.Editor()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(spin.Value(), c.value) << c.typed;
    }
}

TEST(SpinEdit, LeavingTheFieldBringsTheNumberIntoRange)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new TSpinEdit;
    auto* button = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(spin);
    layout->addWidget(button);
    spin->setRange(4, 512);
    spin->SetValue(40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const struct {
        const char* typed;
        const char* after;
    } cases[] = {{"600", "512"}, {"", "4"}, {"2", "4"}, {"77", "77"}};
    for (const auto& c : cases) {
        spin->setFocus();
        QApplication::processEvents();
        spin->Editor()->selectAll();
        // keyClicks sends nothing for the empty case, so without this key the old text would stay.
        QTest::keyClick(spin->Editor(), Qt::Key_Backspace);
        QTest::keyClicks(spin->Editor(), QString::fromLatin1(c.typed));
        EXPECT_EQ(spin->Editor()->text(), QString::fromLatin1(c.typed));
        // The click has to move the focus to the button, as that triggers the clamping.
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(spin->text(), QString::fromLatin1(c.after)) << c.typed;
        EXPECT_EQ(spin->Value(), QString::fromLatin1(c.after).toInt());
    }
    // Letters cannot be typed.
    spin->setFocus();
    QTest::keyClicks(spin->Editor(), QStringLiteral("ab"));
    EXPECT_FALSE(spin->Editor()->text().contains(QLatin1Char('a')));
}
