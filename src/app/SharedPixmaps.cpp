#include "app/SharedPixmaps.h"

#include "app/Resources.h"

namespace {
// Created on first use: a pixmap may not exist before the GUI application object.
SharedPixmaps& g_pixmaps() {
    static SharedPixmaps* pixmaps = new SharedPixmaps;
    return *pixmaps;
}
}  // namespace

void LoadSharedPixmaps() {
    InitCoreResources();
    SharedPixmaps& p = g_pixmaps();
    p.logo.load(QStringLiteral("./images/logo.bmp"));
    p.background.load(QStringLiteral("./images/background.png"));
    p.titleBar.load(QStringLiteral("./images/title.png"));
    p.separatorLine.load(QStringLiteral("./images/line.png"));
    p.editField.load(QStringLiteral("./images/edit.png"));
    p.sliderUp.load(QStringLiteral(":/slideru.png"));
    p.sliderDown.load(QStringLiteral(":/sliderd.png"));
    p.sliderTrack.load(QStringLiteral(":/slidert.png"));
    p.buttonUp.load(QStringLiteral("./images/buttonu.png"));
    p.buttonDown.load(QStringLiteral("./images/buttond.png"));
    p.outputOn.load(QStringLiteral("./images/OUT1.png"));
    p.outputOff.load(QStringLiteral("./images/OUT0.png"));
    p.imageOrigin.load(QStringLiteral("./images/Origin.png"));
    p.moveUp.load(QStringLiteral("./images/MoveUp.png"));
    p.moveDown.load(QStringLiteral("./images/MoveDown.png"));
    p.moveLeft.load(QStringLiteral("./images/MoveLeft.png"));
    p.moveRight.load(QStringLiteral("./images/MoveRight.png"));
    p.zoomIn.load(QStringLiteral("./images/EnlargeScale.png"));
    p.zoomOut.load(QStringLiteral("./images/ReductionScale.png"));
}

const SharedPixmaps& Pixmaps() { return g_pixmaps(); }
