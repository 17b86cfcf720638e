#include "io/IOThread.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtDebug>

#include "io/BoardLink.h"
#include "io/BoardProtocol.h"
#include "io/IOWords.h"

namespace {
constexpr qint64 kSettleWithoutBoardMs = 5000;
}  // namespace

// What the loop knows of the board between passes.
struct IOThread::PollState {
    qint32 acceptedInputs = 0;    // the input word last stored and signalled
    qint32 lastReplyInputs = -1;  // input word of the previous valid status reply (-1: none)
    qint64 lastReplySeenMs = -1;  // when a reply first carried lastReplyInputs (SteadyMs)
    QElapsedTimer sinceValidStatus;
    long long pollsSinceValidStatus = 0;
    bool online = true;
    bool confirmationSent = false;  // in this pass
};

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

void IOThread::HandleReceived(BoardProtocol::PollSession* session, PollState* state) {
    const qint32 wanted = m_words->publishedOutput();
    const auto pass = session->Receive(m_link->ReadAvailable(), quint32(wanted));
    for (uint32_t received : pass.inputWords) {
        // Two compensating bit errors keep the 8-bit sum: a new word counts only when the next
        // status reply carries it too, so a single garbled frame never opens the door or raises
        // a trigger.
        const qint32 word = qint32(received);
        if (word != state->lastReplyInputs) {
            state->lastReplySeenMs = SteadyMs();
        }
        if (word == state->lastReplyInputs && word != state->acceptedInputs) {
            // Stored before it is signalled, with the moment it was first seen: the GUI thread's
            // pass reads this word, and a debounce counts from the board's report.
            m_words->storeLatestInput(word, state->lastReplySeenMs);
            state->acceptedInputs = word;
            Q_EMIT inputsChanged();
        }
        state->lastReplyInputs = word;
    }
    if (state->lastReplyInputs >= 0 && state->lastReplyInputs != state->acceptedInputs &&
        !state->confirmationSent) {
        // A new word waits for its second reply: ask at once rather than at the next pass, once
        // per pass, so the confirmation costs one exchange on the line, not a 5 ms pass.
        state->confirmationSent = true;
        m_link->Write(BoardProtocol::BuildCommandFrame(BoardProtocol::kStatusPoll, 0));
    }
    if (pass.statusFrames > 0) {
        state->sinceValidStatus.start();
        state->pollsSinceValidStatus = 0;
        if (!state->online) {
            // The board (perhaps a new one) answers again: give it the wanted outputs at once,
            // which hold the clamp since the loss.
            state->online = true;
            m_boardOnline.store(true);
            qInfo() << "IO board: status replies again, outputs re-published";
            m_link->Write(BoardProtocol::PollSession::SetOutputsFrame(quint32(wanted)));
            Q_EMIT sigBoardOnline(true);
            return;
        }
    }
    if (pass.outputsDiffer) {
        m_link->Write(BoardProtocol::PollSession::SetOutputsFrame(quint32(wanted)));
    } else if (pass.statusFrames > 0) {
        m_outputsSettled.store(true);
    }
}

void IOThread::CheckBoardLost(PollState* state) {
    // No board has answered for a while: nothing holds the clamp, but the monitor is up and says
    // so on the screen. A board that is only slow to answer at start-up settles by its reply.
    if (!state->online && state->sinceValidStatus.elapsed() >= kSettleWithoutBoardMs) {
        m_outputsSettled.store(true);
    }
    if (!state->online || !m_link->Configured() ||
        state->sinceValidStatus.elapsed() < kBoardLostMs) {
        return;
    }
    state->online = false;
    m_boardOnline.store(false);
    // A reply from before the outage does not confirm one from after it.
    state->lastReplyInputs = -1;
    qWarning().noquote() << QStringLiteral(
                                "IO board lost: no valid status reply for %1 ms (%2 polls "
                                "unanswered); inputs are stale until replies return")
                                .arg(state->sinceValidStatus.elapsed())
                                .arg(state->pollsSinceValidStatus);
    Q_EMIT sigBoardOnline(false);
}

void IOThread::run() {
    BoardProtocol::PollSession session;
    PollState state;
    state.acceptedInputs = m_words->latestInput();
    state.sinceValidStatus.start();
    SetHeartbeat(NowStamp());
    if (!m_link->IsOpen()) {
        qWarning() << "IO thread: the IO board port is not open, no board traffic until it opens";
    }

    if (!m_link->Configured()) {
        m_outputsSettled.store(true);
    }

    QElapsedTimer sincePoll;
    for (; !m_stop.load(); m_loopPasses.fetch_add(1, std::memory_order_relaxed)) {
        if (SecondsSinceHeartbeat() > qint64(kWatchdogSeconds)) {
            qWarning() << "controlport_thread - main_thread > 10s will timeout exit";
            Sleep(1000);
            // Nothing was asked of the board meanwhile: its silence is no loss.
            state.sinceValidStatus.start();
            continue;
        }
        if (!m_link->IsOpen()) {
            m_link->Reopen();
        }
        if (!m_link->IsOpen()) {
            CheckBoardLost(&state);
            Sleep(kIdleSleepMs);
            continue;
        }
        state.confirmationSent = false;
        HandleReceived(&session, &state);
        m_link->Write(session.NextPollFrame());
        ++state.pollsSinceValidStatus;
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
            HandleReceived(&session, &state);
        }
        CheckBoardLost(&state);
    }
    m_link->MoveToThread(m_home);
}
