/*
 * Keeps one libmosquitto client connected and passes each message to the handler on the library's
 * network thread. The work runs as a chain of callbacks: onConnect subscribes to the statuses,
 * their acknowledgement in onSubscribe triggers the other three topics, and the acknowledgement of
 * those reports readiness. The chain runs again after each successful connect. The handler, the
 * logger and the ready hook can be called from the network thread, so they must cope with that.
 */
#include "MqttSubscriber.h"

#include <mosquitto.h>

#include <mutex>

namespace plant {
namespace {

// mosquitto_lib_init() is not meant to be raced by several threads, so the first constructor runs
// it for the whole process.
std::once_flag library_once;

}  // namespace

MqttSubscriber::MqttSubscriber(BrokerSettings settings, Handler handler, Logger logger,
                               ReadyHook on_ready)
    : settings_(std::move(settings)),
      handler_(std::move(handler)),
      logger_(std::move(logger)),
      on_ready_(std::move(on_ready)) {
    std::call_once(library_once, [] { mosquitto_lib_init(); });
}

MqttSubscriber::~MqttSubscriber() {
    stop();
}

// A failure after mosquitto_new leaves mosq_ set; stop() or the destructor frees it, and started_
// being false skips the thread shutdown there.
bool MqttSubscriber::start() {
    const bool keep_session = !settings_.client_id.empty();
    // The library accepts a null id only with a clean session, so both arguments follow
    // keep_session. The last argument comes back as "self" in the callbacks.
    mosq_ =
        mosquitto_new(keep_session ? settings_.client_id.c_str() : nullptr, !keep_session, this);
    if (!mosq_) {
        logger_("broker: cannot create the client");
        return false;
    }
    mosquitto_connect_callback_set(mosq_, &MqttSubscriber::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttSubscriber::onDisconnect);
    mosquitto_subscribe_callback_set(mosq_, &MqttSubscriber::onSubscribe);
    mosquitto_message_callback_set(mosq_, &MqttSubscriber::onMessage);
    // Waits 1 s before the first retry and lengthens the delay exponentially up to 30 s.
    mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
    if (!settings_.user.empty() &&
        mosquitto_username_pw_set(
            mosq_, settings_.user.c_str(),
            settings_.password.empty() ? nullptr : settings_.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        logger_("broker: user name not accepted");
        return false;
    }
    if (!settings_.ca_file.empty() &&
        mosquitto_tls_set(mosq_, settings_.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS) {
        logger_("broker: CA file not usable: " + settings_.ca_file);
        return false;
    }
    // connect_async: a broker that is not up yet is tried again by the network thread.
    const int rc = mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                           settings_.keepalive_s);
    // MOSQ_ERR_ERRNO means a system call failed, for instance a refused connection, not that a
    // setting is bad, so the start goes on.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) {
        logger_(std::string("broker: ") + mosquitto_strerror(rc));
        return false;
    }
    if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
        logger_("broker: cannot start the network thread");
        return false;
    }
    started_ = true;
    return true;
}

void MqttSubscriber::stop() {
    if (!mosq_) {
        return;
    }
    if (started_) {
        // The order matters: loop_stop without force waits for the network thread to end, which it
        // does after a disconnect, and the client may be destroyed only once that thread is gone.
        // For the same reason stop() must not be called from a callback.
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        started_ = false;
    }
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
}

void MqttSubscriber::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* me = static_cast<MqttSubscriber*>(self);
    if (rc != 0) {
        // exchange returns the old value, so a run of failed attempts logs one line until a
        // successful connect clears the flag. onDisconnect shares it.
        if (!me->lost_logged_.exchange(true)) {
            me->logger_(std::string("broker refused the connection: ") +
                        mosquitto_connack_string(rc));
        }
        return;
    }
    me->lost_logged_ = false;
    me->logger_("broker: connected to " + me->settings_.host + ":" +
                std::to_string(me->settings_.port));
    int mid = 0;
    const std::string topic = me->settings_.prefix + "/+/status";
    if (mosquitto_subscribe(mosq, &mid, topic.c_str(), 1) == MOSQ_ERR_SUCCESS) {
        me->status_mid_ = mid;
    }
}

void MqttSubscriber::onSubscribe(mosquitto* mosq, void* self, int mid, int, const int*) {
    auto* me = static_cast<MqttSubscriber*>(self);
    // Acknowledgements are told apart by message id alone. Real ids are positive, so the initial
    // -1 matches none.
    if (mid == me->rest_mid_) {
        if (me->on_ready_) {
            me->on_ready_(true);
        }
        return;
    }
    if (mid != me->status_mid_) {
        return;
    }
    // The retained statuses come right after this acknowledgement and before anything the
    // next subscriptions bring.
    const std::string prefix = me->settings_.prefix;
    const std::string result = prefix + "/+/result";
    const std::string alarm = prefix + "/+/alarm";
    const std::string image = prefix + "/+/ngimage";
    char* topics[] = {const_cast<char*>(result.c_str()), const_cast<char*>(alarm.c_str()),
                      const_cast<char*>(image.c_str())};
    // The three topics go out in one request with one id, so a single acknowledgement covers them
    // all and one comparison is enough for readiness.
    int mid_rest = 0;
    if (mosquitto_subscribe_multiple(mosq, &mid_rest, 3, topics, 1, 0, nullptr) ==
        MOSQ_ERR_SUCCESS) {
        me->rest_mid_ = mid_rest;
    }
}

void MqttSubscriber::onDisconnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<MqttSubscriber*>(self);
    if (me->on_ready_) {
        me->on_ready_(false);
    }
    if (rc != 0 && !me->lost_logged_.exchange(true)) {
        me->logger_("broker: connection lost, trying again");
    }
}

void MqttSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* me = static_cast<MqttSubscriber*>(self);
    // The library frees the message after this callback returns, so the handler must copy whatever
    // it wants to keep.
    me->handler_(message->topic, static_cast<const char*>(message->payload),
                 static_cast<size_t>(message->payloadlen));
}

}  // namespace plant
