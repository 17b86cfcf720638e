// mm-plant: the plant page. Subscribes to every monitor's status, results, alarms and NG
// pictures on the plant's MQTT broker and serves one live page for all machines.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

#include "BadInputLog.h"
#include "CountStore.h"
#include "EventHub.h"
#include "IsoTime.h"
#include "MqttSubscriber.h"
#include "PlantHttp.h"
#include "PlantOptions.h"
#include "PlantState.h"

namespace {

// Several threads log; the lock keeps each line in one piece.
std::mutex log_mutex;

void logLine(const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard<std::mutex> lock(log_mutex);
    std::cerr << stamp << " mm-plant: " << line << std::endl;
}

// If the link cannot be read, the bare name is returned, which is then looked up in the working
// directory.
std::string besideProgram(const std::string& name) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return name;
    }
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
    plant::PlantOptions options;
    std::string error;
    if (!plant::parsePlantOptions(std::vector<std::string>(argv + 1, argv + argc), &options,
                                  &error)) {
        std::cerr << "mm-plant: " << error << "\n" << plant::kPlantUsage;
        return 2;
    }
    if (options.web_dir.empty()) {
        options.web_dir = besideProgram("mm-plant-web");
    }
    if (options.count_file.empty()) {
        options.count_file = "mm-plant.db";
    }

    // Signals are taken by one thread with sigwait; every other thread inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must come before the first thread is created: a thread without this mask could receive the
    // signal and its default action would end the process with no orderly stop.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a page that has closed its connection then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<plant::CountStore> store = plant::CountStore::open(options.count_file, &error);
    if (!store) {
        logLine("cannot open the count file " + options.count_file + ": " + error);
        return 1;
    }
    plant::BadInputLog bad_input(&logLine);
    // The state gets a plain pointer to the store and a reference to the log, so both are declared
    // earlier and destroyed later.
    plant::PlantState state(options.broker.prefix, options.stale_after_ms, bad_input, store.get(),
                            {&plant::wallClockMs, &plant::localDay});
    plant::EventHub hub(static_cast<size_t>(options.max_pages));
    plant::PlantHttp http(state, hub, {options.web_dir, static_cast<size_t>(options.max_pages)});
    if (!http.loadPage(&error)) {
        logLine("page file missing: " + error);
        return 1;
    }
    const int port = http.bind(options.listen_host, options.listen_port);
    if (port < 0) {
        logLine("cannot listen on " + options.listen_host + ":" +
                std::to_string(options.listen_port));
        return 1;
    }
    const bool v6 = options.listen_host.find(':') != std::string::npos;
    std::cout << "http://" << (v6 ? "[" + options.listen_host + "]" : options.listen_host) << ":"
              << port << "/" << std::endl;

    // The common way to the pages for all three sources of change: MQTT messages, the broker's
    // connection state and the periodic tick.
    auto publish = [&hub](const std::vector<plant::PageEvent>& events) {
        for (const plant::PageEvent& event : events) {
            hub.publish(plant::EventHub::frame(event.name, event.data));
        }
    };
    plant::MqttSubscriber subscriber(
        options.broker,
        [&](const std::string& topic, const char* data, size_t size) {
            publish(state.onMessage(topic, data, size));
        },
        &logLine, [&](bool ready) { publish(state.setBrokerReady(ready)); });
    // Comes before the threads below: returning while a std::thread is still joinable would
    // terminate the process.
    if (!subscriber.start()) {
        return 1;
    }

    std::atomic<bool> running{true};
    // tick() reports changes that come from time passing rather than from a message. The flag is
    // read between sleeps, so stopping takes up to about 250 ms.
    std::thread housekeeping([&] {
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            publish(state.tick());
        }
    });
    std::atomic<bool> served_out{false};
    std::thread signals([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        logLine("stopping");
        running = false;
        // A signal that comes before the server runs is repeated until it has stopped.
        while (!served_out) {
            http.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    // Blocks the main thread for as long as pages are served; http.stop() from the signal thread
    // makes it return.
    const bool served = http.run();
    served_out = true;
    if (running) {
        // The server ended by itself: release the signal thread.
        running = false;
        // SIGTERM is blocked in every thread, so it does not end the process but stays pending
        // until sigwait takes it.
        kill(getpid(), SIGTERM);
    }
    // Both threads use http, state and hub by reference, so they are joined before those objects
    // go out of scope.
    signals.join();
    housekeeping.join();
    subscriber.stop();
    return served ? 0 : 1;
}
