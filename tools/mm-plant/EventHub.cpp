/*
 * Copies each published event into the queue of each open stream and lets a reader wait on its own
 * stream and drain it. One mutex guards the stream list, the queues and the flags; one condition
 * variable wakes the waiters, and each then re-checks its own stream. A stream starts in open(),
 * is fed by publish(), emptied by next() and leaves the list in close().
 */
#include "EventHub.h"

#include <algorithm>
#include <chrono>

namespace plant {

EventHub::EventHub(size_t max_streams, size_t max_queued)
    : max_streams_(max_streams), max_queued_(max_queued) {}

std::shared_ptr<EventHub::Stream> EventHub::open(const std::function<std::string()>& first_event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_ || streams_.size() >= max_streams_) {
        return nullptr;
    }
    auto stream = std::make_shared<Stream>();
    // Runs with mutex_ held, so a concurrent publish waits and then lands in this stream's queue.
    // The callback must not call back into the hub, since the mutex is not recursive.
    stream->queue.push_back(first_event());
    streams_.push_back(stream);
    return stream;
}

void EventHub::close(const std::shared_ptr<Stream>& stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    streams_.remove(stream);
}

void EventHub::publish(const std::string& framed) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& stream : streams_) {
            if (stream->dropped) {
                continue;
            }
            if (stream->queue.size() >= max_queued_) {
                // With a limit of 2000, event 2001 lands here. The stream stays listed until
                // close().
                stream->dropped = true;
                stream->queue.clear();
                continue;
            }
            stream->queue.push_back(framed);
        }
    }
    wake_.notify_all();
}

bool EventHub::next(const std::shared_ptr<Stream>& stream, std::string* text, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                   [&] { return shut_ || stream->dropped || !stream->queue.empty(); });
    if (shut_ || stream->dropped) {
        return false;
    }
    // The size is tested before each append, so one event above 64 KiB still goes out whole.
    text->clear();
    // Several queued events go out in one write.
    while (!stream->queue.empty() && text->size() < 64 * 1024) {
        *text += stream->queue.front();
        stream->queue.pop_front();
    }
    return true;
}

void EventHub::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shut_ = true;
    }
    wake_.notify_all();
}

size_t EventHub::streams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_.size();
}

std::string EventHub::frame(const std::string& name, const std::string& data) {
    // The data is compact JSON: no line breaks that would end the event early.
    std::string clean = data;
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    return "event: " + name + "\ndata: " + clean + "\n\n";
}

}  // namespace plant
