#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// Long enough that a machine shared by several builds still makes it; only a real fault ever
// waits this long.
constexpr int kWaitForDefaultMs = 10000;

// Runs the calling thread's event loop until the condition holds or the time is up. True when
// the condition holds.
inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms = kWaitForDefaultMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The same without running the event loop: the calling thread plays a GUI thread that hangs, so
// none of its timers fire and nothing queued to it runs meanwhile.
inline bool WaitBlocked(const std::function<bool()>& condition,
                        int timeout_ms = kWaitForDefaultMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms) {
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}
