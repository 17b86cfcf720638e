/*
 * Turns the command line into a PlantOptions, taking the arguments as option and value pairs and
 * stopping at the first bad one with a reason in *error. Numbers and addresses go through two
 * small helpers that write their outputs only on success. Options left out keep the defaults the
 * struct came with, except that a broker address is required. After a failure *o may hold the
 * options read so far, so it should not be used.
 */
#include "PlantOptions.h"

#include <fstream>

#include "PlantMessage.h"

namespace plant {

const char* const kPlantUsage =
    "usage: mm-plant --broker HOST:PORT [--prefix P] [--listen HOST:PORT]\n"
    "                [--ca FILE] [--user NAME] [--password-file FILE] [--client-id ID]\n"
    "                [--web DIR] [--count-file FILE] [--stale-seconds N] [--max-pages N]\n"
    "Serves the plant page on --listen (default 127.0.0.1:8080, port 0 picks a free one) and\n"
    "prints its URL as the first line of standard output.\n";

namespace {

// Takes plain digits only, so signs and spaces are refused while "0080" gives 80. The limit of 9
// digits keeps std::stoi from throwing, as 999999999 still fits an int.
bool toInt(const std::string& text, int low, int high, int* value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int v = std::stoi(text);
    if (v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

bool splitHostPort(const std::string& text, std::string* host, int* port) {
    // The last colon splits, since an IPv6 host has colons of its own: "[::1]:8080" gives host
    // "::1" and port 8080.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string h = text.substr(0, colon);
    if (h.front() == '[' && h.back() == ']') {
        h = h.substr(1, h.size() - 2);
    }
    // Port 0 passes here because --listen allows it; the --broker branch refuses it separately.
    // "[]:80" fails because nothing is left between the brackets.
    if (h.empty() || !toInt(text.substr(colon + 1), 0, 65535, port)) {
        return false;
    }
    *host = h;
    return true;
}

bool parsePlantOptions(const std::vector<std::string>& args, PlantOptions* o, std::string* error) {
    bool have_broker = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& key = args[i];
        if (i + 1 >= args.size()) {
            *error = "missing value after " + key;
            return false;
        }
        // Steps over the value, so even one that starts with "--" is not read as an option. When
        // an option is repeated, the later one wins.
        const std::string& value = args[++i];
        int seconds = 0;
        if (key == "--broker") {
            have_broker =
                splitHostPort(value, &o->broker.host, &o->broker.port) && o->broker.port > 0;
            if (!have_broker) {
                *error = "--broker wants HOST:PORT";
                return false;
            }
        } else if (key == "--prefix") {
            if (value.empty() || value.find_first_of("+#") != std::string::npos ||
                value.back() == '/') {
                *error = "--prefix may not be empty, hold + or #, or end in /";
                return false;
            }
            o->broker.prefix = value;
        } else if (key == "--listen") {
            if (!splitHostPort(value, &o->listen_host, &o->listen_port)) {
                *error = "--listen wants HOST:PORT";
                return false;
            }
        } else if (key == "--ca") {
            o->broker.ca_file = value;
        } else if (key == "--user") {
            o->broker.user = value;
        } else if (key == "--password-file") {
            std::ifstream in(value);
            // Only the first line is the password. An empty file fails too, as getline then
            // extracts nothing.
            if (!in || !std::getline(in, o->broker.password)) {
                *error = "cannot read the password file";
                return false;
            }
        } else if (key == "--client-id") {
            if (!isMachineId(value)) {
                *error = "--client-id: letters, digits, - and _ only";
                return false;
            }
            o->broker.client_id = value;
        } else if (key == "--web") {
            o->web_dir = value;
        } else if (key == "--count-file") {
            o->count_file = value;
        } else if (key == "--stale-seconds") {
            if (!toInt(value, 1, 3600, &seconds)) {
                *error = "--stale-seconds: 1 to 3600";
                return false;
            }
            o->stale_after_ms = seconds * 1000;
        } else if (key == "--max-pages") {
            if (!toInt(value, 1, 1000, &o->max_pages)) {
                *error = "--max-pages: 1 to 1000";
                return false;
            }
        } else {
            *error = "unknown option " + key;
            return false;
        }
    }
    if (!have_broker) {
        *error = "--broker is required";
        return false;
    }
    return true;
}

}  // namespace plant
