#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

struct mosquitto;

// Plays one monitor's side of the broker: publishes with QoS 1 and waits for the broker's
// acknowledgement, so a test knows the message is on the broker before it looks at the page.
class TestPublisher {
  public:
    explicit TestPublisher(const std::string& client_id);
    ~TestPublisher();

    // A will as a monitor sets it: its status Offline, retained.
    void setOfflineWill(const std::string& machine);
    bool connect(int port);
    bool publish(const std::string& topic, const std::string& payload, bool retain = false);
    // Drops the connection without a clean goodbye, so the broker sends the will.
    void vanish();

  private:
    static void onPublish(mosquitto*, void* self, int mid);

    mosquitto* mosq_;
    std::mutex mutex_;
    std::condition_variable acked_;
    std::set<int> done_;
};
