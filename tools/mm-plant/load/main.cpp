// mm-plant-load: plays many monitors through one loopback broker against mm-plant and measures
// the time from a result's publication to its event on the page's stream, mm-plant's resident
// memory over time and its CPU time per 1,000 messages.
//
//   mm-plant-load [--mm-plant PATH] [--machines 200] [--seconds 600] [--sample-seconds 30]
//                 [--warm-up RESULTS]
//
// --warm-up has every monitor judge that many times before the measured run, so mm-plant's
// bounded per-machine lists (50 results, 200 remembered ids, one picture) are full and its
// memory can only stay flat or leak.
//
// Everything runs on 127.0.0.1: the tool starts mosquitto and mm-plant itself.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <json/json.h>

#include "MonitorFleet.h"
#include "loopback/ChildProcess.h"
#include "loopback/LoopbackBroker.h"
#include "loopback/SseReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Scans the process's status text for the line that starts with "VmRSS:"; stol skips the blanks
// before the number and stops at the unit after it. A process that is gone, or has no such line,
// gives -1, which the caller records like any other sample.
long rssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// utime + stime in milliseconds.
long cpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold blanks or
    // parentheses, so counting starts after the last ')'. Skipping two characters lands on field
    // 3.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // i follows the field numbers of /proc/PID/stat, so fields 14 and 15 are user and system time.
    // Both are counted in clock ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    // Multiplying before dividing keeps the part below a second: at 100 ticks per second, 250
    // ticks become 2500 ms rather than 2000.
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// Uses the running program's own path, so the result does not depend on the working directory.
// readlink writes no terminating zero, hence the explicit length; if it fails, exe is empty, rfind
// gives npos, npos + 1 wraps to 0 and the bare name is returned.
std::string besideProgram(const std::string& name) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, static_cast<size_t>(n > 0 ? n : 0));
    return exe.substr(0, exe.rfind('/') + 1) + name;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[index];
}

}  // namespace

// Start order follows need: the broker, then mm-plant with the broker's address, then the event
// reader on mm-plant's port, then the fleet. Locals are destroyed in reverse, so an early return
// ends mm-plant before its broker.
int main(int argc, char** argv) {
    std::string mm_plant = besideProgram("mm-plant");
    int machines = 200;
    int seconds = 600;
    int sample_seconds = 30;
    int warm_up = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--mm-plant") {
            mm_plant = value;
        } else if (key == "--machines") {
            machines = std::max(1, std::stoi(value));
        } else if (key == "--seconds") {
            seconds = std::max(10, std::stoi(value));
        } else if (key == "--warm-up") {
            warm_up = std::max(0, std::stoi(value));
        } else if (key == "--sample-seconds") {
            // At least 1, because the sampling loop moves next_sample on by this amount; with 0 it
            // would sample on every pass.
            sample_seconds = std::max(1, std::stoi(value));
        } else {
            std::cerr << "mm-plant-load: unknown option " << key << "\n";
            return 2;
        }
    }

    std::string error;
    plant::LoopbackBroker broker;
    if (!broker.start(&error)) {
        std::cerr << "mm-plant-load: " << error << "\n";
        return 1;
    }
    const std::string dir = plant::makeTempDir("mm-plant-load");
    plant::ChildProcess server;
    // Port 0 lets the system choose a free port, which is read back from the URL mm-plant prints.
    // The count file lies in the new directory, so no counts carry over from an earlier run.
    if (!server.start({mm_plant, "--broker", broker.address(), "--listen", "127.0.0.1:0",
                       "--count-file", dir + "/mm-plant.db"},
                      dir + "/mm-plant.out", dir + "/mm-plant.err")) {
        std::cerr << "mm-plant-load: cannot start " << mm_plant << "\n";
        return 1;
    }
    std::string url;
    if (!plant::waitForFirstLine(dir + "/mm-plant.out", &url, 20000)) {
        std::cerr << "mm-plant-load: mm-plant printed no URL; see " << dir << "\n";
        return 1;
    }
    const int http_port = std::stoi(url.substr(url.rfind(':') + 1));

    // Guards sent and latencies_ms, which the reader's thread and the fleet's hook both use.
    std::mutex mutex;
    // Publication time by result id. An entry is erased when its event arrives, so what remains at
    // the end is the unmatched count.
    std::map<std::string, Clock::time_point> sent;
    std::vector<double> latencies_ms;
    plant::SseReader reader(
        "127.0.0.1", http_port, "/events", [&](const std::string& name, const std::string& data) {
            if (name != "machine") {
                return;
            }
            // Taken before parsing and before waiting for the lock, so neither adds to the
            // measured latency.
            const Clock::time_point now = Clock::now();
            Json::Value m;
            Json::Reader json;
            if (!json.parse(data, m)) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            // A later event that repeats an id finds no entry any more, so a result is timed at
            // its first appearance on the stream.
            auto it = sent.find(m["last_result_id"].asString());
            if (it != sent.end()) {
                latencies_ms.push_back(
                    std::chrono::duration<double, std::milli>(now - it->second).count());
                sent.erase(it);
            }
        });

    plant::MonitorFleet fleet(machines, "127.0.0.1", broker.port(), [&](const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        sent[id] = Clock::now();
    });
    if (!fleet.connect(&error)) {
        std::cerr << "mm-plant-load: " << error << "\n";
        return 1;
    }

    if (warm_up > 0) {
        fleet.warmUp(warm_up);
        const Clock::time_point give_up = Clock::now() + std::chrono::seconds(300);
        // Holds the lock just for the count, so the reader's thread can keep erasing entries while
        // this loop sleeps.
        auto pending = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return sent.size();
        };
        while (pending() > 0 && Clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::lock_guard<std::mutex> lock(mutex);
        std::printf("warm-up: %lld results, %zu events still missing\n",
                    static_cast<long long>(fleet.results()), sent.size());
        // Events of the warm-up that arrive after this find no entry and cannot distort the
        // measured latencies.
        sent.clear();
        latencies_ms.clear();
    }
    std::printf("mm-plant-load: %d monitors for %d s; mm-plant pid %d\n", machines, seconds,
                static_cast<int>(server.pid()));
    std::printf("%8s %10s %10s %10s %12s\n", "t_s", "messages", "results", "rss_kib", "cpu_ms");
    const Clock::time_point start = Clock::now();
    const long cpu_start = cpuMs(server.pid());
    Clock::time_point next_sample = start;
    std::vector<long> rss;
    // The fleet's counters run on from the warm-up, so the summary subtracts these starting
    // values. The messages and results columns of the table show the running totals.
    const int64_t messages_at_start = fleet.messages();
    const int64_t results_at_start = fleet.results();
    // Ends early if mm-plant dies; running() then also reaps it, after which pid() is -1.
    while (Clock::now() - start < std::chrono::seconds(seconds) && server.running()) {
        fleet.step();
        if (Clock::now() >= next_sample) {
            const long r = rssKiB(server.pid());
            rss.push_back(r);
            std::printf(
                "%8lld %10lld %10lld %10ld %12ld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()),
                static_cast<long long>(fleet.messages()), static_cast<long long>(fleet.results()),
                r, cpuMs(server.pid()) - cpu_start);
            std::fflush(stdout);
            // Steps from the planned time, not from now, so delays do not add up: with 30 s the
            // samples are due at 0, 30, 60.
            next_sample += std::chrono::seconds(sample_seconds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Let the last events arrive.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long cpu_used = cpuMs(server.pid()) - cpu_start;
    const int64_t messages_sent = fleet.messages() - messages_at_start;
    // Must come before the lock below: stop() joins the reader's thread, whose callback may be
    // waiting for the same mutex.
    reader.stop();
    std::lock_guard<std::mutex> lock(mutex);
    std::printf("results %lld, events matched %zu, unmatched %zu\n",
                static_cast<long long>(fleet.results() - results_at_start), latencies_ms.size(),
                sent.size());
    std::printf("publish->event ms: p50 %.1f  p95 %.1f  p99 %.1f  max %.1f\n",
                percentile(latencies_ms, 0.50), percentile(latencies_ms, 0.95),
                percentile(latencies_ms, 0.99), percentile(latencies_ms, 1.0));
    if (!rss.empty()) {
        std::printf("rss KiB: first %ld  last %ld  max %ld\n", rss.front(), rss.back(),
                    *std::max_element(rss.begin(), rss.end()));
    }
    // Example: 450 ms for 30,000 messages is 15.0 ms per 1000. A run without messages prints 0.0
    // instead of dividing by zero.
    std::printf("cpu: %ld ms for %lld messages = %.1f ms per 1000 messages\n", cpu_used,
                static_cast<long long>(messages_sent),
                messages_sent ? 1000.0 * cpu_used / static_cast<double>(messages_sent) : 0.0);
    if (!server.running()) {
        std::printf("mm-plant ended early; its output is kept in %s\n", dir.c_str());
        return 1;
    }
    server.stop();
    plant::removeTree(dir);
    return 0;
}
