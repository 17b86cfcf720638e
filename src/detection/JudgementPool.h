#pragma once

#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Runs the cameras' judgements of one pass at the same time on worker threads and waits for
// them on the GUI thread. While it waits it keeps the event loop turning (timers, repaints and
// the door lamp, no touch input), so the cycle must not start another pass meanwhile. The wait
// is bounded: a judgement that has not returned by then keeps running and is reported as busy
// until it does.
class JudgementPool {
  public:
    using Job = std::function<void()>;
    JudgementPool();
    ~JudgementPool();

    // Starts jobs[i] for every non-empty entry, waits until all have returned or boundMs has
    // passed, and returns whether job i has returned (true for empty entries).
    std::vector<bool> run(const std::vector<Job>& jobs, int boundMs);
    // Whether slot i's job of an earlier pass is still running.
    bool busy(size_t slot) const;
    bool waiting() const { return m_waiting; }

  private:
    QThreadPool m_pool;
    std::vector<std::shared_ptr<std::atomic<bool>>> m_running;
    bool m_waiting = false;
};
