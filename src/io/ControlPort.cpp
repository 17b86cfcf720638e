#include "io/ControlPort.h"

#include <QtDebug>

#include "app/AppGlobals.h"
#include "io/BoardLink.h"
#include "io/IOThread.h"
#include "io/IOWords.h"
#include "io/Signals.h"
#include "params/SystemParams.h"

namespace {
constexpr int kSignals = 10;
constexpr int kClamp = SignalIndex(kOutputClamp);
constexpr int kWatchdogFeedMs = 1000;
constexpr int kSpareOutput = SignalIndex(kOutputSpare);
constexpr int kSafetyDoor = SignalIndex(kInputSafetyDoor);
constexpr int kAlarm = SignalIndex(kOutputAlarm);
}  // namespace

ControlPort::ControlPort(std::unique_ptr<BoardLink> link, const SystemParams* params,
                         QObject* parent)
    : QObject(parent), m_link(std::move(link)) {
    setParams(params);
    Construct();
}

ControlPort::~ControlPort() {
    // The IO thread polls our link: it must end before the link goes. A thread that does not end
    // keeps the link it is using.
    if (!Shutdown()) {
        qCritical() << "ControlPort: the IO thread did not stop; its board link is left to it";
        (void)m_link.release();
        (void)m_ownThread.release();
    }
}

void ControlPort::SetIOThread(IOThread* thread) {
    if (m_ioThread) {
        disconnect(m_ioThread, nullptr, this, nullptr);
    }
    m_ioThread = thread;
    if (thread) {
        thread->setWords(m_words);
        connect(thread, &IOThread::sigBoardOnline, this, &ControlPort::OnBoardOnline,
                Qt::QueuedConnection);
    }
}

bool ControlPort::Shutdown(int timeout_ms) {
    if (m_ioThread && !m_ioThread->Stop(timeout_ms)) {
        return false;
    }
    if (m_link) {
        m_link->Close();
    }
    return true;
}

void ControlPort::OnBoardOnline(bool online) {
    if (online == m_boardOnline) {
        return;
    }
    m_boardOnline = online;
    if (!online) {
        ++m_boardOutages;
    }
    Q_EMIT sigBoardOnline(online);
}

void ControlPort::Construct() {
    m_outputWord = -1;
    m_inputSnapshot = 0;
    // The first word the board can ever get from us blocks clamping: a restart during an NG hold
    // must not release the machine onto a part left in the mould.
    ApplyInitialOutputs();
    SetOutput(kClamp, 1);
    PublishOutputs();
}

IOThread* ControlPort::StartIOThread() {
    if (m_ownThread) {
        return m_ownThread.get();
    }
    m_ownThread = std::make_unique<IOThread>(m_link.get());
    SetIOThread(m_ownThread.get());
    m_ownThread->start(QThread::InheritPriority);
    // The cycle and the refresh task feed the watchdog too, but neither runs before the main
    // window is complete; a timer of the GUI thread still stops when that thread hangs.
    connect(&m_watchdogFeed, &QTimer::timeout, this, &ControlPort::FeedWatchdog);
    m_watchdogFeed.start(kWatchdogFeedMs);
    return m_ownThread.get();
}

void ControlPort::setParams(const SystemParams* params) {
    static const SystemParams defaults;
    m_params = params ? params : &defaults;
}

int ControlPort::InactiveLevel(int n) const {
    return params().output_inactive_level[n] ? 1 : 0;
}

void ControlPort::SetPhysicalBit(int n, int level) {
    const qint32 bit = qint32(1u << n);
    m_outputWord = level ? (m_outputWord | bit) : (m_outputWord & ~bit);
}

void ControlPort::SetOutput(int n, int active) {
    if (n < 0 || n >= kSignals) {
        return;
    }
    const int level = (active ? 1 : 0) ^ InactiveLevel(n);
    SetPhysicalBit(n, level);
    if (params().spare_output_function == n + 1) {
        SetPhysicalBit(kSpareOutput, level);
    }
}

void ControlPort::PublishOutputs() {
    m_words->setPublishedOutput(m_outputWord);
    if (m_outputWord != m_lastPublished) {
        m_lastPublished = m_outputWord;
        Q_EMIT outputsPublished();
    }
}

void ControlPort::ApplyInitialOutputs() {
    for (int n = 0; n < kSignals; ++n) {
        if (params().spare_output_function == n + 1) {
            SetPhysicalBit(kSpareOutput, InactiveLevel(n));
        }
        SetPhysicalBit(n, InactiveLevel(n));
    }
}

int ControlPort::ReadInputEdge(int n) {
    if (n < 0 || n >= kSignals) {
        return 0;
    }
    m_inputSnapshot = m_words->latestInput(&m_inputSnapshotSeenMs);
    const int spare = params().spare_input_function;
    if (spare >= 1 && spare <= 3) {
        const qint32 bit = qint32(1u << (spare - 1));
        m_inputSnapshot =
            (m_inputSnapshot & (1 << 3)) ? (m_inputSnapshot | bit) : (m_inputSnapshot & ~bit);
    }
    const int current = (m_inputSnapshot >> n) & 1;
    const int edge = (m_previousInput[size_t(n)] == 0 && current == 1) ? 1 : 0;

    // The safety door opened: release the alarm. Evaluated on every call, so the release is seen
    // on the first call after the door opens whichever input is tested. An active alarm is
    // recognised by its logical state, so a closed inactive level works as well as an open one.
    const int machine = params().running_machine_type;
    const bool standard = machine != 1 && machine != 2;
    if (standard && m_previousInput[kSafetyDoor] == 1 &&
        ((m_inputSnapshot >> kSafetyDoor) & 1) == 0) {
        if (ReadIO(1, kAlarm) != InactiveLevel(kAlarm)) {
            SetOutput(kAlarm, 0);
        }
        PublishOutputs();
        m_doorReleased = true;
    }
    m_previousInput[size_t(n)] = quint8(current);
    return edge;
}

int ControlPort::ReadIO(int kind, int n) const {
    if (n < 0 || n >= 16) {
        return 0;
    }
    const qint32 word = kind == 1 ? m_outputWord : m_inputSnapshot;
    return (word >> n) & 1;
}

void ControlPort::FeedWatchdog() {
    if (m_ioThread) {
        m_ioThread->SetHeartbeat(IOThread::NowStamp());
    }
}
