#include "io/IOThread.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtDebug>

#include "io/BoardLink.h"
#include "io/BoardProtocol.h"
#include "io/IOWords.h"

IOThread::IOThread(BoardLink* link, QObject* parent)
    : QThread(parent), m_link(link), m_home(QThread::currentThread()) {
    m_link->MoveToThread(this);
}

IOThread::~IOThread() {
    Stop();
}

quint32 IOThread::NowStamp() {
    return quint32(QDateTime::currentSecsSinceEpoch() % 1000000000LL);
}

bool IOThread::Stop(int timeout_ms) {
    m_stop.store(true);
    return isRunning() ? wait(ulong(timeout_ms)) : true;
}

void IOThread::Sleep(int ms) {
    // Short slices, so Stop is answered quickly even from the watchdog's 1 s pause.
    for (int left = ms; left > 0 && !m_stop.load(); left -= 10) {
        QThread::msleep(ulong(qMin(left, 10)));
    }
}

qint64 IOThread::SecondsSinceHeartbeat() const {
    // Both values wrap at 10^9 s; a stamp a moment ahead of our clock reading (fed just now, or
    // the clock was set back) counts as fresh.
    qint64 seconds = qint64(NowStamp()) - qint64(heartbeat());
    if (seconds > 500000000LL) {
        seconds -= 1000000000LL;
    } else if (seconds < -500000000LL) {
        seconds += 1000000000LL;
    }
    return seconds;
}

void IOThread::HandleReceived(BoardProtocol::PollSession* session, qint32* lastInputWord) {
    const qint32 wanted = PublishedOutputWord();
    const auto pass = session->Receive(m_link->ReadAvailable(), quint32(wanted));
    for (uint32_t word : pass.inputWords) {
        if (qint32(word) != *lastInputWord) {
            Q_EMIT sigIOChange();
        }
        StoreLatestInputWord(qint32(word));
        *lastInputWord = qint32(word);
    }
    if (pass.outputsDiffer) {
        m_link->Write(BoardProtocol::PollSession::SetOutputsFrame(quint32(wanted)));
    }
}

void IOThread::run() {
    BoardProtocol::PollSession session;
    qint32 lastInputWord = LatestInputWord();
    SetHeartbeat(NowStamp());
    if (!m_link->IsOpen()) {
        qWarning() << "IO thread: the IO board port is not open, no board traffic this run";
    }

    QElapsedTimer sincePoll;
    while (!m_stop.load()) {
        if (SecondsSinceHeartbeat() > qint64(kWatchdogSeconds)) {
            qWarning() << "controlport_thread - main_thread > 10s will timeout exit";
            Sleep(1000);
            continue;
        }
        if (!m_link->IsOpen()) {
            Sleep(kIdleSleepMs);
            continue;
        }
        HandleReceived(&session, &lastInputWord);
        m_link->Write(session.NextPollFrame());
        ++m_framePasses;

        // The pass sleeps 5 ms, but a reply that arrives meanwhile is handled at once: the board
        // is still polled every 5 ms, and an input change reaches the GUI thread without waiting
        // for the next pass.
        sincePoll.start();
        for (qint64 left = kPassSleepMs; left > 0; left = kPassSleepMs - sincePoll.elapsed()) {
            if (!m_link->WaitForData(int(left))) {
                QThread::msleep(ulong(qMax<qint64>(0, kPassSleepMs - sincePoll.elapsed())));
                break;
            }
            HandleReceived(&session, &lastInputWord);
        }
    }
    m_link->MoveToThread(m_home);
}
