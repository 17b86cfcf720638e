/*
 * Turns raw input edges into debounced latches. ScanEdges either sets a latch at once or starts
 * that input's single-shot timer; the timeout runs the matching TimerCheckInput slot, and
 * CheckInput then reads the level again and settles the latch. A confirmed level also emits
 * latched.
 */
#include "detection/InputDebounce.h"

#include "app/TimerSpan.h"
#include "detection/CyclePorts.h"

InputDebounce::InputDebounce(CycleIO* io, std::function<int()> debounceTenths, QObject* parent)
    : QObject(parent), m_io(io), m_debounceTenths(std::move(debounceTenths)) {
    using Slot = void (InputDebounce::*)();
    static constexpr Slot checkSlots[kInputs] = {
        &InputDebounce::TimerCheckInput0, &InputDebounce::TimerCheckInput1,
        &InputDebounce::TimerCheckInput2, &InputDebounce::TimerCheckInput3,
        &InputDebounce::TimerCheckInput4, &InputDebounce::TimerCheckInput5,
        &InputDebounce::TimerCheckInput6, &InputDebounce::TimerCheckInput7};
    for (int k = 0; k < kInputs; ++k) {
        m_timer[size_t(k)].setSingleShot(true);
        // The debounce time decides when a detection starts; keep it to the millisecond.
        m_timer[size_t(k)].setTimerType(Qt::PreciseTimer);
        connect(&m_timer[size_t(k)], &QTimer::timeout, this, checkSlots[k]);
    }
}

void InputDebounce::ScanEdges(bool delayRunning, unsigned keep) {
    for (int k = 0; k < kInputs; ++k) {
        // ReadInputEdge comes first in the condition so that an edge is taken even when it is then
        // ignored. With a delay running, keep = 5 lets only k = 0 and k = 2 through.
        if (!m_io->ReadInputEdge(k) || (delayRunning && !((keep >> k) & 1u))) {
            continue;
        }
        QTimer& timer = m_timer[size_t(k)];
        // Also cancels a pending check when the debounce time has since become 0; its later level
        // read could otherwise clear the latch set below.
        timer.stop();
        // Bounded by the page's 10 s: a bad value must not keep the inputs from latching.
        const int debounce_ms = TenthsToMs(m_debounceTenths(), kMaxDebounceMs);
        // At 3 tenths and a report age of 40 ms the timer runs 260 ms; an age of 500 ms is cut to
        // 300, so it starts with 0 and never with a negative time.
        if (debounce_ms > 0) {
            // The time the change waited for this pass already counts.
            timer.start(debounce_ms - qBound(0, m_io->InputReportAge_ms(), debounce_ms));
        } else {
            m_latch[size_t(k)] = true;
        }
    }
}

void InputDebounce::SetLatch(int k, bool on) {
    if (k >= 0 && k < kInputs) {
        m_latch[size_t(k)] = on;
    }
}

void InputDebounce::CheckInput(int k) {
    m_timer[size_t(k)].stop();
    // Written for both levels: an input that has dropped again clears a latch left from before.
    m_latch[size_t(k)] = m_io->ReadInput(k) != 0;
    if (m_latch[size_t(k)]) {
        emit latched(k);
    }
}

void InputDebounce::TimerCheckInput0() {
    CheckInput(0);
}
void InputDebounce::TimerCheckInput1() {
    CheckInput(1);
}
void InputDebounce::TimerCheckInput2() {
    CheckInput(2);
}
void InputDebounce::TimerCheckInput3() {
    CheckInput(3);
}
void InputDebounce::TimerCheckInput4() {
    CheckInput(4);
}
void InputDebounce::TimerCheckInput5() {
    CheckInput(5);
}
void InputDebounce::TimerCheckInput6() {
    CheckInput(6);
}
void InputDebounce::TimerCheckInput7() {
    CheckInput(7);
}
