/*
 * Wraps one libmosquitto client that talks to a broker on 127.0.0.1. Publishing runs on the test's
 * thread while acknowledgements come in on libmosquitto's network thread; done_, guarded by
 * mutex_, carries the message ids from one to the other. The will has to be set before connect,
 * since MQTT sends it with the connection request.
 */
#include "TestPublisher.h"

#include <mosquitto.h>

#include <chrono>

TestPublisher::TestPublisher(const std::string& client_id) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(client_id.c_str(), true, this);
    mosquitto_publish_callback_set(mosq_, &TestPublisher::onPublish);
}

TestPublisher::~TestPublisher() {
    // Null after vanish, which has destroyed the client itself.
    if (mosq_) {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
    }
}

void TestPublisher::setOfflineWill(const std::string& machine) {
    const std::string topic = "mouldmonitor/" + machine + "/status";
    const std::string will = "{\"machine\":\"" + machine + "\",\"state\":\"Offline\"}";
    mosquitto_will_set(mosq_, topic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
}

bool TestPublisher::connect(int port) {
    return mosquitto_connect(mosq_, "127.0.0.1", port, 5) == MOSQ_ERR_SUCCESS &&
           mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
}

bool TestPublisher::publish(const std::string& topic, const std::string& payload, bool retain) {
    int mid = 0;
    if (mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain) != MOSQ_ERR_SUCCESS) {
        return false;
    }
    // The acknowledgement may come before this lock is taken; its id is then in done_ already and
    // the wait returns at once.
    std::unique_lock<std::mutex> lock(mutex_);
    return acked_.wait_for(lock, std::chrono::seconds(30), [&] { return done_.count(mid) > 0; });
}

void TestPublisher::vanish() {
    // Stopping the network thread by force leaves the socket open; shutting it down without
    // DISCONNECT makes the broker send the will at once.
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
}

void TestPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* me = static_cast<TestPublisher*>(self);
    {
        std::lock_guard<std::mutex> lock(me->mutex_);
        me->done_.insert(mid);
    }
    me->acked_.notify_all();
}
