#pragma once

#include <QString>

// The catalogue of user texts: 2048 messages x 4 languages, filled once at start-up from the
// data file compiled into the program, read-only afterwards (safe from any thread).
constexpr int kCatalogueRows = 2048;
constexpr int kCatalogueLanguages = 4;

// Fills the table. Returns the number of rows filled; logs and returns 0 if the data is damaged.
int FillTextCatalogue();

// Text of a message in a given language (0..3; anything else reads as 0). Empty for rows that
// are not filled or out of range.
QString CatalogueText(int message, int language);

// Text of a message in the current language (g_languageIndex).
QString UiText(int message);
