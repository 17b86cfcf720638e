#pragma once

#include <QObject>
#include <QTimer>

#include <array>

#include <functional>

class CycleIO;

// The debounce latches of inputs 1..8, the first step of every detection-cycle pass. An edge
// starts the input's check timer for "Shake erase time" (tenths of a second), counted from the
// moment the board reported the change; when it expires the latch takes the input's level at that
// moment, so a pulse shorter than the debounce time is dropped. With a debounce time of 0 (or
// below) the edge sets the latch at once; a time above 10 s counts as 10 s. The cycle reads and
// clears the latches. Indices are 0-based: latch k belongs to input k+1. GUI thread only.
class InputDebounce : public QObject {
    Q_OBJECT
  public:
    static constexpr int kInputs = 8;
    static constexpr int kMaxDebounceMs = 10000;

    // debounceTenths gives the current "Shake erase time".
    InputDebounce(CycleIO* io, std::function<int()> debounceTenths, QObject* parent = nullptr);

    // Tests inputs 1..8 for edges in order. While a detection delay is running the edges are
    // consumed and ignored, except those of the inputs in keep (bit k: input k+1), which the
    // cycle still needs: their latches wait for the first pass without a delay.
    void ScanEdges(bool delayRunning, unsigned keep = 0);

    bool Latch(int k) const { return k >= 0 && k < kInputs && m_latch[size_t(k)]; }
    void SetLatch(int k, bool on);
    void ClearLatch(int k) { SetLatch(k, false); }
    QTimer* checkTimer(int k) { return &m_timer[size_t(k)]; }

  Q_SIGNALS:
    // A debounce timer confirmed input k+1: the cycle scans it at once instead of on its next
    // 100 ms tick.
    void latched(int k);

  public Q_SLOTS:
    void TimerCheckInput0();
    void TimerCheckInput1();
    void TimerCheckInput2();
    void TimerCheckInput3();
    void TimerCheckInput4();
    void TimerCheckInput5();
    void TimerCheckInput6();
    void TimerCheckInput7();

  private:
    void CheckInput(int k);

    CycleIO* m_io;
    std::function<int()> m_debounceTenths;
    std::array<QTimer, kInputs> m_timer;
    std::array<bool, kInputs> m_latch{};
};
