#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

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
        std::unique_lock<std::mutex> lock(m_mutex);
        QByteArray out;
        out.swap(m_toHost);
        return out;
    }

    void Write(const QByteArray& bytes) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_writes;
        for (const auto& c : m_parser.Feed(bytes)) {
            if (c.command == BoardProtocol::kSetOutputs) {
                m_outputs = c.data & BoardProtocol::kSignalMask;
                m_outputHistory.push_back(m_outputs);
                ++m_setOutputCommands;
            } else if (c.command == BoardProtocol::kStatusPoll) {
                uint32_t inputs = m_inputs;
                if (!m_injected.empty()) {
                    inputs = m_injected.front();
                    m_injected.pop_front();
                }
                m_toHost += BoardProtocol::BuildStatusReply(inputs, m_outputs);
                m_arrived.notify_all();
            }
        }
    }

    void Reopen() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_reopenAttempts;
    }

    bool WaitForData(int timeout_ms) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_toHost.isEmpty()) {
            m_arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms));
        }
        return !m_toHost.isEmpty();
    }

    // The next status polls are answered with these input words, one each (a garbled frame
    // whose checksum still fits), then with the board's own again.
    void InjectStatusReplies(std::initializer_list<uint32_t> words) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_injected.insert(m_injected.end(), words);
    }
    size_t injectedPending() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_injected.size();
    }
    void SetInputs(uint32_t word) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inputs = word;
    }
    uint32_t outputs() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_outputs;
    }
    int writes() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_writes;
    }
    // Times the polling thread found the link closed and tried it again.
    int reopenAttempts() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_reopenAttempts;
    }
    int setOutputCommands() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_setOutputCommands;
    }
    // Every output word the board applied, oldest first: a word held only for a moment (the
    // clamp released, then held again) is seen however late the test thread looks.
    std::vector<uint32_t> outputHistory() const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_outputHistory;
    }

  private:
    // Standard primitives, so ThreadSanitizer sees the synchronisation.
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_open;
    BoardProtocol::CommandParser m_parser;
    QByteArray m_toHost;
    uint32_t m_inputs = 0;
    uint32_t m_outputs = 0;
    std::vector<uint32_t> m_outputHistory;
    std::deque<uint32_t> m_injected;
    int m_writes = 0;
    int m_setOutputCommands = 0;
    int m_reopenAttempts = 0;
};
