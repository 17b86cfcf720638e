/*
 * Keeps one HTTP GET open on its own thread and cuts the arriving bytes into events. The client
 * hands over pieces of arbitrary size, feed() collects them in buffer_ and calls the callback for
 * each complete event that has data. The connection is not reopened: when the request ends, for
 * whatever reason, ended_ turns true. stop() ends the request and joins the thread, so it must not
 * be called from the callback.
 */
#include "SseReader.h"

#include <httplib.h>

namespace plant {

SseReader::SseReader(const std::string& host, int port, const std::string& path, Callback callback)
    : client_(std::make_unique<httplib::Client>(host, port)), callback_(std::move(callback)) {
    // A stream that stays silent for 60 s ends the request.
    client_->set_read_timeout(60, 0);
    // Started in the constructor's body, when all members the thread uses have been built.
    thread_ = std::thread([this, path] {
        client_->Get(path, [this](const char* data, size_t size) {
            feed(data, size);
            return !stopping_.load();
        });
        ended_ = true;
    });
}

SseReader::~SseReader() {
    stop();
}

void SseReader::stop() {
    stopping_ = true;
    // Setting stopping_ alone would take effect at the next piece of data; stopping the client
    // also ends a read that is waiting on a quiet stream.
    client_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SseReader::feed(const char* data, size_t size) {
    buffer_.append(data, size);
    size_t end;
    // An empty line ends an event. One piece may complete several events or none; an unfinished
    // rest stays in buffer_ for the next call.
    while ((end = buffer_.find("\n\n")) != std::string::npos) {
        const std::string block = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        std::string name = "message";
        std::string payload;
        size_t start = 0;
        // The last line of a block has no newline: for a block of 23 characters stop becomes 23
        // and start 24, which ends the loop. Lines with other prefixes, such as comments, are
        // passed over.
        while (start <= block.size()) {
            size_t stop = block.find('\n', start);
            if (stop == std::string::npos) {
                stop = block.size();
            }
            const std::string line = block.substr(start, stop - start);
            if (line.rfind("event: ", 0) == 0) {
                name = line.substr(7);
            } else if (line.rfind("data: ", 0) == 0) {
                payload += line.substr(6);
            }
            start = stop + 1;
        }
        if (!payload.empty()) {
            callback_(name, payload);
        }
    }
}

}  // namespace plant
