/*
 * Runs a private mosquitto: it writes a configuration with a port that was free just now, starts
 * the broker as a child process and waits until the port answers. Since the port can be lost
 * between choosing and using it, start() repeats this with a new port up to five times. The
 * directory made by start() holds the configuration and output files until stop() removes it.
 */
#include "LoopbackBroker.h"

#include <fstream>

namespace plant {

LoopbackBroker::~LoopbackBroker() {
    stop();
}

bool LoopbackBroker::start(std::string* error, const std::string& mosquitto) {
    dir_ = makeTempDir("mm-plant-broker");
    if (dir_.empty()) {
        *error = "no temporary directory";
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        const std::string config = dir_ + "/mosquitto.conf";
        std::ofstream out(config);
        out << "listener " << port_ << " 127.0.0.1\n"
            << "allow_anonymous true\n"
            << "persistence false\n"
            << "max_queued_messages 100000\n"
            << "log_dest stderr\n";
        // Closing flushes the file; the broker started next reads it from disk.
        out.close();
        if (!process_.start({mosquitto, "-c", config}, dir_ + "/mosquitto.out",
                            dir_ + "/mosquitto.err")) {
            *error = "cannot start " + mosquitto;
            return false;
        }
        // An answer on the port could come from another program that took it first, in which case
        // this mosquitto exits; hence the check that the child still runs.
        if (waitForLoopbackPort(port_, 10000) && process_.running()) {
            return true;
        }
        process_.stop();  // the port was taken meanwhile: another one
    }
    *error = "mosquitto did not start; see " + dir_ + "/mosquitto.err";
    return false;
}

void LoopbackBroker::stop() {
    // The process ends before its directory goes. With dir_ cleared, the destructor can call this
    // again after an explicit stop() without effect.
    process_.stop();
    removeTree(dir_);
    dir_.clear();
}

}  // namespace plant
