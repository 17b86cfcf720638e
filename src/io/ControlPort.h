#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

#include "io/IOThread.h"

class BoardLink;
struct SystemParams;

// The one IO port of the process: the GUI thread sets outputs and tests inputs here; the IO
// thread carries the words to and from the board. Inputs and outputs are numbered 1..10 for the
// user; in every call n is 0-based (n = 0 is signal 1) and bit n of a word is signal n+1.
// The physical bit of an output is its logical state (1 = active) exclusive-or its inactive
// level. From construction the published word holds the clamp interlock (output 1) active, so
// the machine cannot clamp before the detection cycle releases it. All operations run on the GUI
// thread.
class ControlPort : public QObject {
    Q_OBJECT
  public:
    // Polls the board through the link and reads its output levels, spare functions and machine
    // type from the record (which must outlive the port; null = the record defaults).
    ControlPort(std::unique_ptr<BoardLink> link, const SystemParams* params,
                QObject* parent = nullptr);
    ~ControlPort() override;

    // Output n+1 active or inactive; output 4 follows when it mirrors output n+1. Not published.
    void SetOutput(int n, int active);
    // Hands the output word to the IO thread; signals outputsPublished when it differs from the
    // last word published.
    void PublishOutputs();
    // 1 once for each 0->1 transition of input n+1 between two calls for that input. Also
    // releases the alarm when the safety door opens (standard machine only).
    int ReadInputEdge(int n);
    // kind 1: physical bit of output n+1; kind 0: input n+1 as of the last edge test.
    int ReadIO(int kind, int n) const;
    // Every output to its inactive level. Not published.
    void ApplyInitialOutputs();
    // Tells the IO thread's watchdog that the GUI thread is alive.
    void FeedWatchdog();
    // The record to read from now on, once parameters were accepted into another record.
    void setParams(const SystemParams* params);

    // Creates and starts the port's own IO thread, which polls the board from now on, and feeds
    // its watchdog from the GUI thread's event loop (also while a modal box waits for the
    // operator). Returns the running thread; a second call returns the same one.
    IOThread* StartIOThread();

    // The thread that polls our link, given before it starts: it shares the port's IO words, and
    // its board-state changes reach us queued. Held weakly: a thread destroyed before the port
    // reads as none.
    void SetIOThread(IOThread* thread);
    IOThread* ioThread() const { return m_ioThread; }
    BoardLink* link() const { return m_link.get(); }
    // Ends the IO thread within timeout_ms and closes the board's device (which releases its
    // serial lock). False when the thread did not end in time; the device then stays open.
    bool Shutdown(int timeout_ms = 3000);

    // False while the IO thread finds the board lost (no valid status reply for about 500 ms).
    bool boardOnline() const { return m_boardOnline; }
    // Outages seen since construction, so that a loss shorter than a look at boardOnline() is
    // still noticed.
    int boardOutages() const { return m_boardOutages; }

    qint32 outputWord() const { return m_outputWord; }
    // The words shared with the IO thread (the published outputs, the board's latest inputs).
    IoWords& words() const { return *m_words; }
    qint32 inputSnapshot() const { return m_inputSnapshot; }
    // When the board first reported the snapshot's word (SteadyMs), -1 when not known.
    qint64 inputSnapshotSeenMs() const { return m_inputSnapshotSeenMs; }
    // Set when the opened safety door released the alarm; cleared by the detection cycle at
    // every cycle start. GUI thread only.
    bool doorReleased() const { return m_doorReleased; }
    void clearDoorRelease() { m_doorReleased = false; }

  Q_SIGNALS:
    // The published output word changed.
    void outputsPublished();
    // The board was lost or answers again (GUI thread).
    void sigBoardOnline(bool online);

  private:
    void OnBoardOnline(bool online);
    void Construct();
    const SystemParams& params() const { return *m_params; }
    int InactiveLevel(int n) const;
    void SetPhysicalBit(int n, int level);

    std::unique_ptr<BoardLink> m_link;
    // Declared after the link: it ends before the link it polls goes.
    std::unique_ptr<IOThread> m_ownThread;
    QTimer m_watchdogFeed;
    const SystemParams* m_params = nullptr;
    QPointer<IOThread> m_ioThread;
    std::shared_ptr<IoWords> m_words = std::make_shared<IoWords>();
    bool m_boardOnline = true;
    int m_boardOutages = 0;
    qint32 m_outputWord = -1;
    qint32 m_inputSnapshot = 0;
    qint64 m_inputSnapshotSeenMs = -1;
    qint32 m_lastPublished = 0;
    std::array<quint8, 16> m_previousInput{};
    bool m_doorReleased = false;
};
