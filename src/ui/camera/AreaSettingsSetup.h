#pragma once

#include <vector>

class AreaSettingsMenu;
class ImagePicker;
class CameraView;
class MonitorCore;
class PageNavigator;
class QWidget;

// Builds the area-settings page over the core's cameras (views[i] shows station i), registers
// it as the navigator's area page and lets the navigator open it for area settings and for the
// NG alarm screen. The menu column shows the returned widget as its page 1.
AreaSettingsMenu* InstallAreaSettings(MonitorCore& core, PageNavigator& navigator,
                                      const std::vector<CameraView*>& views, QWidget* menuColumn);

// The image browser over the main window (hidden until a camera label is tapped): its four
// signals drive the page, and it follows what the page chose.
ImagePicker* InstallImagePicker(AreaSettingsMenu& area, int cameraCount, bool twoStations,
                                QWidget* window);
// A tap on a panel's camera label: hides a shown browser, otherwise shows it at the left edge
// under that title, the window's height less 60 pixels high.
void ToggleImagePicker(ImagePicker& picker, const QWidget& title);
