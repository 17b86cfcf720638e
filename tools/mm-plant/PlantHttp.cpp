/*
 * Serves the page files from memory, the machines' state as JSON or JPEG, and a long-lived event
 * stream fed by the hub. The constructor sets limits and headers and registers the routes; after
 * that the calls go loadPage(), bind(), run(), with stop() from another thread to end run().
 * Handlers run on the server's worker threads and read files_ without a lock, so loadPage() has to
 * be finished before serving starts. PlantState and EventHub are held by reference and must
 * outlive this object.
 */
#include "PlantHttp.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace plant {
namespace {

struct PageFileName {
    const char* path;  // as requested
    const char* file;  // in the web folder
    const char* type;
};

// Only these names are ever opened in the web folder; a request path is looked up as a key and
// never joined to a file path. A new file needs an entry here and a place in the route's pattern.
constexpr PageFileName kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/plant.css", "plant.css", "text/css; charset=utf-8"},
    {"/plant.js", "plant.js", "text/javascript; charset=utf-8"},
    {"/texts.js", "texts.js", "text/javascript; charset=utf-8"},
};

// Same alphabet and length as isMachineId(), so an id outside them matches no route and gets a 404
// without reaching PlantState.
constexpr const char* kMachinePath = "/api/machines/([A-Za-z0-9_-]{1,64})";

}  // namespace

PlantHttp::PlantHttp(PlantState& state, EventHub& hub, Options options)
    : state_(state),
      hub_(hub),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()) {
    // One worker per open event stream plus a few for the page's other requests.
    const size_t workers = options_.max_streams + 8;
    // An /events response occupies its worker for as long as the page is open, so a smaller pool
    // could leave no thread for other requests; 48 streams give 56 threads. The server takes
    // ownership of the returned pool.
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server_->set_payload_max_length(kMaxRequestBody);
    server_->set_keep_alive_max_count(100);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_default_headers({
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
    });
    route();
}

PlantHttp::~PlantHttp() {
    stop();
}

bool PlantHttp::loadPage(std::string* error) {
    for (const PageFileName& name : kPageFiles) {
        std::ifstream in(options_.web_dir + "/" + name.file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // A file that could not be opened leaves the stream failed, which is tested after the
        // copy. An empty file passes.
        if (!in) {
            *error = options_.web_dir + "/" + name.file;
            return false;
        }
        files_[name.path] = {content.str(), name.type};
    }
    return true;
}

void PlantHttp::route() {
    using httplib::Request;
    using httplib::Response;
    // A page of another site may not drive requests here with the user's browser.
    server_->set_pre_routing_handler([](const Request& req, Response& res) {
        // A client that does not send this header yields an empty string here and goes on to the
        // routes.
        if (req.get_header_value("Sec-Fetch-Site") == "cross-site") {
            res.status = 403;
            res.set_content("forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_error_handler([](const Request&, Response& res) {
        // Handlers that set their own text, such as the 503 of /events, keep it; the bare status
        // number only fills an empty body.
        if (res.body.empty()) {
            res.set_content(std::to_string(res.status) + "\n", "text/plain");
        }
    });
    server_->Get(R"(/(index\.html|plant\.css|plant\.js|texts\.js)?)",
                 [this](const Request& req, Response& res) {
                     auto it = files_.find(req.path);
                     if (it == files_.end()) {
                         res.status = 404;
                         return;
                     }
                     res.set_header("Cache-Control", "no-cache");
                     res.set_content(it->second.content, it->second.type.c_str());
                 });
    server_->Get("/api/machines", [this](const Request&, Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(state_.snapshot(), "application/json");
    });
    server_->Get(std::string(kMachinePath) + "/results", [this](const Request& req, Response& res) {
        const std::optional<std::string> rows = state_.resultsOf(req.matches[1]);
        if (!rows) {
            res.status = 404;
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(*rows, "application/json");
    });
    server_->Get(std::string(kMachinePath) + "/ngimage", [this](const Request& req, Response& res) {
        // The shared pointer keeps this picture alive while it is copied into the response, even
        // if a newer one replaces it meanwhile.
        const std::shared_ptr<const std::string> image = state_.ngImageOf(req.matches[1]);
        if (!image) {
            res.status = 404;
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(*image, "image/jpeg");
    });
    server_->Get("/events", [this](const Request&, Response& res) {
        // The snapshot is made while the hub's mutex is held, so a lock taken inside snapshot()
        // comes second. Code that holds such a lock while calling the hub would reverse the order
        // and could deadlock.
        auto stream = hub_.open([this] { return EventHub::frame("snapshot", state_.snapshot()); });
        if (!stream) {
            res.status = 503;
            res.set_content("too many open pages\n", "text/plain");
            return;
        }
        res.set_header("Cache-Control", "no-store");
        // The server calls the provider again and again until it returns false or a write fails.
        // Both lambdas hold the stream by shared pointer, and the second takes it off the hub's
        // list when the response ends.
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, stream](size_t, httplib::DataSink& sink) {
                std::string text;
                if (!hub_.next(stream, &text, options_.heartbeat_ms)) {
                    return false;
                }
                if (text.empty()) {
                    // A line starting with a colon is a comment in an event stream and browsers
                    // ignore it. Writing it on each timeout is how a vanished reader is noticed on
                    // a quiet plant.
                    text = ": still here\n\n";
                }
                return sink.write(text.data(), text.size());
            },
            [this, stream](bool) { hub_.close(stream); });
    });
}

int PlantHttp::bind(const std::string& host, int port) {
    if (port == 0) {
        // This call already returns the chosen port or -1, whereas bind_to_port only says yes or
        // no.
        return server_->bind_to_any_port(host);
    }
    return server_->bind_to_port(host, port) ? port : -1;
}

bool PlantHttp::run() {
    return server_->listen_after_bind();
}

void PlantHttp::stop() {
    // Comes before the server's stop because workers may be waiting in next(); without the wake-up
    // each could delay the shutdown by up to heartbeat_ms. The hub stays closed afterwards, so no
    // new stream can be opened.
    hub_.shutdown();
    if (server_->is_running()) {
        server_->stop();
    }
}

}  // namespace plant
