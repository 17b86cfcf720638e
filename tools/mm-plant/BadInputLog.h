#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "PlantMessage.h"

namespace plant {

// Logs a bad message once per machine and kind of fault, so a monitor that keeps sending the
// same bad message fills no disk. Beyond a bound of remembered pairs, one last line says that
// further bad input goes unlogged.
class BadInputLog {
  public:
    using Sink = std::function<void(const std::string& line)>;

    explicit BadInputLog(Sink sink, size_t max_entries = 4096);

    // machine is a checked id, or empty when the topic held none we accept.
    void report(const std::string& machine, Fault fault, const std::string& field = {});

    // Any other trouble worth one line, once per key (a count file that cannot be written).
    void once(const std::string& key, const std::string& line);

    size_t reported() const;

  private:
    Sink sink_;
    size_t max_entries_;
    mutable std::mutex mutex_;
    std::set<std::pair<std::string, Fault>> seen_;
    bool overflow_logged_ = false;
};

}  // namespace plant
