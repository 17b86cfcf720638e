#pragma once

#include <vector>

class AreaSettingsMenu;
class CameraView;
class MonitorCore;
class PageNavigator;
class QWidget;

// Builds the area-settings page over the core's cameras (views[i] shows station i), registers
// it as the navigator's area page and lets the navigator open it for area settings and for the
// NG alarm screen. The menu column shows the returned widget as its page 1.
AreaSettingsMenu* InstallAreaSettings(MonitorCore& core, PageNavigator& navigator,
                                      const std::vector<CameraView*>& views, QWidget* menuColumn);
