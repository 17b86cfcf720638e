#pragma once

#include <QtGlobal>
#include <limits>

// Qt timers take an int of milliseconds. A stored count of tenths or seconds times its unit is
// formed in 64 bits and bounded to [0, maxMs], so no value can overflow or give Qt a negative
// interval (which it refuses, leaving the timer off).
constexpr int BoundedTimerMs(qint64 count, int unitMs,
                             int maxMs = std::numeric_limits<int>::max()) {
    const qint64 ms = count * unitMs;
    return ms <= 0 ? 0 : ms >= maxMs ? maxMs : static_cast<int>(ms);
}

constexpr int TenthsToMs(qint64 tenths, int maxMs = std::numeric_limits<int>::max()) {
    return BoundedTimerMs(tenths, 100, maxMs);
}

constexpr int SecondsToMs(qint64 seconds, int maxMs = std::numeric_limits<int>::max()) {
    return BoundedTimerMs(seconds, 1000, maxMs);
}
