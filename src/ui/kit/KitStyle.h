#pragma once

#include <QString>

// Colours and style sheets shared by every screen of the dark touch theme.
namespace kit {

inline constexpr const char* kPanelBackground = "#353D45";
inline constexpr const char* kDarkPanel = "#262E34";  // tables, menu logo, lists, dark borders
inline constexpr const char* kDialogBackground = "#1E1E1E";
inline constexpr const char* kPickerBackground = "#313131";
inline constexpr const char* kMenuButton = "#4F5963";
inline constexpr const char* kPrimary = "#2687F2";      // buttons, selection, parameter labels
inline constexpr const char* kAlternative = "#F24C3F";  // red buttons, running start/stop
inline constexpr const char* kPressed = "#FFC107";
inline constexpr const char* kOk = "#4CAF50";
inline constexpr const char* kNg = "#F44336";
inline constexpr const char* kBorder = "#707070";
inline constexpr const char* kDisabled = "#444444";
inline constexpr const char* kAlternateRow = "#3D4449";
inline constexpr const char* kKeypadBackground = "#191532";
inline constexpr const char* kAlarmReference = "#E9967A";

// Button kinds of ColorButton.
enum class ButtonKind { Blue = 0, Red = 1 };

QString colorButtonStyle(ButtonKind kind);
QString toggleButtonStyle();
QString lineEditStyle();
QString dialogStyle();
QString paramLabelStyle();
QString comboBoxStyle(int itemHeight);

}  // namespace kit
