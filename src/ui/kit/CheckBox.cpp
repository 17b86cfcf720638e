/*
 * Sets the flag before the base class handles the press, so it is already set when that handling
 * emits signals; it stays set until clearUserPressed().
 */
#include "ui/kit/CheckBox.h"

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setStyleSheet(
        QStringLiteral("QCheckBox{color: white;font-family: SimHei;font-size: 18px;}"
                       "QCheckBox::indicator{width: 30px;height: 30px;}"));
}

void CheckBox::mousePressEvent(QMouseEvent* event) {
    m_userPressed = true;
    QCheckBox::mousePressEvent(event);
}
