/*
 * Turns ISO 8601 text into UTC milliseconds by plain integer arithmetic, without the C library's
 * time zone, and turns such a moment back into a local calendar day, where the process's zone does
 * count. The parser checks fixed positions first, then the optional fraction, then the zone, which
 * must end the text.
 */
#include "IsoTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace plant {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January 1970 becomes month 10 of
    // year 1969, so 1970-01-01 gives era 4, day 135080 of that era, and 584388 + 135080 - 719468 =
    // 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(const std::string& s, size_t pos, size_t count, int* value) {
    if (pos + count > s.size()) {
        return false;
    }
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

}  // namespace

std::optional<int64_t> parseIsoTime(const std::string& s) {
    int year, month, day, hour, minute, second;
    // The minimum of 20 is 19 characters of date and time plus a zone, so the fixed indexes here
    // and s[19] below exist.
    if (s.size() < 20 || s.size() > 40 || !digits(s, 0, 4, &year) || s[4] != '-' ||
        !digits(s, 5, 2, &month) || s[7] != '-' || !digits(s, 8, 2, &day) ||
        (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, &hour) || s[13] != ':' ||
        !digits(s, 14, 2, &minute) || s[16] != ':' || !digits(s, 17, 2, &second)) {
        return std::nullopt;
    }
    // Second 60, a leap second, is let through and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    size_t pos = 19;
    int millis = 0;
    if (s[pos] == '.') {
        ++pos;
        int scale = 100;
        size_t first = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the third are cut off, not rounded: ".1239" adds 100, 20, 3 and then 9
            // * 0, giving 123.
            millis += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first) {
            return std::nullopt;
        }
    }
    int offset_minutes = 0;
    if (pos < s.size() && s[pos] == 'Z' && pos + 1 == s.size()) {
        offset_minutes = 0;
    } else if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
        int oh, om;
        if (!digits(s, pos + 1, 2, &oh) || !digits(s, pos + 4, 2, &om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset_minutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Local time ahead of UTC has a positive offset, so it is subtracted: 13:22:56+01:00 becomes
    // 12:22:56 UTC.
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
    return seconds * 1000 + millis;
}

std::string localDay(int64_t epoch_ms) {
    const std::time_t t = static_cast<std::time_t>(epoch_ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return text;
}

int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace plant
