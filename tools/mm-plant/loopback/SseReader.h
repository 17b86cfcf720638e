#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Client;
}

namespace plant {

// Reads a Server-Sent Event stream on a thread of its own and hands each event's name and data
// to a callback (on that thread).
class SseReader {
  public:
    using Callback = std::function<void(const std::string& name, const std::string& data)>;

    SseReader(const std::string& host, int port, const std::string& path, Callback callback);
    ~SseReader();
    SseReader(const SseReader&) = delete;
    SseReader& operator=(const SseReader&) = delete;

    void stop();
    bool ended() const { return ended_; }

  private:
    void feed(const char* data, size_t size);

    std::unique_ptr<httplib::Client> client_;
    Callback callback_;
    std::string buffer_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace plant
