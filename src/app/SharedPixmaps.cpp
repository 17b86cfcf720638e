/*
 * Keeps one process-wide set of pixmaps that the screens share. LoadSharedPixmaps fills it, taking
 * the slider images from the compiled-in resources and the others from the images folder of the
 * current WorkDirLayout, and Pixmaps hands out a read-only reference to the same object. A reader
 * that comes before the load therefore sees null pixmaps, and a layout has to be set before the
 * load to have an effect on it.
 */
#include "app/SharedPixmaps.h"

#include <QDir>

#include "app/Resources.h"
#include "app/WorkDirLayout.h"

namespace {
// Created on first use: a pixmap may not exist before the GUI application object.
SharedPixmaps& g_pixmaps() {
    // Never deleted, so no pixmap is destroyed during static destruction, when the GUI application
    // object is already gone.
    static SharedPixmaps* pixmaps = new SharedPixmaps;
    return *pixmaps;
}
}  // namespace

void LoadSharedPixmaps() {
    // Comes first because the slider images below are read from ":/" resource paths.
    InitCoreResources();
    SharedPixmaps& p = g_pixmaps();
    const QDir images(WorkDirLayout::current().imagesDir());
    p.logo.load(images.filePath(QStringLiteral("logo.bmp")));
    p.background.load(images.filePath(QStringLiteral("background.png")));
    p.titleBar.load(images.filePath(QStringLiteral("title.png")));
    p.separatorLine.load(images.filePath(QStringLiteral("line.png")));
    p.editField.load(images.filePath(QStringLiteral("edit.png")));
    p.sliderUp.load(QStringLiteral(":/slideru.png"));
    p.sliderDown.load(QStringLiteral(":/sliderd.png"));
    p.sliderTrack.load(QStringLiteral(":/slidert.png"));
    p.buttonUp.load(images.filePath(QStringLiteral("buttonu.png")));
    p.buttonDown.load(images.filePath(QStringLiteral("buttond.png")));
    p.outputOn.load(images.filePath(QStringLiteral("OUT1.png")));
    p.outputOff.load(images.filePath(QStringLiteral("OUT0.png")));
    p.imageOrigin.load(images.filePath(QStringLiteral("Origin.png")));
    p.moveUp.load(images.filePath(QStringLiteral("MoveUp.png")));
    p.moveDown.load(images.filePath(QStringLiteral("MoveDown.png")));
    p.moveLeft.load(images.filePath(QStringLiteral("MoveLeft.png")));
    p.moveRight.load(images.filePath(QStringLiteral("MoveRight.png")));
    p.zoomIn.load(images.filePath(QStringLiteral("EnlargeScale.png")));
    p.zoomOut.load(images.filePath(QStringLiteral("ReductionScale.png")));
}

const SharedPixmaps& Pixmaps() {
    return g_pixmaps();
}
