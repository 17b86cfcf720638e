/*
 * Sets up a date-time edit with a display format and a style; the short constructor delegates with
 * the current time and a format down to seconds. The arrow images use relative paths, so they load
 * only when the working directory contains the images folder.
 */
#include "ui/kit/DateTimeField.h"

DateTimeField::DateTimeField(QWidget* parent)
    : DateTimeField(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss"), parent) {}

DateTimeField::DateTimeField(const QDateTime& value, const QString& displayFormat, QWidget* parent)
    : QDateTimeEdit(value, parent) {
    setDisplayFormat(displayFormat);
    setStyleSheet(QStringLiteral(
        "QDateTimeEdit{background-color: white;color: black;border-radius: 4px;font-family: "
        "wenquanyi;font-size: 18px;padding-left: 6px;}"
        "QDateTimeEdit::up-button{width: 40px;image: url(./images/right.png);}"
        "QDateTimeEdit::down-button{width: 40px;image: url(./images/left.png);}"));
}
