#pragma once

#include "support/MonitorTest.h"
#include "ui/main/MainWindow.h"

// The ui room's fixture: the process state of MonitorTest is all a main window leaves behind.
using MonitorUiTest = MonitorTest;
