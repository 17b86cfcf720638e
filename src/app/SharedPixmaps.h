#pragma once

#include <QPixmap>

// The images every screen shares, loaded once at start-up. A missing file gives an empty pixmap.
struct SharedPixmaps {
    QPixmap logo, background, titleBar, separatorLine, editField;
    QPixmap sliderUp, sliderDown, sliderTrack;
    QPixmap buttonUp, buttonDown;
    QPixmap outputOn, outputOff;
    QPixmap imageOrigin;
    QPixmap moveUp, moveDown, moveLeft, moveRight;
    QPixmap zoomIn, zoomOut;
};

// Loads the 19 pixmaps in their fixed order (needs a GUI application object).
void LoadSharedPixmaps();
const SharedPixmaps& Pixmaps();
