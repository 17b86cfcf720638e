#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Long enough that a machine shared by several builds still makes it; only a real fault ever
// waits this long.
constexpr int kPlantPatienceMs = 30000;

// Polls the condition until it holds or the time is up; true when it holds.
inline bool waitFor(const std::function<bool()>& condition, int timeout_ms = kPlantPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
