#include "app/AppGlobals.h"

QMutex* g_ioLock = nullptr;
int g_languageIndex = 0;
RestartCopies g_restart;

void CreateGlobalLocks() {
    if (!g_ioLock) {
        g_ioLock = new QMutex;
    }
}

int EffectiveLanguage(int languageIndex) {
    return (languageIndex >= 0 && languageIndex <= 3) ? languageIndex : 0;
}
