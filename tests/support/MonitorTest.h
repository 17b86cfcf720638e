#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <memory>

#include "app/AppGlobals.h"
#include "params/SystemParams.h"

// The process-wide state a test of the core rooms may change, taken when constructed and put
// back when destroyed: language, parameter records (the pointers and what they point to),
// restart copies, parameter group, the current directory. The operation records go
// back to closed with the real clock and no level source (their state cannot be read out).
class SavedProcessState {
  public:
    SavedProcessState();
    ~SavedProcessState();
    SavedProcessState(const SavedProcessState&) = delete;
    SavedProcessState& operator=(const SavedProcessState&) = delete;

  private:
    int m_languageIndex;
    SystemParams* m_paramsPointer;
    SystemParams* m_editParamsPointer;
    std::unique_ptr<SystemParams> m_params;
    std::unique_ptr<SystemParams> m_editParams;
    RestartCopies m_restart;
    int m_groupIndex;
    QString m_currentDir;
};

// Base fixture for tests that change process state: whatever a test leaves behind is undone
// before the next one starts, in whatever order they run. The state is taken before the
// derived fixture's SetUp and put back after its TearDown.
class MonitorTest : public ::testing::Test {
  private:
    SavedProcessState m_saved;
};
