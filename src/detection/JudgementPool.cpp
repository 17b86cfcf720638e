#include "detection/JudgementPool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <algorithm>

namespace {
// How long the GUI thread sleeps on the workers between two looks at its event queue.
constexpr int kPollMs = 2;
}  // namespace

JudgementPool::JudgementPool() {
    // One job per camera, each long and alike: a plain pool of one thread per core is enough.
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

JudgementPool::~JudgementPool() {
    m_pool.waitForDone();
}

bool JudgementPool::busy(size_t slot) const {
    return slot < m_running.size() && m_running[slot] && m_running[slot]->load();
}

std::vector<bool> JudgementPool::run(const std::vector<Job>& jobs, int boundMs) {
    if (m_running.size() < jobs.size()) {
        m_running.resize(jobs.size());
    }
    // The semaphore outlives a pass that stopped waiting for a job still running.
    auto returned = std::make_shared<QSemaphore>();
    int started = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i]) {
            continue;
        }
        auto running = std::make_shared<std::atomic<bool>>(true);
        m_running[i] = running;
        ++started;
        m_pool.start([job = jobs[i], running, returned] {
            job();
            running->store(false);
            returned->release();
        });
    }
    m_waiting = true;
    const QDeadlineTimer deadline(boundMs);
    int count = 0;
    while (count < started) {
        if (returned->tryAcquire(1, kPollMs)) {
            ++count;
            continue;
        }
        if (deadline.hasExpired()) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_waiting = false;
    std::vector<bool> done(jobs.size(), true);
    for (size_t i = 0; i < jobs.size(); ++i) {
        done[i] = !busy(i);
    }
    return done;
}
