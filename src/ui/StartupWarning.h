#pragma once

#include <QString>

// A small frameless modal box with one OK button for warnings raised while the main window is
// being built (before the touch widget kit exists). Unattended installations only log the text.
void ShowStartupWarning(const QString& text);
