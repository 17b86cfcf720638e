#pragma once

#include <atomic>
#include <functional>
#include <string>

struct mosquitto;
struct mosquitto_message;

namespace plant {

struct BrokerSettings {
    std::string host;
    int port = 1883;
    std::string prefix = "mouldmonitor";
    std::string ca_file;  // TLS when set
    std::string user;
    std::string password;
    std::string client_id;  // empty: a clean session under a random id
    int keepalive_s = 5;
};

// Subscribes to every machine's status first and, once the broker has sent the retained ones,
// to results, alarms and NG pictures, so a retained picture never arrives before its machine.
// With a client id the session is kept: results sent while mm-plant was away follow on return.
class MqttSubscriber {
  public:
    using Handler = std::function<void(const std::string& topic, const char* data, size_t size)>;
    using Logger = std::function<void(const std::string& line)>;
    // True once every subscription is acknowledged, false when the connection is lost.
    using ReadyHook = std::function<void(bool ready)>;

    MqttSubscriber(BrokerSettings settings, Handler handler, Logger logger,
                   ReadyHook on_ready = {});
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Starts the network thread; false with a reason logged when the settings are unusable.
    bool start();
    void stop();

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    BrokerSettings settings_;
    Handler handler_;
    Logger logger_;
    ReadyHook on_ready_;
    mosquitto* mosq_ = nullptr;
    std::atomic<int> status_mid_{-1};
    std::atomic<int> rest_mid_{-1};
    std::atomic<bool> connected_logged_{false};
    std::atomic<bool> lost_logged_{false};
    bool started_ = false;
};

}  // namespace plant
