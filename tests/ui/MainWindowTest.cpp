#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QLabel>

#include "app/AppGlobals.h"
#include "app/SharedPixmaps.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "support/TestSupport.h"
#include "ui/RuRoDudora.h"

// Start-up with an empty images folder still gives a main window; the screen-off timer blanks
// the panel through the command layer and the next touch wakes it.
TEST(MainWindow, StartsWithoutImagesAndBlanksThroughCommandLayer) {
    TempWorkDir dir;
    QDir().mkpath(QStringLiteral("images"));
    LoadSharedPixmaps();
    EXPECT_TRUE(Pixmaps().logo.isNull());
    EXPECT_FALSE(Pixmaps().sliderUp.isNull());  // compiled in

    RuRoDudora window;
    window.resize(1024, 768);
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
    g_mainWindow = nullptr;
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

    TempWorkDir dir;  // the window writes its parameter and record files beside itself
    g_languageIndex = 0;
    RuRoDudora window;
    window.resize(1024, 768);
    window.show();
    const QImage shot = window.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    shot.save(QStringLiteral(MM_BINARY_DIR "/screenshot-main-window.png"));
    g_mainWindow = nullptr;
}
