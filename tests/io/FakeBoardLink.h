#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <functional>

#include "io/BoardLink.h"
#include "io/BoardProtocol.h"

// A board behind a link, answering in the same call: every status poll written is answered
// with the board's input word and applied outputs, command 1 is applied. Safe to use from the IO
// thread while the test thread looks at it.
class FakeBoardLink : public BoardLink {
  public:
    explicit FakeBoardLink(bool open = true) : m_open(open) {}

    bool IsOpen() const override { return m_open; }

    QByteArray ReadAvailable() override {
        QMutexLocker lock(&m_mutex);
        QByteArray out;
        out.swap(m_toHost);
        return out;
    }

    void Write(const QByteArray& bytes) override {
        QMutexLocker lock(&m_mutex);
        ++m_writes;
        for (const auto& c : m_parser.Feed(bytes)) {
            if (c.command == BoardProtocol::kSetOutputs) {
                m_outputs = c.data & BoardProtocol::kSignalMask;
                ++m_setOutputCommands;
            } else if (c.command == BoardProtocol::kStatusPoll) {
                m_toHost += BoardProtocol::BuildStatusReply(m_inputs, m_outputs);
                m_arrived.wakeAll();
            }
        }
    }

    bool WaitForData(int timeout_ms) override {
        QMutexLocker lock(&m_mutex);
        if (m_toHost.isEmpty()) {
            m_arrived.wait(&m_mutex, ulong(timeout_ms));
        }
        return !m_toHost.isEmpty();
    }

    void SetInputs(uint32_t word) {
        QMutexLocker lock(&m_mutex);
        m_inputs = word;
    }
    uint32_t outputs() const {
        QMutexLocker lock(&m_mutex);
        return m_outputs;
    }
    int writes() const {
        QMutexLocker lock(&m_mutex);
        return m_writes;
    }
    int setOutputCommands() const {
        QMutexLocker lock(&m_mutex);
        return m_setOutputCommands;
    }

  private:
    mutable QMutex m_mutex;
    QWaitCondition m_arrived;
    bool m_open;
    BoardProtocol::CommandParser m_parser;
    QByteArray m_toHost;
    uint32_t m_inputs = 0;
    uint32_t m_outputs = 0;
    int m_writes = 0;
    int m_setOutputCommands = 0;
};

// Runs the GUI thread's event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000) {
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
