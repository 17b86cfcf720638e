#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct mosquitto;

namespace plant {

// Plays many monitors on one broker, each with its own connection and last will: a verdict
// every 5-40 s, now and then an NG with its picture, an alarm and a status change, and bursts
// in which 20 machines judge at once.
class MonitorFleet {
  public:
    using SentHook = std::function<void(const std::string& result_id)>;

    MonitorFleet(int machines, std::string broker_host, int broker_port, SentHook on_sent);
    ~MonitorFleet();

    bool connect(std::string* error);
    // Publishes whatever is due; call often.
    void step();
    // Each monitor judges this many times at once (fills mm-plant's bounded per-machine lists
    // before memory is watched).
    void warmUp(int results_per_machine);

    int64_t messages() const { return messages_; }
    int64_t results() const { return results_; }

  private:
    struct Monitor;
    using Clock = std::chrono::steady_clock;

    void judge(Monitor& m);
    void publish(Monitor& m, const char* kind, const std::string& payload, bool retain);
    std::string status(const Monitor& m) const;

    std::string host_;
    int port_;
    SentHook on_sent_;
    std::vector<std::unique_ptr<Monitor>> monitors_;
    std::mt19937 random_{20261214};
    Clock::time_point next_burst_;
    std::string picture_;
    int64_t messages_ = 0;
    int64_t results_ = 0;
};

}  // namespace plant
