#pragma once

#include <QFont>
#include <QString>

// `text` broken into lines that each fit `width` pixels in `font`, at the places where the
// language allows a break (blanks in English, between most characters in Chinese and Japanese).
// Line breaks already in the text stay; a single word wider than `width` stays whole. For the
// buttons that show whatever length a language needs on a fixed width.
QString WrappedText(const QString& text, const QFont& font, int width);
