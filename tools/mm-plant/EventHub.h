#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace plant {

// Fans the page events out to every open event stream. Each stream has a bounded queue: a
// reader that falls that far behind is dropped, its browser reconnects and starts from a fresh
// snapshot, and no slow reader ever holds up the broker thread.
class EventHub {
  public:
    class Stream;

    explicit EventHub(size_t max_streams, size_t max_queued = 2000);

    // A new stream whose first event is made by first_event (the snapshot) once the stream
    // takes part, so nothing published after the snapshot is missed; nullptr when the number of
    // streams is at its limit or the hub is closed.
    std::shared_ptr<Stream> open(const std::function<std::string()>& first_event);
    void close(const std::shared_ptr<Stream>& stream);

    // A framed Server-Sent Event ("event: <name>\ndata: <data>\n\n") to every stream.
    void publish(const std::string& framed);

    // Waits up to timeout_ms for the stream's next text; false when the stream is dropped or
    // the hub is closed, true with an empty text on timeout.
    bool next(const std::shared_ptr<Stream>& stream, std::string* text, int timeout_ms);

    // Wakes and ends every stream (shutdown).
    void shutdown();

    size_t streams() const;

    static std::string frame(const std::string& name, const std::string& data);

  private:
    const size_t max_streams_;
    const size_t max_queued_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::list<std::shared_ptr<Stream>> streams_;
    bool shut_ = false;
};

class EventHub::Stream {
  private:
    friend class EventHub;
    std::deque<std::string> queue;
    bool dropped = false;
};

}  // namespace plant
