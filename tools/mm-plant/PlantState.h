#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "BadInputLog.h"
#include "CountStore.h"
#include "PlantMessage.h"

namespace plant {

// One change for the pages: a Server-Sent Event's name and its JSON data.
struct PageEvent {
    std::string name;
    std::string data;
};

struct PlantClock {
    std::function<int64_t()> now_ms;
    std::function<std::string(int64_t epoch_ms)> day_of;
};

// Every machine heard on the broker: its state, its last verdicts and today's counts, the last
// NG picture. A machine appears with its first status; one known from the count file takes
// results before that (a kept session delivers them first) but shows only with its status.
// Counts follow mm-plant's own clock (a result counts for the day it arrives), so a monitor
// with a wrong clock still counts today.
// Thread-safe: the broker thread applies messages, the HTTP threads read.
class PlantState {
  public:
    static constexpr int kKeptResults = CountStore::kKeptResults;

    PlantState(std::string prefix, int64_t stale_after_ms, BadInputLog& log, CountStore* store,
               PlantClock clock);

    std::vector<PageEvent> onMessage(const std::string& topic, const char* data, size_t size);

    // Whether every subscription stands; the page says when it does not.
    std::vector<PageEvent> setBrokerReady(bool ready);

    // Stale marks and the change of day; called a few times a second.
    std::vector<PageEvent> tick();

    // {"server_time_ms":..,"stale_after_ms":..,"broker_ready":..,"machines":[..]}
    std::string snapshot() const;
    // The machine's kept results, newest first; nullopt for a machine not seen.
    std::optional<std::string> resultsOf(const std::string& machine) const;
    std::shared_ptr<const std::string> ngImageOf(const std::string& machine) const;

  private:
    struct Machine {
        std::string id;
        bool has_status = false;
        StatusMessage status;
        bool alarm = false;
        int64_t last_heard_ms = 0;
        bool stale = false;
        // The judgement that started last, whatever order the broker brought them in.
        int64_t last_start_ms = INT64_MIN;
        std::string last_verdict;
        std::string last_verdict_time;
        std::string last_result_id;
        DayCounts today;
        std::shared_ptr<const std::string> ng_image;
        uint64_t ng_image_version = 0;
        std::deque<std::string> kept_rows;  // newest at the back
        std::deque<std::string> seen_ids;   // for duplicates a QoS 1 redelivery brings
        std::unordered_set<std::string> seen_set;
    };

    std::vector<PageEvent> applyStatus(const std::string& id, const char* data, size_t size);
    std::vector<PageEvent> applyResult(Machine& m, const char* data, size_t size);
    std::vector<PageEvent> applyAlarm(Machine& m, const char* data, size_t size);
    std::vector<PageEvent> applyImage(Machine& m, const char* data, size_t size);
    void remember(Machine& m, const std::string& result_id, const std::string& row);
    std::vector<PageEvent> changed(const Machine& m) const;
    std::string machineJson(const Machine& m) const;
    PageEvent machineEvent(const Machine& m) const;

    const std::string prefix_;
    const int64_t stale_after_ms_;
    BadInputLog& log_;
    CountStore* store_;
    PlantClock clock_;

    mutable std::mutex mutex_;
    std::map<std::string, Machine> machines_;
    std::string today_;
    uint64_t image_versions_ = 0;
    bool broker_ready_ = false;
};

}  // namespace plant
