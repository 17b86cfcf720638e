#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>

#include "app/AppGlobals.h"
#include "app/SharedPixmaps.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "support/OffscreenScreen.h"
#include "support/TestSupport.h"
#include "ui/CameraTile.h"
#include "ui/main/MainWindow.h"

// Start-up with an empty images folder still gives a main window; the screen-off timer blanks
// the panel through the command layer and the next touch wakes it.
TEST(MainWindow, StartsWithoutImagesAndBlanksThroughCommandLayer) {
    TempCurrentDir dir;
    QDir().mkpath(QStringLiteral("images"));
    LoadSharedPixmaps();
    EXPECT_TRUE(Pixmaps().logo.isNull());
    EXPECT_FALSE(Pixmaps().sliderUp.isNull());  // compiled in

    MonitorCore core;
    MainWindow window(core);
    window.show();
    EXPECT_TRUE(window.isVisible());

    SystemCommands::ClearRecorded();
    window.TimerLCD();
    EXPECT_TRUE(window.ScreenIsOff());
    window.WakeScreen();
    EXPECT_FALSE(window.ScreenIsOff());
    const QStringList recorded = SystemCommands::Recorded();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_TRUE(recorded[0].endsWith(QLatin1String("bl_power 1")));
    EXPECT_TRUE(recorded[1].endsWith(QLatin1String("bl_power 0")));
}

// The screens ask for "SimHei": it must resolve to a font that has CJK glyphs, and a screenshot
// is kept for a person to look at.
TEST(MainWindow, ChineseTextRendersWithACjkFont) {
    QFont font(QStringLiteral("SimHei"));
    const QFontInfo info(font);
    EXPECT_TRUE(info.family().contains(QLatin1String("WenQuanYi")) ||
                info.family().contains(QLatin1String("CJK")))
        << info.family().toStdString();
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(0x76F8)));  // 相

    TempCurrentDir dir;  // the window writes its parameter and record files beside itself
    // Pictures for the two simulated cameras, so the tiles show a frame.
    for (const char* folder : {"cammer15", "cammer25"}) {
        QDir().mkpath(QLatin1String(folder));
        QImage picture(1920, 1080, QImage::Format_Grayscale8);
        picture.fill(90);
        QPainter painter(&picture);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPoint(960, 540), 300, 300);
        painter.end();
        ASSERT_TRUE(picture.save(QLatin1String(folder) + QStringLiteral("/template0.bmp")));
    }
    g_languageIndex = 0;
    ScopedScreenGeometry screen(QRect(0, 0, 1920, 1080));  // the panel's screen
    MonitorCore core;
    MainWindow window(core);
    window.show();
    ASSERT_NE(core.cycle(), nullptr);
    core.cycle()->Run();  // one tick: the stations pull their frames
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The middle of the first tile shows the white disc of its picture.
    const QWidget* box = window.findChild<QWidget*>(QStringLiteral("CameraBox"));
    ASSERT_NE(box, nullptr);
    const QWidget* tile = box->findChild<CameraTile*>();
    ASSERT_NE(tile, nullptr);
    const QPoint centre = tile->mapTo(&window, tile->rect().center());
    EXPECT_GT(qGray(shot.pixel(centre)), 200);
    shot.save(QStringLiteral(MM_BINARY_DIR "/screenshot-main-window.png"));
}
