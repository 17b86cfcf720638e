// The page server as a browser and a hostile client see it: only its own files, 404 for
// anything else, bounded requests, no sharing with other origins, and the event stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "PlantFixtures.h"
#include "PlantHttp.h"
#include "PlantWait.h"
#include "loopback/SseReader.h"

namespace {

// Runs a PlantHttp on a thread of the test program and talks to it over loopback sockets. The
// fixture feeds messages to a PlantState and publishes the resulting page events to an EventHub;
// the server is built on the same two objects, so a test can change the state while requests are
// served. Ordinary requests go through get() and rawRequest() and come back as a Reply, while the
// stream tests use SseReader. The page has to be loaded and the port bound before the server
// thread starts, and TearDown stops the server before joining that thread.
struct Reply {
    // Stays 0 when the connect fails or no complete HTTP/1.1 head arrives, which tells a dropped
    // connection from a real status.
    int status = 0;
    std::string head;
    std::string body;
};

// One request as raw bytes, so nothing normalises the path on the way.
Reply rawRequest(int port, const std::string& request) {
    Reply reply;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Bounds each recv, not the whole exchange: after 10 seconds of silence recv fails and the
    // loop ends with whatever has arrived.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    // A server that refuses early may close while the request is still being sent. MSG_NOSIGNAL
    // turns that into an error return; otherwise SIGPIPE would end the test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string text;
    char buffer[8192];
    ssize_t n;
    // Until the server closes or the answer is complete (a refused request may leave the
    // connection open).
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        const size_t head_end = text.find("\r\n\r\n");
        const size_t length_at = text.find("Content-Length: ");
        // The length counts only if it stands in the head, not in the body. With the head ending
        // at 100 and a Content-Length of 20, the answer is complete at 124 bytes: the blank line
        // adds 4, and 16 skips the header's name. Without a length the loop reads until close or
        // timeout.
        if (head_end != std::string::npos && length_at != std::string::npos &&
            length_at < head_end &&
            text.size() >= head_end + 4 + std::stoul(text.substr(length_at + 16))) {
            break;
        }
    }
    close(fd);
    const size_t end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) {
        return reply;
    }
    // The prefix checked above is nine characters long, so "HTTP/1.1 404" yields 404.
    reply.status = std::stoi(text.substr(9, 3));
    reply.head = text.substr(0, end);
    reply.body = text.substr(end + 4);
    return reply;
}

// Whatever is passed as extra goes into the head unchanged, so each header line in it must bring
// its own line end.
Reply get(int port, const std::string& path, const std::string& extra = {}) {
    return rawRequest(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
                                "Connection: close\r\n\r\n");
}

class PlantHttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        http_.reset(new plant::PlantHttp(state_, hub_, {MM_SOURCE_DIR "/tools/mm-plant/web", 4}));
        std::string error;
        ASSERT_TRUE(http_->loadPage(&error)) << error;
        // Port 0 lets the system choose a free port; the requests need the number that bind
        // returns.
        port_ = http_->bind("127.0.0.1", 0);
        ASSERT_GT(port_, 0);
        server_ = std::thread([this] { http_->run(); });
        // The status goes first, because a picture from a machine without one is dropped as bad
        // input.
        apply("M1", "status", fixtures::status("M1", "Operational"));
        apply("M1", "ngimage", fixtures::ngPicture());
    }
    void TearDown() override {
        http_->stop();
        server_.join();
    }

    // Stands in for the broker: the state takes the message, and each page event it returns
    // becomes one frame for the open streams.
    void apply(const std::string& machine, const std::string& kind, const std::string& payload) {
        for (const plant::PageEvent& e : state_.onMessage("mouldmonitor/" + machine + "/" + kind,
                                                          payload.data(), payload.size())) {
            hub_.publish(plant::EventHub::frame(e.name, e.data));
        }
    }

    plant::BadInputLog log_{[](const std::string&) {}};
    // The clock stands still at 0 and the day never changes, so no machine turns stale during a
    // test. The null pointer takes the place of a count store, so these tests need no count file.
    plant::PlantState state_{
        "mouldmonitor", 5000, log_, nullptr,
        plant::PlantClock{[] { return int64_t{0}; }, [](int64_t) { return std::string("day"); }}};
    plant::EventHub hub_{4};
    // Declared after the state and the hub it is built on, so it is destroyed before them.
    std::unique_ptr<plant::PlantHttp> http_;
    std::thread server_;
    int port_ = 0;
};

TEST_F(PlantHttpTest, OnlyItsOwnFilesAndMachinesAreServed) {
    struct PathCase {
        const char* path;
        int status;
        const char* type;  // start of Content-Type
    };
    // M1 exists through SetUp and M2 has sent nothing, so the same kind of path gives 200 for one
    // and 404 for the other. M1's results answer 200 even before it has judged anything.
    const PathCase cases[] = {
        {"/", 200, "text/html"},
        {"/index.html", 200, "text/html"},
        {"/plant.js", 200, "text/javascript"},
        {"/plant.css", 200, "text/css"},
        {"/texts.js", 200, "text/javascript"},
        {"/api/machines", 200, "application/json"},
        {"/api/machines/M1/results", 200, "application/json"},
        {"/api/machines/M1/ngimage", 200, "image/jpeg"},
        {"/api/machines/M2/results", 404, nullptr},
        {"/api/machines/M2/ngimage", 404, nullptr},
        {"/CMakeLists.txt", 404, nullptr},
        {"/main.cpp", 404, nullptr},
        {"/web/index.html", 404, nullptr},
        {"/../CMakeLists.txt", 404, nullptr},
        {"/..%2fCMakeLists.txt", 404, nullptr},
        {"/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404, nullptr},
        {"/index.html/../../main.cpp", 404, nullptr},
        {"//etc/passwd", 404, nullptr},
        {"/api/machines/..%2F..%2Fetc/results", 404, nullptr},
        {"/api/machines/M1/../../../main.cpp", 404, nullptr},
        {"/index.html%00.css", 404, nullptr},
        {"/events/../main.cpp", 404, nullptr},
    };
    for (const PathCase& c : cases) {
        const Reply reply = get(port_, c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        if (c.type) {
            EXPECT_NE(reply.head.find(std::string("Content-Type: ") + c.type), std::string::npos)
                << c.path << "\n"
                << reply.head;
        }
        // These strings are typical of a CMakeLists.txt and of /etc/passwd, so leaked content
        // fails the test whatever the status says.
        EXPECT_EQ(reply.body.find("add_executable"), std::string::npos) << c.path;
        EXPECT_EQ(reply.body.find("root:"), std::string::npos) << c.path;
    }
    EXPECT_EQ(get(port_, "/api/machines/M1/ngimage").body, fixtures::ngPicture());
}

TEST_F(PlantHttpTest, RequestsAreBoundedAndOtherOriginsGetNothing) {
    const std::string body(100000, 'x');
    EXPECT_EQ(
        rawRequest(port_, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)
            .status,
        413);
    EXPECT_EQ(get(port_, "/" + std::string(20000, 'a')).status, 414);
    const Reply big_header = get(port_, "/", "X-Big: " + std::string(20000, 'b') + "\r\n");
    // Either a 400 or a connection that ends without a usable answer counts as refusal.
    EXPECT_TRUE(big_header.status == 400 || big_header.status == 0) << big_header.status;

    // The page itself is still served to a request with a foreign Origin, but without the header
    // that would let that origin's scripts read it.
    const Reply page = get(port_, "/", "Origin: http://elsewhere.example\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    EXPECT_NE(page.head.find("X-Frame-Options: DENY"), std::string::npos);
    EXPECT_NE(page.head.find("Cross-Origin-Resource-Policy: same-origin"), std::string::npos);
    EXPECT_EQ(page.head.find("Access-Control-Allow-Origin"), std::string::npos);
    for (const char* path : {"/api/machines", "/api/machines/M1/ngimage", "/events"}) {
        const Reply cross = get(port_, path, "Sec-Fetch-Site: cross-site\r\n");
        EXPECT_EQ(cross.status, 403) << path;
        EXPECT_EQ(cross.body.find("M1"), std::string::npos) << path;
    }
}

TEST_F(PlantHttpTest, EventStreamStartsWithTheMachinesAndFollowsChanges) {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events;
    plant::SseReader reader("127.0.0.1", port_, "/events",
                            [&](const std::string& name, const std::string& data) {
                                std::lock_guard<std::mutex> lock(mutex);
                                events.emplace_back(name, data);
                            });
    auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    };
    // The result may only be applied once the hub counts the stream as open; published earlier,
    // its frame could miss the reader.
    ASSERT_TRUE(waitFor([&] { return count() >= 1 && hub_.streams() == 1; }));
    apply("M1", "result", fixtures::result("M1", 5, "NG"));
    ASSERT_TRUE(waitFor([&] { return count() >= 2; }));
    // Declared after the reader, so the lock is released before the reader is destroyed.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(events[0].first, "snapshot");
    EXPECT_NE(events[0].second.find("\"id\":\"M1\""), std::string::npos);
    EXPECT_EQ(events[1].first, "machine");
    EXPECT_NE(events[1].second.find("\"last_result_id\":\"M1-000000000005\""), std::string::npos);
}

TEST_F(PlantHttpTest, OpenStreamsAreLimited) {
    std::atomic<int> snapshots{0};
    std::vector<std::unique_ptr<plant::SseReader>> readers;
    for (int i = 0; i < 4; ++i) {
        // The comparison adds 1 for a snapshot and 0 for anything else. Keeping the readers in the
        // vector holds their streams open.
        readers.push_back(std::make_unique<plant::SseReader>(
            "127.0.0.1", port_, "/events",
            [&](const std::string& name, const std::string&) { snapshots += name == "snapshot"; }));
    }
    // A snapshot on each of the four streams shows that all are established, so the next request
    // is certainly the fifth.
    ASSERT_TRUE(waitFor([&] { return snapshots == 4; }));
    EXPECT_EQ(get(port_, "/events").status, 503);
    EXPECT_EQ(get(port_, "/api/machines").status, 200) << "the page's other requests still go";
}

}  // namespace
