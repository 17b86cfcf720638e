#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <fstream>
#include <string>

#include "PlantWait.h"
#include "loopback/ChildProcess.h"
#include "loopback/LoopbackBroker.h"

// A real mosquitto on 127.0.0.1 and the mm-plant program on it, each on a free port, their
// files in a directory of the test's own.
class PlantServerFixture : public ::testing::Test {
  protected:
    static constexpr int kPatienceMs = kPlantPatienceMs;

    void SetUp() override {
        dir_ = plant::makeTempDir("plant-page-test");
        std::string error;
        ASSERT_TRUE(broker_.start(&error)) << error;
    }

    void TearDown() override {
        server_.stop();
        broker_.stop();
        if (!HasFailure()) {
            plant::removeTree(dir_);
        }
    }

    // Starts mm-plant (again) on the same count file and session; its URL, or "" on failure.
    std::string startServer() {
        ++starts_;
        const std::string out = dir_ + "/mm-plant-" + std::to_string(starts_) + ".out";
        if (!server_.start({MM_BINARY_DIR "/bin/mm-plant", "--broker", broker_.address(),
                            "--listen", "127.0.0.1:0", "--count-file", dir_ + "/mm-plant.db",
                            "--client-id", "plant-page-test"},
                           out, dir_ + "/mm-plant-" + std::to_string(starts_) + ".err")) {
            return {};
        }
        std::string url;
        if (!plant::waitForFirstLine(out, &url, kPatienceMs)) {
            return {};
        }
        http_port_ = std::stoi(url.substr(url.rfind(':') + 1));
        // Only with every subscription standing is a message published now sure to arrive.
        const bool ready = waitFor([this] {
            httplib::Client client("127.0.0.1", http_port_);
            auto res = client.Get("/api/machines");
            return res && res->body.find("\"broker_ready\":true") != std::string::npos;
        });
        return ready ? url : std::string();
    }

    Json::Value machine(const std::string& id) {
        httplib::Client client("127.0.0.1", http_port_);
        auto res = client.Get("/api/machines");
        Json::Value snapshot;
        if (!res || !Json::Reader().parse(res->body, snapshot)) {
            return Json::Value();
        }
        for (const Json::Value& m : snapshot["machines"]) {
            if (m["id"].asString() == id) {
                return m;
            }
        }
        return Json::Value();
    }

    std::string serverLog() {
        std::ifstream in(dir_ + "/mm-plant-" + std::to_string(starts_) + ".err");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string dir_;
    plant::LoopbackBroker broker_;
    plant::ChildProcess server_;
    int http_port_ = 0;
    int starts_ = 0;
};
