#pragma once

#include <QThread>
#include <atomic>
#include <functional>

// The thermal camera's worker: after a 300 ms start, converts the last decoded picture into a
// frame every 30 ms while running. Stops within one period once its running flag is cleared.
class HikThermalStreamThread : public QThread {
    Q_OBJECT
  public:
    explicit HikThermalStreamThread(std::function<void()> convert, QObject* parent = nullptr)
        : QThread(parent), m_convert(std::move(convert)) {}

    void setRunning(bool running) { m_running = running; }
    bool running() const { return m_running; }

  protected:
    void run() override;

  private:
    std::function<void()> m_convert;
    std::atomic<bool> m_running{false};
};
