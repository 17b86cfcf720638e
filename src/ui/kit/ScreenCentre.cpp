/*
 * Centres a box on a screen from its current size, so the size must be set first; without a screen
 * it does not move.
 */
#include "ui/kit/ScreenCentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kit {

void centreOnScreen(QWidget* box) {
    const QWidget* parent = box->parentWidget();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    QPoint topLeft = area.center() - QPoint(box->width() / 2, box->height() / 2);
    // move() expects parent coordinates for a child widget but screen coordinates for a window.
    if (parent && !box->isWindow()) {
        topLeft = parent->mapFromGlobal(topLeft);
    }
    box->move(topLeft);
}

}  // namespace kit
