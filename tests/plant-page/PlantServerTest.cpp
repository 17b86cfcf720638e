// mm-plant as a program on a real broker: bad input on the wire, and a restart that keeps
// today's counts.
#include "PlantFixtures.h"
#include "PlantServerFixture.h"
#include "TestPublisher.h"

namespace {

// Starts mm-plant as a child process and judges it from outside: messages go in through a
// TestPublisher, and the effects are read from the HTTP API and the program's error output.
// Publishing does not wait for mm-plant to handle a message, so the tests poll for a visible
// effect before they check the rest.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

using PlantServerTest = PlantServerFixture;

TEST_F(PlantServerTest, BadMessagesOnTheBrokerAreLoggedOncePerMachineAndIgnored) {
    ASSERT_FALSE(startServer().empty());
    TestPublisher monitor("bad-input-monitor");
    ASSERT_TRUE(monitor.connect(broker_.port()));
    ASSERT_TRUE(
        monitor.publish("mouldmonitor/M1/status", fixtures::status("M1", "Operational"), true));
    // M1 has to be known first, or its bad messages would be refused as coming from an unseen
    // machine.
    ASSERT_TRUE(waitFor([&] { return !machine("M1").isNull(); }));

    std::string wrong_type = fixtures::status("M1", "Halted");
    // The 13 is the length of "alarm":false with its quotes. Should the fixture's text change,
    // find returns npos and replace throws, so the case cannot quietly turn into a valid message.
    wrong_type.replace(wrong_type.find("\"alarm\":false"), 13, "\"alarm\":\"no\"");
    const std::string huge(10 * 1024 * 1024, '{');
    struct Bad {
        const char* topic;
        std::string payload;
        const char* logged;
    };
    const std::vector<Bad> table = {
        {"mouldmonitor/M1/result", "verdict=NG", "bad input from M1: not a JSON object"},
        {"mouldmonitor/M1/status", wrong_type, "bad input from M1: wrong field (alarm)"},
        {"mouldmonitor/M9/result", fixtures::result("M9", 1, "NG"),
         "bad input from M9: machine not seen"},
        {"mouldmonitor/M1/result", huge, "bad input from M1: too large"},
        {"mouldmonitor/M1/ngimage", "not a picture", "bad input from M1: not a JPEG"},
    };
    for (const Bad& bad : table) {
        // Each message is sent twice, yet its line must appear once. M1 has several lines because
        // each has a different reason.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(monitor.publish(bad.topic, bad.payload)) << bad.logged;
        }
    }
    // The same connection's next good result is taken: everything before it was handled.
    ASSERT_TRUE(monitor.publish("mouldmonitor/M1/result", fixtures::result("M1", 1, "OK")));
    ASSERT_TRUE(waitFor([&] { return machine("M1")["ok"].asInt() == 1; }));
    const Json::Value m = machine("M1");
    EXPECT_EQ(m["state"].asString(), "Operational");
    // Zero shows that neither the malformed verdict nor M9's NG was counted for M1.
    EXPECT_EQ(m["ng"].asInt(), 0);
    EXPECT_EQ(m["ng_image"].asInt(), 0);
    const std::string log = serverLog();
    for (const Bad& bad : table) {
        EXPECT_EQ(occurrences(log, bad.logged), 1u) << bad.logged << "\n" << log;
    }
    EXPECT_TRUE(server_.running());
}

TEST_F(PlantServerTest, TodaysCountsSurviveARestartWithoutCountingTwice) {
    ASSERT_FALSE(startServer().empty());
    TestPublisher monitor("restart-monitor");
    ASSERT_TRUE(monitor.connect(broker_.port()));
    ASSERT_TRUE(
        monitor.publish("mouldmonitor/M1/status", fixtures::status("M1", "Operational"), true));
    ASSERT_TRUE(monitor.publish("mouldmonitor/M1/result", fixtures::result("M1", 1, "OK")));
    ASSERT_TRUE(monitor.publish("mouldmonitor/M1/result", fixtures::result("M1", 2, "NG")));
    // The NG is published after the OK, so once it is counted both results are in before the stop.
    ASSERT_TRUE(waitFor([&] { return machine("M1")["ng"].asInt() == 1; }));
    EXPECT_EQ(server_.stop(), 0) << "mm-plant ends cleanly on SIGTERM";

    // Published while mm-plant is away: its kept session brings it on return.
    ASSERT_TRUE(monitor.publish("mouldmonitor/M1/result", fixtures::result("M1", 3, "OK")));
    // The restarted program listens on a newly chosen port, so an HTTP client must be created
    // after this call.
    ASSERT_FALSE(startServer().empty());
    ASSERT_TRUE(monitor.publish("mouldmonitor/M1/result", fixtures::result("M1", 4, "NG")));
    // The kept session's result and the new one may come in either order; once all four are
    // listed, a result counted twice would show.
    httplib::Client client("127.0.0.1", http_port_);
    // A failed request or unreadable answer gives 0, which simply keeps the wait going.
    auto listed = [&] {
        auto rows = client.Get("/api/machines/M1/results");
        Json::Value list;
        return rows && Json::Reader().parse(rows->body, list) ? list.size() : 0u;
    };
    ASSERT_TRUE(waitFor([&] { return listed() == 4u; }));
    const Json::Value m = machine("M1");
    // Results 1 and 3 are OK, 2 and 4 are NG. Two come from before the restart, one from the kept
    // session and one from after it.
    EXPECT_EQ(m["ok"].asInt(), 2);
    EXPECT_EQ(m["ng"].asInt(), 2);
    EXPECT_EQ(m["last_result_id"].asString(), fixtures::resultId("M1", 4))
        << "the latest judgement is shown, whatever came last";
}

}  // namespace
