#pragma once

// Ends the event loop cleanly on SIGINT or SIGTERM (a service stop, or Ctrl+C in a terminal)
// instead of dying mid-write. Call after the log manager, whose crash handler it overrides
// for those two signals.
void InstallQuitOnSignals();
