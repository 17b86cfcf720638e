#pragma once

// For the service watchdog's test only: with deploy.ini key "test/freeze_gui_ms" above 0, the
// signal SIGUSR2 blocks the GUI thread for that long, as a hung screen would. It logs
// "GUI thread frozen for <ms> ms on request" before and "GUI thread free again" after. Without
// the key SIGUSR2 keeps its default action.
void InstallGuiFreezeTrigger();
