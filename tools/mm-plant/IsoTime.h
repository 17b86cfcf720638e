#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plant {

// "2026-12-14T13:22:56.123+01:00" (fraction optional, offset "Z" or +hh:mm / -hh:mm) as
// milliseconds since the epoch; nullopt for anything else.
std::optional<int64_t> parseIsoTime(const std::string& text);

// The local calendar day ("yyyy-MM-dd") of a moment, in the process's time zone.
std::string localDay(int64_t epoch_ms);

// Milliseconds since the epoch, now.
int64_t wallClockMs();

}  // namespace plant
