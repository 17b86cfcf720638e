#pragma once

#include <QThread>

#include <atomic>
#include <memory>

#include "io/IOWords.h"

class BoardLink;
namespace BoardProtocol {
class PollSession;
}

// Polls the IO board every 5 ms: takes the published output word, parses the replies received,
// rewrites the outputs when the board shows others than wanted, and sends the next poll. A new
// input word is taken only when two consecutive status replies carry it (line noise that keeps
// the checksum never reaches the GUI thread), and its change is signalled to the GUI thread.
// About 500 ms without a valid status reply mark the board lost until replies return. When the
// GUI thread has not fed the watchdog for more than 10 s the board gets no frames at all until
// it does.
class IOThread : public QThread {
    Q_OBJECT
  public:
    static constexpr int kPassSleepMs = 5;
    static constexpr int kIdleSleepMs = 30;
    static constexpr quint32 kWatchdogSeconds = 10;
    static constexpr int kBoardLostMs = 500;

    // The link is handed to this thread for polling; it returns to the creating thread when the
    // loop ends.
    explicit IOThread(BoardLink* link, QObject* parent = nullptr);
    ~IOThread() override;

    // The words exchanged with the GUI thread: the thread's own until the control port hands
    // it its words, which it does before the thread starts.
    void setWords(std::shared_ptr<IoWords> words) { m_words = std::move(words); }
    IoWords& words() const { return *m_words; }

    // Seconds since the epoch modulo 1 000 000 000: the unit of the heartbeat stamp.
    static quint32 NowStamp();
    void SetHeartbeat(quint32 stamp) { m_heartbeat.store(stamp, std::memory_order_relaxed); }
    quint32 heartbeat() const { return m_heartbeat.load(std::memory_order_relaxed); }
    qint64 SecondsSinceHeartbeat() const;

    // The monitor stops its IO thread only on the way out; tests do too, within a bounded time.
    // Returns false when the loop did not end in time.
    bool Stop(int timeout_ms = 3000);

    // Passes that sent a frame (for tests and diagnostics).
    long long framePasses() const { return m_framePasses.load(); }
    // False from about 500 ms without a valid status reply until the next one.
    bool boardOnline() const { return m_boardOnline.load(); }
    // Turns of the polling loop, whether or not the board is there: grows while the thread runs.
    quint64 loopPasses() const { return m_loopPasses.load(std::memory_order_relaxed); }
    // True once a status reply showed the board applying the published outputs (the clamp held
    // from the first word on), or once no board answers to apply them (none configured, or lost).
    bool outputsSettled() const { return m_outputsSettled.load(); }

  Q_SIGNALS:
    // The board reported an input word other than the last one; emitted once it is stored.
    void inputsChanged();
    // The board was lost (no valid status reply for about 500 ms) or answers again.
    void sigBoardOnline(bool online);

  protected:
    void run() override;

  private:
    struct PollState;

    void Sleep(int ms);
    // Parses what arrived, signals and stores input changes, rewrites differing outputs.
    void HandleReceived(BoardProtocol::PollSession* session, PollState* state);
    // Marks the board lost after kBoardLostMs without a valid status reply.
    void CheckBoardLost(PollState* state);

    BoardLink* m_link;
    std::shared_ptr<IoWords> m_words = std::make_shared<IoWords>();
    QThread* m_home;
    std::atomic<quint32> m_heartbeat{0};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_framePasses{0};
    std::atomic<bool> m_boardOnline{true};
    std::atomic<quint64> m_loopPasses{0};
    std::atomic<bool> m_outputsSettled{false};
};
