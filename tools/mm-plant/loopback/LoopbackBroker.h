#pragma once

#include <string>

#include "ChildProcess.h"

namespace plant {

// Debian's mosquitto on 127.0.0.1 with a free port, its files in a directory of its own,
// anonymous clients allowed (loopback only), stopped with its owner.
class LoopbackBroker {
  public:
    LoopbackBroker() = default;
    ~LoopbackBroker();

    // Tries a few free ports; false with the reason in *error.
    bool start(std::string* error, const std::string& mosquitto = "/usr/sbin/mosquitto");
    void stop();

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    ChildProcess process_;
    std::string dir_;
    int port_ = -1;
};

}  // namespace plant
