/*
 * Runs WrappedText over a table of English, Japanese and Chinese strings and checks the number of
 * lines, the pixel width of each line and that the characters survive in order.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include "ui/kit/TextWrap.h"

// Lines break where the language allows, each line fits, and nothing is lost or reordered.
TEST(TextWrap, EveryLineFitsAndTheWordsStay) {
    QFont font(QStringLiteral("SimHei"));
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const struct {
        const char* text;
        int width;
        int lines;
    } cases[] = {
        {"System parameters", 90, 2},
        {"Manual capture, cavity", 90, 3},
        {"システムパラメータ", 60, 3},
        {"成品手动抓拍", 40, 3},
        {"Fits", 90, 1},
        {"Two\nlines", 90, 2},
        {"Unbreakablewordwiderthantheline and more", 60, 3},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString wrapped = WrappedText(text, font, c.width);
        const QStringList lines = wrapped.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << wrapped.toStdString();
        for (const QString& line : lines) {
            // A word wider than the limit has no place to break, so its line is exempt from the
            // width check.
            if (!line.contains(QLatin1String("Unbreakable"))) {
                EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
            }
        }
        QString joined = wrapped;
        // A space may give way to a line break, so both are dropped from each side before
        // comparing: "Two\nlines" is compared as "Twolines".
        joined.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        EXPECT_EQ(joined, QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
    }
}
