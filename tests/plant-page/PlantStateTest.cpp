// The plant's state as the broker's messages build it: counts, duplicates, bad input, stale
// marks, the change of day and the count file across a restart of mm-plant.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "PlantFixtures.h"
#include "PlantState.h"
#include "loopback/ChildProcess.h"

namespace {

// Calls PlantState directly, without a broker or a server. Messages go in through send(), and the
// tests check the returned page events, the snapshot, the logged lines and the count file. Time
// belongs to the test: the clock reads now_ms_, so a test moves that value and calls tick() to
// bring on stale marks or a new day. Each test calls start() before anything else, and calling it
// again rebuilds the store and the state on the same file.
constexpr int64_t kDayMs = 24 * 3600 * 1000;
// 2026-12-14 13:22:56 UTC.
constexpr int64_t kStartMs = 1797250976000;

class PlantStateTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = plant::makeTempDir("plant-state-test"); }
    void TearDown() override {
        // The state was given a plain pointer to the store, so it goes first; the store goes
        // before the directory that holds its file.
        state_.reset();
        store_.reset();
        plant::removeTree(dir_);
    }

    // A state on a count file in the test's directory (kept across calls: a restart).
    plant::PlantState& start() {
        // The old state and store are gone before the file is opened again, so the new state can
        // know only what the file kept.
        state_.reset();
        store_.reset();
        std::string error;
        store_ = plant::CountStore::open(dir_ + "/mm-plant.db", &error);
        EXPECT_TRUE(store_) << error;
        // The clock reads now_ms_ on every call, so moving it affects a running state. Days are
        // named by their number since 1970: kStartMs falls in day "20801".
        plant::PlantClock clock{[this] { return now_ms_; },
                                [](int64_t ms) { return std::to_string(ms / kDayMs); }};
        state_ =
            std::make_unique<plant::PlantState>("mouldmonitor", 5000, log_, store_.get(), clock);
        return *state_;
    }

    // The payload is passed with its length, so pictures with zero bytes and empty payloads arrive
    // as they are.
    std::vector<plant::PageEvent> send(const std::string& machine, const std::string& kind,
                                       const std::string& payload) {
        return state_->onMessage("mouldmonitor/" + machine + "/" + kind, payload.data(),
                                 payload.size());
    }

    // Reads the snapshot rather than the state's internals. An unlisted machine gives a null
    // value, whose numbers read as 0, so absence has to be checked with isNull().
    Json::Value machine(const std::string& id) {
        Json::Value snapshot;
        Json::Reader().parse(state_->snapshot(), snapshot);
        for (const Json::Value& m : snapshot["machines"]) {
            if (m["id"].asString() == id) {
                return m;
            }
        }
        return Json::Value();
    }

    std::string dir_;
    int64_t now_ms_ = kStartMs;
    std::vector<std::string> lines_;
    // Belongs to the fixture and not to start(), so one log serves the states before and after a
    // restart.
    plant::BadInputLog log_{[this](const std::string& line) { lines_.push_back(line); }};
    // Declared before state_, so it also outlives it when the fixture is destroyed.
    std::unique_ptr<plant::CountStore> store_;
    std::unique_ptr<plant::PlantState> state_;
};

TEST_F(PlantStateTest, EachResultCountsOnceForTodayAndIsShown) {
    start();
    ASSERT_EQ(send("M1", "status", fixtures::status("M1", "Operational")).size(), 1u);
    send("M1", "result", fixtures::result("M1", 1, "OK"));
    send("M1", "result", fixtures::result("M1", 2, "NG"));
    // A QoS 1 redelivery of the same result.
    send("M1", "result", fixtures::result("M1", 2, "NG"));
    send("M1", "result", fixtures::result("M1", 3, "NotDecidable"));
    const Json::Value m = machine("M1");
    EXPECT_EQ(m["ok"].asInt(), 1);
    // NG was sent twice with the same result id and counts once.
    EXPECT_EQ(m["ng"].asInt(), 1);
    EXPECT_EQ(m["not_decidable"].asInt(), 1);
    EXPECT_EQ(m["last_verdict"].asString(), "NotDecidable");
    EXPECT_EQ(m["last_result_id"].asString(), fixtures::resultId("M1", 3));
    Json::Value rows;
    Json::Reader().parse(*state_->resultsOf("M1"), rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["result_id"].asString(), fixtures::resultId("M1", 3));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(PlantStateTest, AtMostFiftyResultsAreKeptNewestFirst) {
    start();
    send("M1", "status", fixtures::status("M1", "Operational"));
    for (int seq = 1; seq <= 60; ++seq) {
        send("M1", "result", fixtures::result("M1", seq, "OK"));
    }
    Json::Value rows;
    Json::Reader().parse(*state_->resultsOf("M1"), rows);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[0u]["cycle"].asInt(), 60);
    // Of cycles 1 to 60 the list keeps 60 down to 11, so the last of the 50 rows is 60 - 49 = 11.
    EXPECT_EQ(rows[49u]["cycle"].asInt(), 11);
    // The day's count does not depend on the list and still includes the ten results that dropped
    // out of it.
    EXPECT_EQ(machine("M1")["ok"].asInt(), 60);
}

// Every kind of bad input is logged once per machine, changes nothing, and the next good
// message is taken.
TEST_F(PlantStateTest, BadInputIsLoggedOncePerMachineAndIgnored) {
    start();
    send("M1", "status", fixtures::status("M1", "Operational"));
    send("M2", "status", fixtures::status("M2", "Operational"));
    // A good picture is in place first, so the test can show that a bad one does not replace it.
    send("M1", "ngimage", fixtures::ngPicture());
    const std::string before = state_->snapshot();
    struct Bad {
        const char* name;
        std::string machine;
        std::string kind;
        std::string payload;
    };
    const std::string huge(10 * 1024 * 1024, '{');
    std::string wrong_type = fixtures::result("M1", 9, "NG");
    // The 9 is the length of "cycle":9 with its quotes; the number becomes a string and the rest
    // of the message stays valid.
    wrong_type.replace(wrong_type.find("\"cycle\":9"), 9, "\"cycle\":\"9\"");
    // No two rows share both machine and kind of fault, so each must add a line of its own. The
    // oversized picture begins with a JPEG's first bytes, which leaves its size as the fault, and
    // goes to M2 because M1 already has an oversized result.
    const std::vector<Bad> table = {
        {"not JSON", "M1", "result", "OK"},
        {"wrong field type", "M1", "result", wrong_type},
        {"status with wrong type", "M2", "status",
         R"({"machine":"M2","state":"Halted","alarm":"yes"})"},
        {"payload of another machine", "M2", "alarm", fixtures::alarm("M1", true)},
        {"machine not seen", "M7", "result", fixtures::result("M7", 1, "NG")},
        {"machine not seen, picture", "M8", "ngimage", fixtures::ngPicture()},
        {"10 MB result", "M1", "result", huge},
        {"10 MB picture", "M2", "ngimage", "\xFF\xD8\xFF" + huge},
        {"picture not JPEG", "M1", "ngimage", "GIF89a"},
        {"machine id with a dot", "M.1", "status", fixtures::status("M.1", "Error")},
    };
    for (const Bad& bad : table) {
        const size_t lines_before = lines_.size();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(send(bad.machine, bad.kind, bad.payload).empty()) << bad.name;
        }
        EXPECT_EQ(lines_.size(), lines_before + 1) << bad.name;
    }
    for (const std::string& line : lines_) {
        EXPECT_LT(line.size(), 200u) << "a log line carries no payload: " << line;
    }
    // Comparing the whole snapshot also catches a machine wrongly added, such as M7 or M.1.
    EXPECT_EQ(state_->snapshot(), before);
    EXPECT_EQ(*state_->ngImageOf("M1"), fixtures::ngPicture());
    EXPECT_EQ(send("M1", "result", fixtures::result("M1", 10, "NG")).size(), 1u);
    EXPECT_EQ(machine("M1")["ng"].asInt(), 1);
}

TEST_F(PlantStateTest, QuietMachinesAreMarkedStaleUntilHeardAgain) {
    start();
    send("M1", "status", fixtures::status("M1", "Operational"));
    // A silence of exactly 5000 ms is still in time; the mark comes at 5001.
    now_ms_ += 5000;
    EXPECT_TRUE(state_->tick().empty());
    now_ms_ += 1;
    const auto events = state_->tick();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(machine("M1")["stale"].asBool(), true);
    EXPECT_TRUE(state_->tick().empty()) << "a stale mark is sent once";
    // An alarm is enough to clear the mark; it does not take a new status.
    send("M1", "alarm", fixtures::alarm("M1", true));
    EXPECT_EQ(machine("M1")["stale"].asBool(), false);
    EXPECT_EQ(machine("M1")["alarm"].asBool(), true);
}

TEST_F(PlantStateTest, CountsStartAgainAtMidnight) {
    // One second before midnight: the next day's number times the length of a day, less 1000 ms.
    now_ms_ = (kStartMs / kDayMs + 1) * kDayMs - 1000;
    start();
    send("M1", "status", fixtures::status("M1", "Operational"));
    send("M1", "result", fixtures::result("M1", 1, "NG"));
    EXPECT_EQ(machine("M1")["ng"].asInt(), 1);
    // Now one second past midnight. Two seconds of silence are well below the 5000 ms limit, so
    // the events from tick() come from the new day and not from a stale mark.
    now_ms_ += 2000;
    EXPECT_FALSE(state_->tick().empty());
    EXPECT_EQ(machine("M1")["ng"].asInt(), 0);
    // Only the counts start again; the last verdict stays on show.
    EXPECT_EQ(machine("M1")["last_verdict"].asString(), "NG");
    send("M1", "result", fixtures::result("M1", 2, "OK"));
    EXPECT_EQ(machine("M1")["ok"].asInt(), 1);
    // Yesterday's counts stay in the file, today's start from the new day.
    EXPECT_EQ(store_->countsOf(std::to_string((now_ms_ - 2000) / kDayMs))["M1"].ng, 1);
    // The store is asked with the same day number that the clock gives the state, here "20802".
    EXPECT_EQ(store_->countsOf(std::to_string(now_ms_ / kDayMs))["M1"].ok, 1);
}

TEST_F(PlantStateTest, CountsAndResultsSurviveARestart) {
    start();
    send("M1", "status", fixtures::status("M1", "Operational"));
    send("M1", "result", fixtures::result("M1", 1, "OK"));
    send("M1", "result", fixtures::result("M1", 2, "NG"));

    start();
    EXPECT_TRUE(machine("M1").isNull()) << "shown again only with its status";
    // A kept session delivers what was in flight before the statuses come again.
    EXPECT_TRUE(send("M1", "result", fixtures::result("M1", 2, "NG")).empty());
    // No page event comes back because M1 is not shown yet, but the result is counted, as the
    // totals below prove.
    EXPECT_TRUE(send("M1", "result", fixtures::result("M1", 3, "OK")).empty());
    EXPECT_TRUE(lines_.empty()) << "a machine of the count file is not unknown";
    send("M1", "status", fixtures::status("M1", "Halted"));
    const Json::Value m = machine("M1");
    // Results 1 and 3 make two OK. NG stays at 1 because result 2, delivered again after the
    // restart, is recognised from the count file.
    EXPECT_EQ(m["ok"].asInt(), 2);
    EXPECT_EQ(m["ng"].asInt(), 1);
    EXPECT_EQ(m["last_result_id"].asString(), fixtures::resultId("M1", 3));
    Json::Value rows;
    Json::Reader().parse(*state_->resultsOf("M1"), rows);
    EXPECT_EQ(rows.size(), 3u);
}

TEST_F(PlantStateTest, PictureIsReplacedOrClearedAndAClearedStatusRemovesTheMachine) {
    start();
    send("M1", "status", fixtures::status("M1", "Operational"));
    send("M1", "ngimage", fixtures::ngPicture());
    // The number is 0 without a picture and grows with each new one, even when the bytes are the
    // same.
    const int64_t first = machine("M1")["ng_image"].asInt64();
    EXPECT_GT(first, 0);
    send("M1", "ngimage", fixtures::ngPicture());
    EXPECT_GT(machine("M1")["ng_image"].asInt64(), first) << "a new picture gets a new address";
    send("M1", "ngimage", "");
    EXPECT_EQ(machine("M1")["ng_image"].asInt64(), 0);
    // Without a picture the result is a null pointer, so a caller must check it before use.
    EXPECT_EQ(state_->ngImageOf("M1"), nullptr);
    // An empty status takes the machine away with a single event, and its result list is no longer
    // available either.
    const auto events = send("M1", "status", "");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "gone");
    EXPECT_TRUE(machine("M1").isNull());
    EXPECT_FALSE(state_->resultsOf("M1").has_value());
}

}  // namespace
