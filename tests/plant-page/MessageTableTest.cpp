// What the plant page accepts from the broker and what it refuses, field by field.
#include <gtest/gtest.h>

#include "IsoTime.h"
#include "PlantFixtures.h"
#include "PlantMessage.h"

using plant::Fault;
using plant::Kind;

namespace {

// field is the name of the JSON member blamed for the refusal. It is empty for an accepted message
// and for one refused as a whole, such as one that is too large or not JSON.
struct MessageCase {
    const char* name;
    Kind kind;
    std::string payload;
    Fault fault;
    const char* field;
};

// Brings the parsers, which return different result types, to one fault and field so that a single
// table can cover them. "M1" stands for the machine the message is expected from, and a payload
// naming another one is a mismatch.
Fault check(Kind kind, const std::string& payload, std::string* field) {
    const char* data = payload.data();
    switch (kind) {
        case Kind::Status: {
            auto c = plant::parseStatus("M1", data, payload.size());
            *field = c.field;
            return c.fault;
        }
        case Kind::Result: {
            auto c = plant::parseResult("M1", data, payload.size());
            *field = c.field;
            return c.fault;
        }
        case Kind::Alarm: {
            auto c = plant::parseAlarm("M1", data, payload.size());
            *field = c.field;
            return c.fault;
        }
        case Kind::NgImage:
            // A picture has no members to blame, so *field is not written. The caller must pass in
            // an empty string for the comparison to hold.
            return plant::checkNgImage(data, payload.size());
    }
    return Fault::None;
}

// Changes the first occurrence only. In a result that is the overall verdict, which stands before
// the one inside "cameras". When from is not found the test fails, since an unchanged payload
// would otherwise be checked in place of the intended one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

TEST(PlantMessageTest, EachMessageIsAcceptedOrRefusedForItsReason) {
    const std::string status = fixtures::status("M1", "Operational");
    const std::string result = fixtures::result("M1", 7, "NG");
    const std::string alarm = fixtures::alarm("M1", true);
    const std::string jpeg = fixtures::ngPicture();
    // Ten mebibytes of spaces, which is neither JSON nor a picture. Expecting TooLarge for it as a
    // status shows that the size is tested before the content is parsed.
    const std::string huge(10 * 1024 * 1024, ' ');
    // Each refused payload differs from an accepted one in a single respect, so the fault can have
    // only one cause. The last will has just two members, which makes the others optional and lets
    // the short "cameras" cases fail on that member alone. Faults nested inside a camera are
    // reported as "cameras". Searches for "M1" include its quotes so that they match the whole
    // value, and the 10 MB picture keeps the first three JPEG bytes so that its size is what gets
    // it refused.
    const std::vector<MessageCase> cases = {
        {"status", Kind::Status, status, Fault::None, ""},
        {"last will", Kind::Status, R"({"machine":"M1","state":"Offline"})", Fault::None, ""},
        {"added field", Kind::Status, replaced(status, "{", R"({"new":[1,{"a":2}],)"), Fault::None,
         ""},
        {"not JSON", Kind::Status, "state=Operational", Fault::NotJson, ""},
        {"array", Kind::Status, "[1,2]", Fault::NotJson, ""},
        {"cut short", Kind::Status, status.substr(0, status.size() / 2), Fault::NotJson, ""},
        {"trailing bytes", Kind::Status, status + "}", Fault::NotJson, ""},
        {"key twice", Kind::Status, replaced(status, "{", R"({"state":"Error",)"), Fault::NotJson,
         ""},
        {"alarm as text", Kind::Status, replaced(status, "\"alarm\":false", "\"alarm\":\"no\""),
         Fault::WrongField, "alarm"},
        {"unknown state", Kind::Status, replaced(status, "Operational", "Sleeping"),
         Fault::WrongField, "state"},
        {"state as number", Kind::Status, replaced(status, "\"Operational\"", "2"),
         Fault::WrongField, "state"},
        {"machine as number", Kind::Status, replaced(status, "\"M1\"", "1"), Fault::WrongField,
         "machine"},
        {"other machine", Kind::Status, replaced(status, "\"M1\"", "\"M2\""),
         Fault::MachineMismatch, "machine"},
        {"cameras as object", Kind::Status, R"({"machine":"M1","state":"Halted","cameras":{}})",
         Fault::WrongField, "cameras"},
        {"cameras as text", Kind::Status, R"({"machine":"M1","state":"Halted","cameras":"2"})",
         Fault::WrongField, "cameras"},
        {"bad time", Kind::Status, replaced(status, "2026-12-14T13:22:56.123+01:00", "today"),
         Fault::WrongField, "time"},
        {"10 MB status", Kind::Status, huge, Fault::TooLarge, ""},
        {"result", Kind::Result, result, Fault::None, ""},
        {"verdict lower case", Kind::Result,
         replaced(result, "\"verdict\":\"NG\"", "\"verdict\":\"ng\""), Fault::WrongField,
         "verdict"},
        {"result id as number", Kind::Result, replaced(result, "\"M1-000000000007\"", "7"),
         Fault::WrongField, "result_id"},
        {"cycle as text", Kind::Result, replaced(result, "\"cycle\":7", "\"cycle\":\"7\""),
         Fault::WrongField, "cycle"},
        {"start without offset", Kind::Result,
         replaced(result, "13:20:07.123+01:00", "13:20:07.123"), Fault::WrongField, "start"},
        {"regions as text", Kind::Result,
         replaced(result, "\"regions\":[", "\"regions\":\"none\",\"x\":["), Fault::WrongField,
         "cameras"},
        {"camera verdict missing", Kind::Result,
         replaced(result, "\"position\":1,\"verdict\":\"NG\",", "\"position\":1,"),
         Fault::WrongField, "cameras"},
        {"10 MB result", Kind::Result, "{\"machine\":\"M1\",\"pad\":\"" + huge + "\"}",
         Fault::TooLarge, ""},
        {"alarm raised", Kind::Alarm, alarm, Fault::None, ""},
        {"alarm cleared", Kind::Alarm, fixtures::alarm("M1", false), Fault::None, ""},
        {"alarm event unknown", Kind::Alarm, replaced(alarm, "raised", "blinking"),
         Fault::WrongField, "event"},
        {"cleared_by as number", Kind::Alarm,
         replaced(alarm, "\"cleared_by\":null", "\"cleared_by\":5"), Fault::WrongField,
         "cleared_by"},
        {"picture", Kind::NgImage, jpeg, Fault::None, ""},
        {"picture as PNG", Kind::NgImage, "\x89PNG\r\n\x1a\n0000", Fault::NotJpeg, ""},
        {"picture JSON", Kind::NgImage, status, Fault::NotJpeg, ""},
        {"10 MB picture", Kind::NgImage, jpeg.substr(0, 3) + huge, Fault::TooLarge, ""},
    };
    for (const MessageCase& c : cases) {
        // Fresh for each case, because a picture check leaves it untouched and would otherwise
        // show the field of the case before.
        std::string field;
        EXPECT_EQ(check(c.kind, c.payload, &field), c.fault) << c.name;
        EXPECT_EQ(field, c.field) << c.name;
    }
}

TEST(PlantMessageTest, ResultFieldsAreRead) {
    const std::string payload = fixtures::result("M1", 42, "NG");
    const auto checked = plant::parseResult("M1", payload.data(), payload.size());
    // Ends the test on a refusal, as the values below mean nothing unless the message was
    // accepted.
    ASSERT_EQ(checked.fault, Fault::None);
    const plant::ResultMessage& r = checked.value;
    EXPECT_EQ(r.result_id, "M1-000000000042");
    EXPECT_EQ(r.cycle, 42);
    EXPECT_EQ(r.verdict, plant::Verdict::Ng);
    // Sequence 42 starts 42 seconds after 13:20 at +01:00, so this is 12:20:42.123 UTC in
    // milliseconds since 1970. The offset has to be subtracted and the fraction kept.
    EXPECT_EQ(r.start_ms, 1797250842123);
    // Must hold before cameras[0] is read, since indexing an empty vector is undefined.
    ASSERT_EQ(r.cameras.size(), 1u);
    EXPECT_EQ(r.cameras[0].ng_regions, 1);
    EXPECT_EQ(r.duration_ms, 112);
}

TEST(PlantMessageTest, TopicsAndMachineIds) {
    struct TopicCase {
        const char* topic;
        bool ours;
        const char* machine;
    };
    // A topic needs exactly three levels: the prefix, a machine and a known kind. "mouldmonitorx"
    // shows that the prefix has to match a whole level and not just the start of the text, and
    // "statistics" that a kind is not matched by its first letters.
    const TopicCase cases[] = {
        {"mouldmonitor/M1/status", true, "M1"},
        {"mouldmonitor/Hall-2_M17/ngimage", true, "Hall-2_M17"},
        {"mouldmonitor/M1/status/extra", false, ""},
        {"mouldmonitor/M1/statistics", false, ""},
        {"other/M1/status", false, ""},
        {"mouldmonitorx/M1/status", false, ""},
        {"mouldmonitor/status", false, ""},
    };
    for (const TopicCase& c : cases) {
        const auto topic = plant::parseTopic("mouldmonitor", c.topic);
        // Ends the test when acceptance differs from the table. The condition below then only
        // skips the machine comparison for topics that are rightly refused.
        ASSERT_EQ(topic.has_value(), c.ours) << c.topic;
        if (topic) {
            EXPECT_EQ(topic->machine, c.machine) << c.topic;
        }
    }
    // 64 characters is the longest accepted id; 65 and the empty string are refused. Spaces and
    // dots are refused as well, while the hyphen and underscore of "Hall-2_M17" pass above.
    EXPECT_TRUE(plant::isMachineId(std::string(64, 'a')));
    for (const std::string bad : {std::string(), std::string(65, 'a'), std::string("M 1"),
                                  std::string("M1.2"), std::string("..")}) {
        EXPECT_FALSE(plant::isMachineId(bad)) << bad;
    }
}

TEST(PlantMessageTest, IsoTimes) {
    struct TimeCase {
        const char* text;
        int64_t epoch_ms;  // -1: refused
    };
    // Four of the first five lines name the same instant: 17:52:56 at +05:30 and 08:22:56 at
    // -04:00 are both 12:22:56 UTC. The fifth has no fraction and so ends in 000. Refused are a
    // missing offset, an offset without its colon, a dot without digits, and a month or hour out
    // of range.
    const TimeCase cases[] = {
        {"2026-12-14T13:22:56.123+01:00", 1797250976123},
        {"2026-12-14T12:22:56.123Z", 1797250976123},
        {"2026-12-14T12:22:56Z", 1797250976000},
        {"2026-12-14T17:52:56.123+05:30", 1797250976123},
        {"2026-12-14T08:22:56.123-04:00", 1797250976123},
        {"2024-02-29T23:59:59+00:00", 1709251199000},
        {"2026-12-14T13:22:56.123", -1},
        {"2026-12-14T13:22:56.123+0100", -1},
        {"2026-13-14T13:22:56Z", -1},
        {"2026-12-14T25:22:56Z", -1},
        {"2026-12-14T13:22:56.Z", -1},
        {"yesterday", -1},
    };
    for (const TimeCase& c : cases) {
        const auto parsed = plant::parseIsoTime(c.text);
        // A refusal becomes -1 so that one comparison serves both outcomes. This works because no
        // accepted case lies one millisecond before 1970.
        EXPECT_EQ(parsed.value_or(-1), c.epoch_ms) << c.text;
    }
}
