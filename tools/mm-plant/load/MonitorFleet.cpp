/*
 * Plays a number of monitors against a broker to put load on it, each with its own mosquitto
 * client and network thread. connect must succeed before warmUp or step, as the clients do not
 * exist until then. warmUp sends rounds of results at once, while step is to be called repeatedly
 * and sends whatever has come due. Both go through judge, which makes up one result and publishes
 * the messages that follow from it.
 */
#include "MonitorFleet.h"

#include <mosquitto.h>

#include <cstdio>
#include <ctime>
#include <thread>

namespace plant {
namespace {

// UTC with milliseconds, such as 2024-05-06T07:08:09.045Z. Seconds and milliseconds come from one
// reading of the clock, so they cannot disagree at the turn of a second.
std::string isoNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

}  // namespace

// One simulated machine. seq numbers its result ids, state points to string literals and so needs
// no freeing, and next is set by connect.
struct MonitorFleet::Monitor {
    std::string id;
    mosquitto* mosq = nullptr;
    int64_t seq = 0;
    int64_t cycle = 0;
    bool alarm = false;
    const char* state = "Operational";
    Clock::time_point next;
};

MonitorFleet::MonitorFleet(int machines, std::string broker_host, int broker_port, SentHook on_sent)
    : host_(std::move(broker_host)), port_(broker_port), on_sent_(std::move(on_sent)) {
    mosquitto_lib_init();
    for (int i = 0; i < machines; ++i) {
        auto m = std::make_unique<Monitor>();
        char id[16];
        // Gives M001, M002 and so on; above 999 the id just grows a digit.
        std::snprintf(id, sizeof id, "M%03d", i + 1);
        m->id = id;
        monitors_.push_back(std::move(m));
    }
    // About 20 kB, as a 320 px NG picture; only its JPEG start marker is looked at.
    picture_.assign(20000, '\x55');
    picture_[0] = '\xFF';
    picture_[1] = '\xD8';
    picture_[2] = '\xFF';
}

MonitorFleet::~MonitorFleet() {
    for (auto& m : monitors_) {
        // Null when connect was not called or stopped before this monitor.
        if (m->mosq) {
            // Has to come before loop_stop, which without force waits for the network thread to
            // end by itself. A proper disconnect also keeps the broker from sending the will.
            mosquitto_disconnect(m->mosq);
            mosquitto_loop_stop(m->mosq, false);
            mosquitto_destroy(m->mosq);
        }
    }
}

bool MonitorFleet::connect(std::string* error) {
    // Spreads the first judgements over 40 seconds so the monitors do not all fire together.
    std::uniform_int_distribution<int> first(0, 40000);
    for (auto& m : monitors_) {
        m->mosq = mosquitto_new(("load-" + m->id).c_str(), true, nullptr);
        const std::string will_topic = "mouldmonitor/" + m->id + "/status";
        const std::string will = "{\"machine\":\"" + m->id + "\",\"state\":\"Offline\"}";
        // The will travels with the connect request, so it must be set before connecting. It is
        // retained, so a lost monitor also reads as Offline to those who subscribe later.
        mosquitto_will_set(m->mosq, will_topic.c_str(), static_cast<int>(will.size()), will.data(),
                           1, true);
        if (mosquitto_connect(m->mosq, host_.c_str(), port_, 5) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(m->mosq) != MOSQ_ERR_SUCCESS) {
            *error = "monitor " + m->id + " cannot connect";
            // Monitors connected so far stay connected until the destructor ends them.
            return false;
        }
        // The status goes first because PlantState ignores results from a machine it does not
        // know.
        publish(*m, "status", status(*m), true);
        m->next = Clock::now() + std::chrono::milliseconds(first(random_));
    }
    next_burst_ = Clock::now() + std::chrono::seconds(30);
    return true;
}

std::string MonitorFleet::status(const Monitor& m) const {
    return std::string("{\"machine\":\"") + m.id + "\",\"state\":\"" + m.state +
           "\",\"alarm\":" + (m.alarm ? "true" : "false") +
           ",\"board_online\":true,\"cameras\":[{\"position\":1,\"online\":true,\"simulated\":"
           "false},{\"position\":2,\"online\":true,\"simulated\":false}],\"version\":\"3.1.0\","
           "\"time\":\"" +
           isoNow() + "\",\"outbox_dropped\":0}";
}

// Sends at QoS 1. Callers retain the status and the NG picture, which describe the present, but
// not results and alarms, which are single events. The length is passed along, so binary payloads
// work too.
void MonitorFleet::publish(Monitor& m, const char* kind, const std::string& payload, bool retain) {
    const std::string topic = "mouldmonitor/" + m.id + "/" + kind;
    mosquitto_publish(m.mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, retain);
    ++messages_;
}

void MonitorFleet::judge(Monitor& m) {
    std::uniform_int_distribution<int> percent(0, 99);
    // 0, 1 and 2 out of 0 to 99 are NG, so about 3 in 100.
    const bool ng = percent(random_) < 3;
    ++m.seq;
    ++m.cycle;
    char result_id[48];
    // The first result of M001 is "M001-000000000001"; the growing number keeps ids unique within
    // a run.
    std::snprintf(result_id, sizeof result_id, "%s-%012lld", m.id.c_str(),
                  static_cast<long long>(m.seq));
    const char* verdict = ng ? "NG" : "OK";
    const std::string regions =
        ng ? "[{\"region\":3,\"function\":\"defect\",\"value\":812.0,\"lower\":0,\"upper\":500}]"
           : "[]";
    const std::string payload = std::string("{\"result_id\":\"") + result_id + "\",\"machine\":\"" +
                                m.id + "\",\"cycle\":" + std::to_string(m.cycle) +
                                ",\"detection\":0,\"side\":\"left\","
                                "\"verdict\":\"" +
                                verdict + "\",\"cameras\":[{\"position\":1,\"verdict\":\"" +
                                verdict + "\",\"regions\":" + regions +
                                ",\"image\":null},{\"position\":2,\"verdict\":\"OK\","
                                "\"regions\":[],\"image\":null}],\"outputs\":7,\"start\":\"" +
                                isoNow() + "\",\"duration_ms\":112}";
    // Called before publishing, so the hook knows the id before the result can come back through
    // the broker.
    on_sent_(result_id);
    publish(m, "result", payload, false);
    ++results_;
    if (ng) {
        publish(m, "ngimage", picture_, true);
        // alarm and state must be set before status() is called, since it reads both. The machine
        // stays Halted until its next OK result, which takes the other branch and clears the
        // alarm.
        m.alarm = true;
        publish(m, "alarm",
                "{\"machine\":\"" + m.id + "\",\"cycle\":" + std::to_string(m.cycle) +
                    ",\"event\":\"raised\",\"cleared_by\":null,\"detection\":0,\"time\":\"" +
                    isoNow() + "\"}",
                false);
        m.state = "Halted";
        publish(m, "status", status(m), true);
    } else if (m.alarm) {
        m.alarm = false;
        publish(m, "alarm",
                "{\"machine\":\"" + m.id + "\",\"cycle\":" + std::to_string(m.cycle) +
                    ",\"event\":\"cleared\",\"cleared_by\":\"door\",\"detection\":0,\"time\":\"" +
                    isoNow() + "\"}",
                false);
        m.state = "Operational";
        publish(m, "status", status(m), true);
    }
}

// Each round gives every monitor one result, so 10 rounds with 50 monitors make 500 results in a
// little over a second.
void MonitorFleet::warmUp(int results_per_machine) {
    for (int i = 0; i < results_per_machine; ++i) {
        for (auto& m : monitors_) {
            judge(*m);
        }
        // Lets the broker and mm-plant keep up instead of filling queues.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void MonitorFleet::step() {
    const Clock::time_point now = Clock::now();
    std::uniform_int_distribution<int> interval(5000, 40000);
    for (auto& m : monitors_) {
        if (now >= m->next) {
            judge(*m);
            // Counted from now and not from the missed time, so a late call sends one result per
            // due monitor instead of catching up.
            m->next = now + std::chrono::milliseconds(interval(random_));
        }
    }
    if (now >= next_burst_) {
        std::uniform_int_distribution<size_t> pick(0, monitors_.size() - 1);
        for (int i = 0; i < 20 && i < static_cast<int>(monitors_.size()); ++i) {
            // The same monitor may be picked more than once, so a burst is up to 20 results but
            // perhaps from fewer machines.
            Monitor& m = *monitors_[pick(random_)];
            judge(m);
            m.next = now + std::chrono::milliseconds(interval(random_));
        }
        next_burst_ = now + std::chrono::seconds(30);
    }
}

}  // namespace plant
