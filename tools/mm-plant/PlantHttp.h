#pragma once

#include <map>
#include <memory>
#include <string>

#include "EventHub.h"
#include "PlantState.h"

namespace httplib {
class Server;
}

namespace plant {

// The HTTP side: the page's own files (read once at start, nothing else from the disk), the
// machines as JSON, each machine's last results and NG picture, and the event stream.
// Unknown paths are 404, requests are size-limited, and every answer forbids other origins
// from framing, embedding or reading it.
class PlantHttp {
  public:
    struct Options {
        std::string web_dir;
        size_t max_streams = 48;
        int heartbeat_ms = 10000;
    };

    PlantHttp(PlantState& state, EventHub& hub, Options options);
    ~PlantHttp();

    // Reads the page files; false (and the missing file in *error) when one is missing.
    bool loadPage(std::string* error);

    // Binds host:port (port 0: any free port); the bound port or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); call after bind.
    bool run();
    void stop();

    static constexpr size_t kMaxRequestBody = 1024;

  private:
    struct PageFile {
        std::string content;
        std::string type;
    };

    void route();

    PlantState& state_;
    EventHub& hub_;
    Options options_;
    std::map<std::string, PageFile> files_;
    std::unique_ptr<httplib::Server> server_;
};

}  // namespace plant
