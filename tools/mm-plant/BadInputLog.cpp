/*
 * Decides under a mutex whether a line is new and passes it to the sink after unlocking, so a slow
 * sink does not hold up other threads. Both logging methods share one set of remembered keys.
 */
#include "BadInputLog.h"

namespace plant {

BadInputLog::BadInputLog(Sink sink, size_t max_entries)
    : sink_(std::move(sink)), max_entries_(max_entries) {}

void BadInputLog::report(const std::string& machine, Fault fault, const std::string& field) {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto key = std::make_pair(machine, fault);
        if (seen_.count(key)) {
            return;
        }
        // With a limit of 2 and two keys held, a third new pair logs the overflow line and a
        // fourth logs nothing.
        if (seen_.size() >= max_entries_) {
            if (overflow_logged_) {
                return;
            }
            overflow_logged_ = true;
            line = "bad input: too many machines with bad messages, further ones are not logged";
        } else {
            seen_.insert(key);
            line = "bad input from " +
                   (machine.empty() ? std::string("(unreadable id)") : machine) + ": " +
                   faultName(fault) + (field.empty() ? "" : " (" + field + ")") +
                   "; ignored, logged once";
        }
    }
    sink_(line);
}

void BadInputLog::once(const std::string& key, const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The "#" prefix marks these keys within the shared set; they count towards the limit in
        // report.
        if (!seen_.insert({"#" + key, Fault::None}).second) {
            return;
        }
    }
    sink_(line);
}

size_t BadInputLog::reported() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
}

}  // namespace plant
