#pragma once

#include <QPixmap>
#include <QPushButton>

#include "ui/kit/KitStyle.h"

// A flat coloured button: blue, or red for the alternative action. The pixmap form is the icon
// button of the main window; a missing picture leaves it empty.
class ColorButton : public QPushButton {
    Q_OBJECT
  public:
    ColorButton(const QString& text, QWidget* parent = nullptr,
                kit::ButtonKind kind = kit::ButtonKind::Blue);
    ColorButton(const QPixmap& pixmap, QWidget* parent = nullptr,
                kit::ButtonKind kind = kit::ButtonKind::Blue);
};

// A checkable button: blue when checked, red when not.
class ToggleButton : public QPushButton {
    Q_OBJECT
  public:
    explicit ToggleButton(const QString& text, QWidget* parent = nullptr);
};
