/*
 * Checks the message table by row and language, where 0 is simplified Chinese, 1 English, 2
 * traditional Chinese and 3 Japanese. Most tests ask CatalogueText for a given language, while the
 * last goes through UiText, which takes the language from a global index.
 */
#include <gtest/gtest.h>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "support/MonitorTest.h"

TEST(TextCatalogue, TellingRowsInEveryLanguage) {
    struct Case {
        int message;
        int language;
        const char* text;
    } cases[] = {
        {0, 0, "相机参数文件打开错误！"},
        {0, 1, "Camera parameter file error!"},
        {0, 2, "相機參數檔打開錯誤！"},
        {0, 3, "カメラパラメータファイル\nのオープンエラー！"},
        {317, 0, "简体中文"},
        {317, 1, "English"},
        {317, 2, "繁體中文"},
        {317, 3, "日本語"},
        {357, 3, "パスワードが間違っています。\n再入力してください！"},
        {370, 3, "手を離してタッチパネル\n補正に入ります.."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CatalogueText(c.message, c.language), QString::fromUtf8(c.text))
            << "message " << c.message << " language " << c.language;
    }
}

TEST(TextCatalogue, QuotesAndLineBreakOfRow68) {
    EXPECT_EQ(CatalogueText(68, 1),
              QStringLiteral("If you want to delete the first \r\ntemplate, please click "
                             "\"Resample\"!"));
}

TEST(TextCatalogue, PaddingAndPlaceholdersSurvive) {
    // The trailing space belongs to the text and must not be trimmed.
    EXPECT_EQ(CatalogueText(55, 1), QStringLiteral("Del This ROI "));
    EXPECT_EQ(CatalogueText(43, 1).arg(3), QStringLiteral("Camera 3"));
    for (int language = 0; language < 4; ++language) {
        // Both placeholders must be present in each language, or a value filled in with arg()
        // would be lost.
        EXPECT_TRUE(CatalogueText(73, language).contains(QLatin1String("%1"))) << language;
        EXPECT_TRUE(CatalogueText(73, language).contains(QLatin1String("%2"))) << language;
    }
}

TEST(TextCatalogue, EmptyRowsAndOutOfRange) {
    EXPECT_TRUE(CatalogueText(578, 1).isEmpty());
    EXPECT_TRUE(CatalogueText(626, 0).isEmpty());
    // Row 2047 and row 2048, like row -1, give an empty text rather than a failure.
    EXPECT_TRUE(CatalogueText(2047, 1).isEmpty());
    EXPECT_TRUE(CatalogueText(2048, 1).isEmpty());
    EXPECT_TRUE(CatalogueText(-1, 1).isEmpty());
    EXPECT_FALSE(CatalogueText(625, 3).isEmpty());
}

TEST(TextCatalogue, UiTextFollowsLanguageAndFallsBackToSimplifiedChinese) {
    SavedProcessState saved;
    g_languageIndex = 1;
    EXPECT_EQ(UiText(0), QStringLiteral("Camera parameter file error!"));
    // 7 and -1 lie outside the languages 0 to 3, so both give the text of language 0.
    g_languageIndex = 7;
    EXPECT_EQ(UiText(0), QString::fromUtf8("相机参数文件打开错误！"));
    g_languageIndex = -1;
    EXPECT_EQ(UiText(317), QString::fromUtf8("简体中文"));
}
