#pragma once

// Timing helpers shared by the frame hand-off benchmarks.
#include <benchmark/benchmark.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

// Steady-clock time in nanoseconds, comparable across threads.
inline qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reports p50, p90 and the maximum of per-frame times (ms) as counters "<name>_p50_ms" ...
inline void Percentiles(benchmark::State& state, const char* name, std::vector<double> ms) {
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::max<size_t>(size_t(std::ceil(q * double(ms.size()))), 1) - 1];
    };
    state.counters[std::string(name) + "_p50_ms"] = at(0.5);
    state.counters[std::string(name) + "_p90_ms"] = at(0.9);
    state.counters[std::string(name) + "_max_ms"] = ms.back();
}
