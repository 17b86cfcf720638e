#pragma once

class QWidget;

namespace kit {

// Moves a box to the centre of the screen its parent (or the primary screen) is on.
void centreOnScreen(QWidget* box);

}  // namespace kit
