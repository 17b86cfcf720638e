/*
 * Drives a headless Chromium by sending WebDriver commands as JSON over HTTP to a chromedriver
 * child process. start has to succeed first: it makes the working folder, launches the driver,
 * waits for it to answer and opens the session whose id is part of the path of the later commands.
 * They all go through call, which unwraps the reply's "value" and keeps the last complaint.
 */
#include "WebDriver.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

// The key under which a reply to a find command holds the element's reference.
const char* const kElementKey = "element-6066-11e4-a52e-4f735466cecf";

std::string toText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string decodeBase64(const std::string& in) {
    static const std::string chars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Only the bits not yet written out are kept (at most 14), so the shift never overflows.
    std::uint32_t value = 0;
    // Counts the bits ready beyond a whole byte, so -8 means none yet. For "TWFu": T (19) gives
    // -2, W (22) gives 4 and value 1238, and 1238 >> 4 is 77, "M"; the count drops to -4 and F and
    // u yield "a" and "n" the same way.
    int bits = -8;
    for (char c : in) {
        const size_t index = chars.find(c);
        if (index == std::string::npos) {
            // Padding and line breaks are skipped; bits left over at the end are dropped.
            continue;
        }
        value = ((value << 6) | static_cast<std::uint32_t>(index)) & 0xFFFFFFu;
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

}  // namespace

WebDriver::WebDriver() = default;

WebDriver::~WebDriver() {
    // The session is ended while the driver still runs, so that it can close the browser; the
    // folder with the browser's profile goes last.
    if (client_ && !session_.empty()) {
        client_->Delete("/session/" + session_);
    }
    driver_.stop();
    plant::removeTree(dir_);
}

bool WebDriver::start(std::string* error) {
    dir_ = plant::makeTempDir("mm-plant-browser");
    const int port = plant::freeLoopbackPort();
    if (!driver_.start({"/usr/bin/chromedriver", "--port=" + std::to_string(port)},
                       dir_ + "/chromedriver.out", dir_ + "/chromedriver.err")) {
        *error = "cannot start chromedriver";
        return false;
    }
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_read_timeout(60, 0);
    bool ready = false;
    // A request is refused until the driver listens, so it is asked up to 600 times with 100 ms
    // between, about a minute.
    for (int i = 0; i < 600 && !ready; ++i) {
        auto res = client_->Get("/status");
        ready = res && res->status == 200;
        if (!ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!ready) {
        *error = "chromedriver did not answer; see " + dir_;
        return false;
    }
    Json::Value args(Json::arrayValue);
    for (const char* a : {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                          "--no-first-run", "--disable-background-networking",
                          "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                          "--proxy-server=127.0.0.1:9", "--window-size=1280,860", "--lang=en-GB"}) {
        args.append(a);
    }
    args.append("--user-data-dir=" + dir_ + "/profile");
    Json::Value options(Json::objectValue);
    options["binary"] = "/usr/bin/chromium";
    options["args"] = args;
    Json::Value body(Json::objectValue);
    body["capabilities"]["alwaysMatch"]["goog:chromeOptions"] = options;
    const Json::Value value = call("POST", "/session", body);
    session_ = value["sessionId"].asString();
    // An error reply has no sessionId and no answer gives null; both read as an empty string here.
    if (session_.empty()) {
        *error = "no browser session: " + toText(value);
        return false;
    }
    return true;
}

Json::Value WebDriver::call(const std::string& method, const std::string& path,
                            const Json::Value& body) {
    httplib::Result res = method == "GET" ? client_->Get(path)
                                          : client_->Post(path, toText(body), "application/json");
    Json::Value reply;
    Json::Reader reader;
    if (!res || !reader.parse(res->body, reply)) {
        // Overwritten by the next failure but not cleared by a success, so it can be older than
        // the latest call.
        last_error_ = method + " " + path + ": no answer";
        return Json::Value();
    }
    if (res->status != 200) {
        last_error_ = method + " " + path + ": " + res->body.substr(0, 500);
    }
    return reply["value"];
}

bool WebDriver::open(const std::string& url) {
    Json::Value body(Json::objectValue);
    body["url"] = url;
    return call("POST", "/session/" + session_ + "/url", body).isNull();
}

Json::Value WebDriver::run(const std::string& script) {
    Json::Value body(Json::objectValue);
    body["script"] = script;
    body["args"] = Json::Value(Json::arrayValue);
    return call("POST", "/session/" + session_ + "/execute/sync", body);
}

std::string WebDriver::elementId(const std::string& selector) {
    Json::Value body(Json::objectValue);
    body["using"] = "css selector";
    body["value"] = selector;
    // Empty when nothing matches, as the error reply lacks this key; click then sends no second
    // command.
    return call("POST", "/session/" + session_ + "/element", body)[kElementKey].asString();
}

bool WebDriver::click(const std::string& selector) {
    const std::string id = elementId(selector);
    return !id.empty() &&
           call("POST", "/session/" + session_ + "/element/" + id + "/click").isNull();
}

bool WebDriver::selectOption(const std::string& select_selector, const std::string& value) {
    // For "#lang" and "en" this clicks #lang option[value='en'].
    return click(select_selector + " option[value='" + value + "']");
}

std::string WebDriver::screenshotPng() {
    return decodeBase64(call("GET", "/session/" + session_ + "/screenshot").asString());
}
