/*
 * Defines the shared state; EffectiveLanguage turns 4 or -1 into 0.
 */
#include "app/AppGlobals.h"

int g_languageIndex = 0;
RestartCopies g_restart;

int EffectiveLanguage(int languageIndex) {
    return (languageIndex >= 0 && languageIndex <= 3) ? languageIndex : 0;
}
