#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "loopback/ChildProcess.h"

namespace httplib {
class Client;
}

// Debian's chromium, headless, driven through chromedriver on 127.0.0.1. A fresh profile per
// driver; nothing but loopback is reachable (every other address goes to a dead proxy).
class WebDriver {
  public:
    WebDriver();
    ~WebDriver();

    bool start(std::string* error);
    bool open(const std::string& url);
    // Runs a script in the page and returns its value (null on failure).
    Json::Value run(const std::string& script);
    // Clicks the first element the CSS selector finds, as the pointer would.
    bool click(const std::string& selector);
    bool selectOption(const std::string& select_selector, const std::string& value);
    std::string screenshotPng();
    // The driver's last complaint, for a failure message.
    const std::string& lastError() const { return last_error_; }

  private:
    Json::Value call(const std::string& method, const std::string& path,
                     const Json::Value& body = Json::Value(Json::objectValue));
    std::string elementId(const std::string& selector);

    plant::ChildProcess driver_;
    std::unique_ptr<httplib::Client> client_;
    std::string dir_;
    std::string session_;
    std::string last_error_;
};
