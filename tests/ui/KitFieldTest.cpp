/*
 * Plays a finger on the entry widgets and checks the value, text and signals that come out. A
 * widget is built on the stack as a child of the fixture's host window and shown; where a keypad
 * is involved, a tap on the field opens the shared one and typeOnPad() presses its keys. No
 * confirm key is pressed here, so the values read are those kept during typing. The slider drag
 * instead sends press, move and release straight to the track.
 */
#include <QLineEdit>
#include <QMouseEvent>

#include "KitTestSupport.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/CameraButtonGroup.h"
#include "ui/kit/IpAddressField.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/ParamField.h"
#include "ui/kit/Slider.h"
#include "ui/kit/TouchLineEdit.h"
#include "ui/kit/WarningBox.h"

namespace {

// Built by hand so that the move carries the left button as held, as in a real drag. sendEvent()
// delivers it at once, so the widget has handled it on return.
void SendMove(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// A drag counts only from a press within 20 pixels of the handle.
TEST_F(KitTest, SliderDragStartsOnlyNearTheHandle) {
    struct Case {
        int offset;  // press x relative to the handle's right edge (negative: its left edge)
        bool drags;
    };
    // The limit is inclusive: 20 pixels beyond the handle still drags, 30 on either side does not.
    // right() is the last column inside a QRect, hence the + 1 to reach the edge.
    for (const Case& c :
         {Case{-5, true}, Case{19, true}, Case{20, true}, Case{30, false}, Case{-30, false}}) {
        Slider slider(&host);
        slider.setGeometry(0, 100, 760, 50);
        slider.configure(QStringLiteral("gain"), 0, 100, 10, 50);
        slider.show();
        SliderTrack* track = slider.track();
        const QRect handle = track->handleRect();
        const int x = c.offset < 0 ? handle.left() + c.offset : handle.right() + 1 + c.offset;
        const QPoint press(x, track->height() / 2);
        QTest::mousePress(track, Qt::LeftButton, {}, press);
        SendMove(track, press + QPoint(100, 0));
        QTest::mouseRelease(track, Qt::LeftButton, {}, press + QPoint(100, 0));
        // The value moves by the distance dragged, not to the point pressed, so the offset drops
        // out. On a track 400 pixels wide, 100 pixels are 25 of the 100 units and 50 becomes 75.
        const int expected = c.drags ? 50 + int(100.0 / track->width() * 100) : 50;
        EXPECT_EQ(slider.value(), expected) << "offset " << c.offset;
        EXPECT_EQ(slider.valueField()->text(), QString::number(expected));
    }
}

TEST_F(KitTest, SliderValueTypedOnTheKeypad) {
    Slider slider(&host);
    slider.setGeometry(0, 100, 760, 50);
    slider.configure(QStringLiteral("gain"), 0, 100, 10, 50);
    slider.show();
    tap(slider.valueField());
    ASSERT_TRUE(padShown());
    typeOnPad({"7", "3"});
    EXPECT_EQ(slider.value(), 73);
    // The field is not tapped again, so this key adds to the 73 instead of starting afresh.
    typeOnPad({"0"});  // 730 is clamped to the maximum
    EXPECT_EQ(slider.value(), 100);
}

// A parameter field is typed like a number field and keeps its range.
TEST_F(KitTest, ParamFieldKeypadEntry) {
    struct Case {
        QStringList keys;
        int expected;
    };
    // 999 is cut to the maximum 200, the backspace turns 42 into 4, and 0 is raised to the minimum
    // 3.
    for (const Case& c : {Case{{"4", "2"}, 42}, Case{{"9", "9", "9"}, 200},
                          Case{{"4", "2", "BS"}, 4}, Case{{"0"}, 3}}) {
        ParamField field(QStringLiteral("p"), 3, 200, &host);
        field.setGeometry(20, 100, 400, 50);
        field.show();
        tap(field.numberField()->field());
        ASSERT_TRUE(padShown());
        typeOnPad(c.keys);
        EXPECT_EQ(field.value(), c.expected);
    }
}

TEST_F(KitTest, TemperatureFieldShowsDegrees) {
    TemperatureField field(QStringLiteral("t"), 0, 3000, &host);
    field.setGeometry(20, 100, 600, 50);
    field.show();
    // Values are whole tenths of a degree, so 1235 reads 123.5 and the maximum of 3000 is 300.0.
    field.setValue(1235);
    EXPECT_EQ(static_cast<QLineEdit*>(field.field())->text(), QStringLiteral("123.5"));
    field.setValue(5000);
    EXPECT_EQ(field.value(), 3000);
}

// The dot key moves from one part of the address to the next with a "0" in it.
TEST_F(KitTest, IpAddressDotKeyMovesToTheNextPart) {
    IpAddressField address(&host);
    address.setGeometry(20, 100, 400, 50);
    address.show();
    QStringList changes;
    QObject::connect(&address, &IpAddressField::textchange,
                     [&changes](const QString& text) { changes << text; });
    tap(address.part(0));
    typeOnPad({"1", "9", "2"});
    QTest::keyClick(address.part(0), Qt::Key_Period);
    // Parts not yet filled stay empty between their dots, so text() can return an incomplete
    // address.
    EXPECT_EQ(address.text(), QStringLiteral("192.0.."));
    EXPECT_TRUE(address.part(1)->hasFocus());
    tap(address.part(3));
    typeOnPad({"3", "0", "0"});
    EXPECT_EQ(address.text(), QStringLiteral("192.0..255"));
    EXPECT_EQ(changes.last(), address.text());
}

TEST_F(KitTest, CameraButtonGroupChoosesOneCameraOrAll) {
    CameraButtonGroup group(3, &host);
    group.setGeometry(0, 0, 700, 50);
    group.show();
    QList<int> chosen;
    QObject::connect(&group, &CameraButtonGroup::cameraChosen,
                     [&chosen](int index) { chosen << index; });
    EXPECT_EQ(group.button(0)->text(), UiText(651).arg(1));
    EXPECT_EQ(group.button(3)->text(), UiText(652));
    tap(group.button(1));
    tap(group.button(3));
    // Camera buttons send their index from 0 though their labels count from 1; the button after
    // the last camera sends -1 for all.
    EXPECT_EQ(chosen, (QList<int>{1, -1}));
}

// Pictures missing from the resources leave the buttons and boxes empty, without harm.
TEST_F(KitTest, MissingIconsLeaveEmptyButtons) {
    ColorButton icon(QPixmap(QStringLiteral(":/NoSuchIcon.png")), &host);
    icon.setGeometry(10, 10, 70, 70);
    icon.show();
    EXPECT_TRUE(icon.icon().isNull());
    tap(&icon);
    WarningBox box(&host);
    box.setText(QStringLiteral("w"));
    box.show();
    EXPECT_FALSE(box.grab().isNull());
    tap(box.findChild<QPushButton*>(QStringLiteral("okBtn")));
    // A QDialog starts with the result Rejected, so Accepted proves that the tap arrived.
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

}  // namespace
