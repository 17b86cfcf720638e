/*
 * Passes each timer tick to the one callback held in m_refresh; SetRefresh replaces it and may
 * come before or after Start.
 */
#include "app/TaskManager.h"

TaskManager* TaskManager::instance() {
    static TaskManager* manager = nullptr;
    if (!manager) {
        manager = new TaskManager;
    }
    return manager;
}

TaskManager::TaskManager() : QObject(nullptr) {
    // Queued, so the refresh runs from the event loop and not inside the timer's signal.
    connect(&m_timer, &QTimer::timeout, this, &TaskManager::SlotLoopShowTask, Qt::QueuedConnection);
}

void TaskManager::SetRefresh(std::function<void()> refresh) {
    m_refresh = std::move(refresh);
}

void TaskManager::Start() {
    m_timer.start(kPeriodMs);
}

void TaskManager::SlotLoopShowTask() {
    if (m_refresh) {
        m_refresh();
    }
}
