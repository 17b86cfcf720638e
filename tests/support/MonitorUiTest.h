#pragma once

#include "support/MonitorTest.h"
#include "ui/main/MainWindow.h"

// MonitorTest for the ui room: also puts the main-window pointer back.
class MonitorUiTest : public MonitorTest {
  protected:
    ~MonitorUiTest() override { g_mainWindow = m_mainWindow; }

  private:
    MainWindow* m_mainWindow = g_mainWindow;
};
