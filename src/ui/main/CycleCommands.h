#pragma once

#include <QObject>

class DetectionController;
class PageNavigator;

// The operator's commands to the detection cycle: the login, password and confirmation they
// need are asked here, on the screen, before the cycle is told; no cycle step waits for a box.
class CycleCommands : public QObject {
    Q_OBJECT
  public:
    CycleCommands(DetectionController& cycle, PageNavigator& navigator, QObject* parent = nullptr);

    // Start a stopped detection at once; stop a running one after a login (the password itself
    // when stopping needs it) and "really stop?".
    void startStop();
    // Resample the templates after a login and the question.
    void resample();
    // Open the area settings after a login.
    void adjustArea();

  private:
    // Resampling took every template: review the regions after a login, or resume detecting.
    void reviewAreas();
    bool pageOpen() const;

    DetectionController& m_cycle;
    PageNavigator& m_navigator;
};
