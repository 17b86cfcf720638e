#pragma once

#include <functional>

#include "ui/pages/PageServices.h"

class CameraGrid;
class MonitorCore;
class PageNavigator;

// The parameter pages' services as the main window answers them: the login through its password
// box, records with the current user level, the camera shown alone on the grid, counters, flush
// and exit through the core. `exitProcess` ends the process once the cameras are closed and the
// pending data written.
PageServices WindowPageServices(MonitorCore& core, PageNavigator& navigator, CameraGrid* grid,
                                ParameterEditSession* session, std::function<void()> exitProcess);
