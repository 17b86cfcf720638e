#pragma once

// Touches as a finger makes them: a tap, a drag, a tap on a check box, and a number typed on the
// keypad of a parameter field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "app/TextCatalogue.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/NumberPad.h"
#include "ui/kit/ParamField.h"

inline void Tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A finger pressed at `from`, moved to `to` in four steps with the button held, and lifted.
inline void Drag(QWidget* widget, QPoint from, QPoint to) {
    ASSERT_NE(widget, nullptr);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int k = 1; k <= 4; ++k) {
        const QPoint at = from + (to - from) * k / 4;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// A check box takes a touch on its box or its text, not on the empty rest of its row.
inline void TapBox(QWidget* box) {
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(12, box->height() / 2));
}

inline QPushButton* VisibleKey(QWidget* pad, const QString& label) {
    for (QPushButton* button : pad ? pad->findChildren<QPushButton*>() : QList<QPushButton*>()) {
        if (button->isVisible() && button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

// Taps a number field open, types the digits on the keypad and confirms.
inline void TypeNumber(QWidget* paramField, const QString& digits) {
    auto* param = qobject_cast<ParamField*>(paramField);
    ASSERT_NE(param, nullptr);
    Tap(param->numberField()->field());
    NumberPad* pad = Keypads::instance().numberPad();
    ASSERT_TRUE(pad && pad->isVisible());
    for (QChar digit : digits) {
        Tap(VisibleKey(pad, QString(digit)));
    }
    Tap(VisibleKey(pad, UiText(121)));
}
