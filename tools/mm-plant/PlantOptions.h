#pragma once

#include <string>
#include <vector>

#include "MqttSubscriber.h"

namespace plant {

struct PlantOptions {
    BrokerSettings broker;
    std::string listen_host = "127.0.0.1";
    int listen_port = 8080;
    std::string web_dir;     // empty: mm-plant-web beside the program
    std::string count_file;  // empty: mm-plant.db in the working directory
    int stale_after_ms = 5000;
    int max_pages = 48;
};

// The command line; false with the reason in *error. --password-file keeps the broker
// password off the command line (and out of the process list).
bool parsePlantOptions(const std::vector<std::string>& args, PlantOptions* options,
                       std::string* error);

// "HOST:PORT" or "[v6]:PORT"; false for anything else.
bool splitHostPort(const std::string& text, std::string* host, int* port);

extern const char* const kPlantUsage;

}  // namespace plant
