/*
 * Saves process-wide settings, both the pointers and the values behind them, and puts them back on
 * destruction so that one test's changes do not reach the next.
 */
#include "support/MonitorTest.h"

#include <QDir>

#include "params/OperationRecords.h"
#include "params/ParamStore.h"

SavedProcessState::SavedProcessState()
    : m_languageIndex(g_languageIndex),
      m_paramsPointer(g_params),
      m_editParamsPointer(g_editParams),
      m_params(std::make_unique<SystemParams>(*g_params)),
      m_editParams(std::make_unique<SystemParams>(*g_editParams)),
      m_restart(g_restart),
      m_groupIndex(g_currentGroupIndex),
      m_currentDir(QDir::currentPath()) {}

SavedProcessState::~SavedProcessState() {
    OperationRecords& records = OperationRecords::Instance();
    records.Close();
    records.SetClock(nullptr);
    records.SetLevelSource(nullptr);
    QDir::setCurrent(m_currentDir);
    g_currentGroupIndex = m_groupIndex;
    g_restart = m_restart;
    // The pointers go back first; otherwise the saved values would be written into whatever
    // objects a test had put there.
    g_params = m_paramsPointer;
    g_editParams = m_editParamsPointer;
    *g_params = *m_params;
    *g_editParams = *m_editParams;
    g_languageIndex = m_languageIndex;
}
