/*
 * Builds sample payloads for the plant page tests: JSON text for status, result and alarm
 * messages, and a JPEG drawn in memory. The JSON is joined by hand without escaping, so arguments
 * must not contain quotes or backslashes. Tests search these texts for exact fragments and alter
 * them, so spacing, member order and fixed values are part of what they rely on.
 */
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

// Messages as a monitor publishes them on the plant broker (the agreed schema).
namespace fixtures {

inline std::string status(const std::string& machine, const std::string& state,
                          bool alarm = false) {
    return "{\"machine\":\"" + machine + "\",\"state\":\"" + state +
           "\",\"alarm\":" + (alarm ? "true" : "false") +
           ",\"board_online\":true,\"cameras\":[{\"position\":1,\"online\":true,\"simulated\":"
           "false},{\"position\":2,\"online\":true,\"simulated\":false}],\"version\":\"3.1.0\","
           "\"time\":\"2026-12-14T13:22:56.123+01:00\",\"outbox_dropped\":0}";
}

inline std::string resultId(const std::string& machine, int seq) {
    // The number is padded to 12 digits, so 7 for M1 gives M1-000000000007. The buffer leaves room
    // for a machine name of 66 characters; a longer one would cut off the end of the number.
    char id[80];
    std::snprintf(id, sizeof id, "%s-%012d", machine.c_str(), seq);
    return id;
}

// Result seq started seq seconds after 13:20 (local time +01:00).
inline std::string result(const std::string& machine, int seq, const std::string& verdict) {
    char start[40];
    // Minutes past 59 carry into the hour: 2400 gives 14:00:00. From 38400 on the hour would reach
    // 24 and the time would no longer be valid.
    std::snprintf(start, sizeof start, "2026-12-14T%02d:%02d:%02d.123+01:00",
                  13 + (20 + seq / 60) / 60, (20 + seq / 60) % 60, seq % 60);
    // Only the exact text "NG" brings a failed region and an image path; any other verdict gets an
    // empty list and null.
    const std::string regions =
        verdict == "NG"
            ? "[{\"region\":3,\"function\":\"defect\",\"value\":812.0,\"lower\":0,\"upper\":500}]"
            : "[]";
    const std::string image =
        verdict == "NG" ? "\"alarmimage/camera1/detect1/NG/3_20261214132256.bmp\"" : "null";
    return "{\"result_id\":\"" + resultId(machine, seq) + "\",\"machine\":\"" + machine +
           "\",\"cycle\":" + std::to_string(seq) +
           ",\"detection\":0,\"side\":\"left\",\"verdict\":\"" + verdict +
           "\",\"cameras\":[{\"position\":1,\"verdict\":\"" + verdict +
           "\",\"regions\":" + regions + ",\"image\":" + image + "}],\"outputs\":7,\"start\":\"" +
           std::string(start) + "\",\"duration_ms\":112}";
}

inline std::string alarm(const std::string& machine, bool raised) {
    // cleared_by is null while the alarm is raised and names a cause only once it is cleared.
    return "{\"machine\":\"" + machine + "\",\"cycle\":123,\"event\":\"" +
           (raised ? "raised" : "cleared") + "\",\"cleared_by\":" + (raised ? "null" : "\"door\"") +
           ",\"detection\":0,\"time\":\"2026-12-14T13:23:01.000+01:00\"}";
}

// A 320 px picture of a moulded part with an NG box drawn on it, as JPEG bytes.
inline std::string ngPicture() {
    cv::Mat image(240, 320, CV_8UC3, cv::Scalar(70, 70, 70));
    cv::rectangle(image, cv::Rect(40, 50, 240, 140), cv::Scalar(150, 150, 150), cv::FILLED);
    cv::circle(image, cv::Point(110, 120), 35, cv::Scalar(110, 110, 110), cv::FILLED);
    cv::circle(image, cv::Point(210, 120), 35, cv::Scalar(110, 110, 110), cv::FILLED);
    cv::circle(image, cv::Point(222, 104), 9, cv::Scalar(20, 20, 20), cv::FILLED);
    // OpenCV orders colours blue, green, red, so this box is red.
    cv::rectangle(image, cv::Rect(196, 86, 44, 40), cv::Scalar(0, 0, 255), 3);
    cv::putText(image, "NG 3", cv::Point(196, 80), cv::FONT_HERSHEY_SIMPLEX, 0.6,
                cv::Scalar(0, 0, 255), 2);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes);
    // Built from the iterator range because JPEG data contains zero bytes, at which a C string
    // would end.
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace fixtures
