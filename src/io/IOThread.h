#pragma once

#include <QThread>

#include <atomic>

class BoardLink;
namespace BoardProtocol {
class PollSession;
}

// Polls the IO board every 5 ms: takes the published output word, parses the replies received,
// rewrites the outputs when the board shows others than wanted, and sends the next poll. A change
// of the input word is signalled to the GUI thread. When the GUI thread has not fed the watchdog
// for more than 10 s the board gets no frames at all until it does.
class IOThread : public QThread {
    Q_OBJECT
  public:
    static constexpr int kPassSleepMs = 5;
    static constexpr int kIdleSleepMs = 30;
    static constexpr quint32 kWatchdogSeconds = 10;

    // The link is handed to this thread for polling; it returns to the creating thread when the
    // loop ends.
    explicit IOThread(BoardLink* link, QObject* parent = nullptr);
    ~IOThread() override;

    // Seconds since the epoch modulo 1 000 000 000: the unit of the heartbeat stamp.
    static quint32 NowStamp();
    void SetHeartbeat(quint32 stamp) { m_heartbeat.store(stamp, std::memory_order_relaxed); }
    quint32 heartbeat() const { return m_heartbeat.load(std::memory_order_relaxed); }
    qint64 SecondsSinceHeartbeat() const;

    // The monitor never stops its IO thread; tests and an orderly shutdown do, within a bounded
    // time. Returns false when the loop did not end in time.
    bool Stop(int timeout_ms = 3000);

    // Passes that sent a frame (for tests and diagnostics).
    long long framePasses() const { return m_framePasses.load(); }

  Q_SIGNALS:
    // The board reported an input word other than the last one; emitted before it is stored.
    void sigIOChange();

  protected:
    void run() override;

  private:
    void Sleep(int ms);
    // Parses what arrived, signals and stores input changes, rewrites differing outputs.
    void HandleReceived(BoardProtocol::PollSession* session, qint32* lastInputWord);

    BoardLink* m_link;
    QThread* m_home;
    std::atomic<quint32> m_heartbeat{0};
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_framePasses{0};
};
