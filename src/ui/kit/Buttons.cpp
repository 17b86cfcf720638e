/*
 * Buttons that take their look from the kit's style sheets and refuse focus, so a tap leaves the
 * keyboard focus where it was.
 */
#include "ui/kit/Buttons.h"

ColorButton::ColorButton(const QString& text, QWidget* parent, kit::ButtonKind kind)
    : QPushButton(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(kit::colorButtonStyle(kind));
}

ColorButton::ColorButton(const QPixmap& pixmap, QWidget* parent, kit::ButtonKind kind)
    : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(kit::colorButtonStyle(kind));
    if (!pixmap.isNull()) {
        setIcon(QIcon(pixmap));
        // Without this the icon would be drawn at the style's default icon size.
        setIconSize(pixmap.size());
    }
}

ToggleButton::ToggleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(kit::toggleButtonStyle());
}
