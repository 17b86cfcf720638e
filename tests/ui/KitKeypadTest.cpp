/*
 * Checks the numeric keypad and the character keyboard together with the fields and boxes that
 * open them. A tap on a field makes the shared Keypads object show the pad that suits the field's
 * mode, and the keys tapped there end up in that field until confirm or a press elsewhere hides
 * the pad. The parameterised suites run one body over a table of key sequences, each case with a
 * new fixture and host window. The pads outlive a single field, so the fixture hides them after
 * each test.
 */
#include <QLabel>
#include <QTimer>

#include "KitTestSupport.h"
#include "app/TextCatalogue.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/PasswordBox.h"
#include "ui/kit/TouchLineEdit.h"

namespace {

// Markers, not labels: typeOnPad() compares them with the same literals and swaps in the label of
// the current language. Spelt differently here, they would be looked up as ordinary keys and not
// be found.
const QString kBackspace = QStringLiteral("BS");
const QString kConfirm = QStringLiteral("OK");

// The expected value has to hold twice: in value() before confirm, and as the field's text after
// it.
struct NumberFieldCase {
    int minimum, maximum;
    bool zeroAllowed;
    QStringList keys;
    int expected;
};

class NumberFieldEntry : public KitTest, public ::testing::WithParamInterface<NumberFieldCase> {};

TEST_P(NumberFieldEntry, KeypadEntryIsKeptInRange) {
    const NumberFieldCase& c = GetParam();
    NumberField field(QStringLiteral("n"), c.minimum, c.maximum, &host);
    field.setZeroAllowed(c.zeroAllowed);
    // A value inside the range of every case, to show that typing replaces it. If the 5 stayed,
    // the key 0 would make 50 and be cut to 10 instead of giving 0.
    field.setValue(5);
    field.setGeometry(20, 100, 600, 50);
    field.show();
    tap(field.field());
    // Stops here when no pad opened. A failed assertion inside typeOnPad() leaves only that
    // helper, and this body would run on.
    ASSERT_TRUE(padShown());
    typeOnPad(c.keys);
    EXPECT_EQ(field.value(), c.expected);
    typeOnPad({kConfirm});
    EXPECT_FALSE(padShown());
    EXPECT_EQ(static_cast<QLineEdit*>(field.field())->text(), QString::number(c.expected));
}

// With zero allowed, 0 is kept although the minimum is 1; otherwise it is raised to 1. Typing 11
// is cut to 10, while 10 itself passes. Eleven nines are more than a 32-bit int can hold, and must
// end at the maximum rather than wrap round or fail to parse.
INSTANTIATE_TEST_SUITE_P(Cases, NumberFieldEntry,
                         ::testing::Values(NumberFieldCase{1, 10, true, {"0"}, 0},
                                           NumberFieldCase{1, 10, false, {"0"}, 1},
                                           NumberFieldCase{1, 10, false, {"1", "1"}, 10},
                                           NumberFieldCase{1, 10, false, {"1", "0"}, 10},
                                           NumberFieldCase{1, 10, false, {"1", "0", kBackspace}, 1},
                                           NumberFieldCase{0,
                                                           2000000000,
                                                           false,
                                                           {"9", "9", "9", "9", "9", "9", "9", "9",
                                                            "9", "9", "9"},
                                                           2000000000}));

struct LineEditCase {
    int minimum, maximum;
    QString shown;
    QStringList keys;
    QString expected;
};

class LineEditEntry : public KitTest, public ::testing::WithParamInterface<LineEditCase> {};

// The tap itself empties the field, before any key is pressed, so the text shown earlier never
// mixes with what is typed. No confirm follows: the range is applied to the text while typing.
TEST_P(LineEditEntry, TapEmptiesAndKeysType) {
    const LineEditCase& c = GetParam();
    TouchLineEdit edit(&host);
    edit.setRange(c.minimum, c.maximum);
    edit.setText(c.shown);
    edit.setGeometry(20, 100, 200, 40);
    edit.show();
    tap(&edit);
    ASSERT_TRUE(padShown());
    EXPECT_TRUE(edit.text().isEmpty());
    typeOnPad(c.keys);
    EXPECT_EQ(edit.text(), c.expected);
}

// 300 is cut to 255. A range of -1 to -1 sets no limit, so 7 stays 7. Bounds given in reverse, 255
// and 0, still work as 0 to 255. With 10 to 20 a single 5 becomes 10 at once, without waiting for
// a second digit. After a backspace has emptied the field, the next key starts a new entry.
INSTANTIATE_TEST_SUITE_P(Cases, LineEditEntry,
                         ::testing::Values(LineEditCase{0, 255, "12", {"3", "0", "0"}, "255"},
                                           LineEditCase{-1, -1, "25", {"7"}, "7"},
                                           LineEditCase{255, 0, "", {"2", "5", "6"}, "255"},
                                           LineEditCase{10, 20, "", {"5"}, "10"},
                                           LineEditCase{-1, -1, "", {"4", kBackspace, "2"}, "2"}));

// The keypad opens under the field, or above it when it would run off the window.
TEST_F(KitTest, KeypadIsPlacedNextToTheField) {
    TouchLineEdit upper(&host);
    upper.setGeometry(300, 100, 200, 40);
    TouchLineEdit lower(&host);
    lower.setGeometry(600, 480, 170, 40);
    upper.show();
    lower.show();

    tap(&upper);
    NumberPad* pad = Keypads::instance().numberPad();
    ASSERT_TRUE(padShown());
    // The pad is a child of the same window as the fields, so its geometry and theirs share one
    // coordinate system and can be compared directly.
    EXPECT_EQ(pad->parentWidget(), &host);
    // The field covers y 100 to 139, so a top of 145 leaves a gap of 5 pixels below it; the left
    // edges line up at 300.
    EXPECT_EQ(pad->geometry().topLeft(), QPoint(300, 145));

    // This field ends at y 520 in a window 560 high, which forces the pad above it. The pointer
    // fetched earlier is read again, so the pad must be moved and not created anew.
    tap(&lower);
    ASSERT_TRUE(padShown());
    EXPECT_LE(pad->geometry().bottom(), lower.geometry().top());
    EXPECT_EQ(pad->geometry().right(), host.width() - 1);  // moved left to end at the edge
}

// One keypad at a time, and a press anywhere else hides it.
TEST_F(KitTest, OneKeypadAtATimeHiddenByAPressElsewhere) {
    TouchLineEdit number(&host);
    number.setGeometry(20, 20, 200, 40);
    TouchLineEdit text(&host);
    text.setCharacterMode(true);
    text.setGeometry(300, 20, 200, 40);
    QLabel elsewhere(QStringLiteral("x"), &host);  // takes no focus: only the press hides
    elsewhere.setGeometry(600, 20, 100, 40);
    number.show();
    text.show();
    elsewhere.show();

    tap(&number);
    EXPECT_TRUE(padShown());
    EXPECT_FALSE(keyboardShown());
    tap(&text);
    EXPECT_FALSE(padShown());
    EXPECT_TRUE(keyboardShown());
    tap(&number);
    EXPECT_TRUE(padShown());
    EXPECT_FALSE(keyboardShown());

    typeOnPad({"4"});  // a press on the keypad itself keeps it
    EXPECT_TRUE(padShown());
    EXPECT_EQ(number.text(), QStringLiteral("4"));

    tap(&elsewhere);
    EXPECT_FALSE(padShown());
    EXPECT_FALSE(keyboardShown());

    tap(&text);
    EXPECT_TRUE(keyboardShown());
    // A press on the bare window counts as elsewhere too, not just one on another widget.
    tap(&host, QPoint(700, 400));
    EXPECT_FALSE(keyboardShown());
}

// Types through lower case, upper case and symbols, then confirms while symbols are shown, to
// prove that the next opening starts from lower case. key() finds visible buttons only, so looking
// up a label also tells which rows are showing.
TEST_F(KitTest, CharacterKeyboardTypesAndReopensInLowerCase) {
    TouchLineEdit edit(&host);
    edit.setCharacterMode(true);
    edit.setGeometry(20, 20, 300, 40);
    edit.show();
    tap(&edit);
    ASSERT_TRUE(keyboardShown());
    CharacterKeyboard* keyboard = Keypads::instance().characterKeyboard();

    tap(key(keyboard, QStringLiteral("a")));
    tap(key(keyboard, UiText(158)));  // case key "Lower" switches to upper case
    EXPECT_EQ(keyboard->rows(), CharacterKeyboard::Rows::Upper);
    tap(key(keyboard, QStringLiteral("B")));
    tap(key(keyboard, UiText(441)));  // "symbol"
    // Asserted before the tap below, because tap() dereferences the widget it is given.
    ASSERT_NE(key(keyboard, QStringLiteral("\\")), nullptr);
    ASSERT_NE(key(keyboard, UiText(442)), nullptr);  // the symbol key now reads "character"
    EXPECT_NE(key(keyboard, UiText(158)), nullptr);  // and the case key "Lower" again
    tap(key(keyboard, QStringLiteral("\\")));
    tap(key(keyboard, QStringLiteral("7")));
    EXPECT_EQ(edit.text(), QStringLiteral("aB\\7"));
    tap(key(keyboard, UiText(157)));  // BS
    EXPECT_EQ(edit.text(), QStringLiteral("aB\\"));

    tap(key(keyboard, UiText(121)));  // Confirm, while symbols are shown
    EXPECT_FALSE(keyboardShown());
    tap(&edit);
    ASSERT_TRUE(keyboardShown());
    EXPECT_EQ(keyboard->rows(), CharacterKeyboard::Rows::Lower);
    for (const char* label : {"q", "a", "z", "m"}) {
        EXPECT_NE(key(keyboard, QLatin1String(label)), nullptr) << label;
    }
    // A null result means that the symbol rows are gone.
    EXPECT_EQ(key(keyboard, QStringLiteral("\\")), nullptr);
    EXPECT_NE(key(keyboard, UiText(441)), nullptr);
    EXPECT_NE(key(keyboard, UiText(158)), nullptr);
}

// The level is the number the box's check function returns for the entry; 0 means refused.
struct PasswordCase {
    QStringList keys;
    bool accepted;
    int level;
};

class PasswordEntry : public KitTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordEntry, RightEntryClosesWrongEntryKeepsTheBoxOpen) {
    const PasswordCase& c = GetParam();
    PasswordBox box([](const QString& entry) {
        return entry == QLatin1String("1234") ? 1 : entry == QLatin1String("9274") ? 2 : 0;
    });
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    tap(box.entry());
    ASSERT_TRUE(padShown());
    // The pad has to open inside the box's own window, not in the host window behind it.
    EXPECT_EQ(Keypads::instance().numberPad()->window(), &box);
    typeOnPad(c.keys);
    typeOnPad({kConfirm});
    EXPECT_EQ(box.level(), c.level);
    EXPECT_EQ(box.isVisible(), !c.accepted);
    // Rejected is also the result of a dialog that was never closed, so for a wrong entry it is
    // the visibility check above that proves the box stayed open.
    EXPECT_EQ(box.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
    if (!c.accepted) {
        EXPECT_TRUE(box.entry()->text().isEmpty());
        // After a refusal the emptied entry shows a different placeholder, which is how the
        // operator learns of it; an accepted entry leaves the first one in place.
        EXPECT_EQ(box.entry()->placeholderText(), UiText(357));
    } else {
        EXPECT_EQ(box.entry()->placeholderText(), UiText(125));
    }
}

// Besides one entry for each level, an entry that is too short and a bare confirm with nothing
// typed must both be refused.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordEntry,
                         ::testing::Values(PasswordCase{{"1", "2", "3", "4"}, true, 1},
                                           PasswordCase{{"9", "2", "7", "4"}, true, 2},
                                           PasswordCase{{"1", "2", "3"}, false, 0},
                                           PasswordCase{{}, false, 0}));

// Type 1 has one centred confirm button; type 2 confirm and cancel. exec() gives 1 on confirm.
TEST_F(KitTest, ConfirmBoxButtons) {
    struct Case {
        int type;
        const char* press;
        int buttons;
        int result;
    };
    for (const Case& c :
         {Case{1, "okBtn", 1, 1}, Case{2, "okBtn", 2, 1}, Case{2, "cancelBtn", 2, 0}}) {
        ConfirmBox box(c.type, nullptr, 600, 420);
        box.setText(QStringLiteral("?"));
        QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), c.buttons);
        if (c.type == 1) {
            // For a box of 600 by 420 this gives x 233 and y 330. The button then spans columns
            // 233 to 367, whose centre is 300, the middle of the box.
            EXPECT_EQ(buttons[0]->geometry(), QRect(600 / 2 - 67, (420 + 240) / 2, 135, 60));
            EXPECT_LE(qAbs(buttons[0]->geometry().center().x() - 300), 1);
        }
        QPushButton* press = box.findChild<QPushButton*>(QLatin1String(c.press));
        ASSERT_NE(press, nullptr);
        // exec() blocks in its own event loop, so the press is queued beforehand and runs once
        // that loop is turning.
        QTimer::singleShot(0, &box, [&box, press] {
            if (QTest::qWaitForWindowExposed(&box)) {
                tap(press);
            }
        });
        EXPECT_EQ(box.exec(), c.result) << c.type << c.press;
    }
}

}  // namespace
