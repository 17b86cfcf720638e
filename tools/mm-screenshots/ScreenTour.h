#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// One screen of the tour as shown: the window (or dialog) and, for a box that opens as a window
// of its own over it, that box.
struct TourScreen {
    QString name;
    QWidget* window = nullptr;
    QWidget* over = nullptr;
};

// Called for every screen while it is shown; false stops the tour.
using ScreenVisitor = std::function<bool(const TourScreen&)>;

// The languages of the catalogue by their short names: "zh", "en", "tw", "ja".
const QStringList& TourLanguages();

// Shows every screen a person looks at, in one language (0-3), each in a fresh working directory
// laid out from the factory one: the main window with 1, 2, 5 and 8 simulated cameras in screen
// modes 0 and 2, the keypads and the password box, the area settings and the image browser, the
// NG alarm screen, the statistics dialog and the temperature chart, every page of the parameter
// page, every tab of the parameter dialog and the version library. Operating-system commands
// are only logged and no question waits. Returns false (and why in `error`) when a screen could
// not be built or the visitor stopped the tour.
bool TourScreens(const QString& factoryDir, int language, const ScreenVisitor& visit,
                 QString* error);

// The two halves of the tour.
bool TourMainScreens(const QString& factoryDir, int language, const ScreenVisitor& visit,
                     QString* error);
bool TourPageScreens(const QString& factoryDir, int language, const ScreenVisitor& visit,
                     QString* error);

// Shows the 2-camera main window on the screen, writes the window's and the screen's geometry to
// `readyFile` and stays until `<readyFile>.stop` appears (a minute at most). Returns the exit code.
int ShowMainWindow(const QString& factoryDir, int language, const QString& readyFile);

// Copies a folder tree (the factory working directory into a fresh one).
bool CopyTree(const QString& from, const QString& to);
