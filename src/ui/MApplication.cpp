/*
 * Sets the application font and shows each mouse press to the touch gate before normal dispatch.
 */
#include "ui/MApplication.h"

#include <QDebug>
#include <QFont>
#include <QMouseEvent>

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutes();
}

void MApplication::InstallFontSubstitutes() {
    // Used in this order when SimHei itself is not installed.
    QFont::insertSubstitutions(
        QStringLiteral("SimHei"),
        {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")});
    QFont font(QStringLiteral("SimHei"));
    font.setPixelSize(16);
    QApplication::setFont(font);
}

bool MApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        QString text;
        QDebug(&text) << (receiver ? receiver->objectName() : QString()) << event;
        // Returning true ends the dispatch here, so the receiver never gets the press; other
        // events skip the gate.
        if (m_touchGate.OnTouch(text)) {
            return true;
        }
    }
    return QApplication::notify(receiver, event);
}
