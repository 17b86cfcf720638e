#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "app/TextCatalogue.h"
#include "ui/kit/CharacterKeyboard.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/NumberPad.h"

// A shown window to put kit widgets in, and touches on them as the panel gives them.
class KitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.setGeometry(0, 0, 780, 560);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::setActiveWindow(&host);
    }
    void TearDown() override { Keypads::instance().hideAll(); }

    static void tap(QWidget* widget, QPoint at = QPoint(-1, -1)) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.x() < 0 ? widget->rect().center() : at);
    }
    // The visible key with this label on a keypad (null when there is none).
    static QPushButton* key(QWidget* pad, const QString& label) {
        if (!pad) {
            return nullptr;
        }
        for (QPushButton* button : pad->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == label) {
                return button;
            }
        }
        return nullptr;
    }
    static bool padShown() {
        NumberPad* pad = Keypads::instance().numberPad();
        return pad && pad->isVisible();
    }
    static bool keyboardShown() {
        CharacterKeyboard* keyboard = Keypads::instance().characterKeyboard();
        return keyboard && keyboard->isVisible();
    }
    // Presses the keys in turn on the numeric keypad ("BS" and "OK" stand for the backspace and
    // confirm keys in the current language); fails the test on a missing key.
    static void typeOnPad(const QStringList& keys) {
        for (QString label : keys) {
            if (label == QLatin1String("BS")) {
                label = UiText(157);
            } else if (label == QLatin1String("OK")) {
                label = UiText(121);
            }
            QPushButton* button = key(Keypads::instance().numberPad(), label);
            ASSERT_NE(button, nullptr) << label.toStdString();
            tap(button);
        }
    }

    QWidget host;
};
