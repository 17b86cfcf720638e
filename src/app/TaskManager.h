#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Owns the 100 ms refresh timer. What a tick refreshes belongs to the main window, which
// registers it; until then a tick does nothing.
class TaskManager : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPeriodMs = 100;

    // Creates the singleton (no parent) on first use.
    static TaskManager* instance();

    void SetRefresh(std::function<void()> refresh);
    void Start();
    QTimer* timer() { return &m_timer; }

  public Q_SLOTS:
    void SlotLoopShowTask();

  private:
    TaskManager();

    QTimer m_timer;
    std::function<void()> m_refresh;
};
