/*
 * Checks what arrives from the broker and turns it into typed values, so that later code need not
 * look at raw JSON. parseTopic() splits the topic into machine and kind; the parser for that kind
 * then reads the payload through readFor(), which checks size, syntax and the machine name before
 * any other field is touched. The first bad field ends the parse, and its name travels in the
 * result with the fault. Fields that may be absent keep their defaults. The functions share no
 * mutable state.
 */
#include "PlantMessage.h"

#include <json/json.h>

#include <memory>

#include "IsoTime.h"

namespace plant {
namespace {

constexpr size_t kMaxMachineId = 64;
// Bounds both the number of cameras in a message and the highest position a camera may state.
constexpr int kMaxCameras = 64;

// Reads one JSON object; false for anything else (arrays, scalars, trailing bytes, bad UTF-8
// is left to the page's text rendering).
bool readObject(const char* data, size_t size, Json::Value* root) {
    if (size > kMaxJsonBytes) {
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    // Without this a repeated key would silently take its last value, so two readers of the same
    // text could disagree about it.
    builder["rejectDupKeys"] = true;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(data, data + size, root, &errors) && root->isObject();
}

// Helpers that accept a field when absent (optional) and refuse it when of the wrong type.
bool optionalBool(const Json::Value& object, const char* key, std::optional<bool>* out) {
    // An absent key leaves *out untouched, so the default already in the message stands. The
    // string and integer helpers follow the same rule.
    if (!object.isMember(key)) {
        return true;
    }
    const Json::Value& v = object[key];
    if (!v.isBool()) {
        return false;
    }
    *out = v.asBool();
    return true;
}

bool optionalString(const Json::Value& object, const char* key, std::string* out,
                    bool null_allowed = false) {
    if (!object.isMember(key)) {
        return true;
    }
    const Json::Value& v = object[key];
    // An allowed null is treated like an absent key; elsewhere null is a wrong type.
    if (null_allowed && v.isNull()) {
        return true;
    }
    if (!v.isString() || v.asString().size() > 256) {
        return false;
    }
    *out = v.asString();
    return true;
}

bool optionalInt(const Json::Value& object, const char* key, int64_t* out) {
    if (!object.isMember(key)) {
        return true;
    }
    const Json::Value& v = object[key];
    // isInt64 judges the value and not the spelling: 12.0 passes, while 12.5 or a number beyond 64
    // bits is refused.
    if (!v.isInt64()) {
        return false;
    }
    *out = v.asInt64();
    return true;
}

// The match is exact and case-sensitive: "ok" gives nullopt, which the callers report as a wrong
// field.
std::optional<Verdict> verdictOf(const Json::Value& v) {
    if (!v.isString()) {
        return std::nullopt;
    }
    const std::string s = v.asString();
    if (s == "OK") {
        return Verdict::Ok;
    }
    if (s == "NG") {
        return Verdict::Ng;
    }
    if (s == "NotDecidable") {
        return Verdict::NotDecidable;
    }
    return std::nullopt;
}

std::optional<MachineState> stateOf(const Json::Value& v) {
    if (!v.isString()) {
        return std::nullopt;
    }
    const std::string s = v.asString();
    // Compares against stateName(), so the accepted texts are spelled in one place. A new state
    // must be added to this list as well as to that switch, or messages carrying it are refused.
    for (MachineState state : {MachineState::Operational, MachineState::Halted, MachineState::Error,
                               MachineState::Preoperational, MachineState::Offline}) {
        if (s == stateName(state)) {
            return state;
        }
    }
    return std::nullopt;
}

// Parses the object and checks that "machine" names the topic's machine.
template <typename T>
bool readFor(const std::string& machine, const char* data, size_t size, Json::Value* root,
             Checked<T>* out) {
    // readObject() has the same limit but can only say false; testing it here first lets the
    // caller tell TooLarge from NotJson.
    if (size > kMaxJsonBytes) {
        out->fault = Fault::TooLarge;
        return false;
    }
    if (!readObject(data, size, root)) {
        out->fault = Fault::NotJson;
        return false;
    }
    // A missing key reads as null, so it fails the string test just like a wrong type.
    const Json::Value& id = (*root)["machine"];
    if (!id.isString()) {
        out->fault = Fault::WrongField;
        out->field = "machine";
        return false;
    }
    // The topic decides which machine a message belongs to; a payload naming another one is
    // refused rather than booked under either.
    if (id.asString() != machine) {
        out->fault = Fault::MachineMismatch;
        out->field = "machine";
        return false;
    }
    return true;
}

// Works on a copy that may already hold the fields read before the bad one, so callers must look
// at the fault before using the value.
template <typename T>
Checked<T> wrong(Checked<T> checked, const char* field) {
    checked.fault = Fault::WrongField;
    checked.field = field;
    return checked;
}

}  // namespace

const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::BadTopic:
            return "bad topic";
        case Fault::TooLarge:
            return "too large";
        case Fault::NotJson:
            return "not a JSON object";
        case Fault::WrongField:
            return "wrong field";
        case Fault::MachineMismatch:
            return "payload names another machine";
        case Fault::UnknownMachine:
            return "machine not seen";
        case Fault::NotJpeg:
            return "not a JPEG";
    }
    // The switch has no default, so a compiler can warn about a newly added fault; this line is
    // reached only by a value outside the enum.
    return "?";
}

// stateOf() matches incoming text against these strings, so changing one changes which messages
// are accepted, not just what is displayed.
const char* stateName(MachineState state) {
    switch (state) {
        case MachineState::Operational:
            return "Operational";
        case MachineState::Halted:
            return "Halted";
        case MachineState::Error:
            return "Error";
        case MachineState::Preoperational:
            return "Preoperational";
        case MachineState::Offline:
            return "Offline";
    }
    return "Offline";
}

// verdictOf() holds its own copies of these strings; the two must be changed together.
const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return "OK";
        case Verdict::Ng:
            return "NG";
        case Verdict::NotDecidable:
            return "NotDecidable";
    }
    return "NotDecidable";
}

bool isMachineId(const std::string& text) {
    if (text.empty() || text.size() > kMaxMachineId) {
        return false;
    }
    for (char c : text) {
        // Spelled-out ranges keep the result independent of the locale, unlike isalnum. Bytes of
        // non-ASCII UTF-8 characters fall outside them and are refused.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<Topic> parseTopic(const std::string& prefix, const std::string& topic) {
    // The length test comes first so that the separator can be indexed and at least one character
    // follows it. With prefix "p", the topic "p/M1/status" leaves "M1/status", which splits into
    // machine "M1" and kind "status".
    if (topic.size() <= prefix.size() + 1 || topic.compare(0, prefix.size(), prefix) != 0 ||
        topic[prefix.size()] != '/') {
        return std::nullopt;
    }
    const std::string rest = topic.substr(prefix.size() + 1);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    Topic parsed;
    // The machine part is taken as it stands and may even be empty, as in "p//status";
    // isMachineId() is the separate test for it.
    parsed.machine = rest.substr(0, slash);
    const std::string kind = rest.substr(slash + 1);
    if (kind == "status") {
        parsed.kind = Kind::Status;
    } else if (kind == "result") {
        parsed.kind = Kind::Result;
    } else if (kind == "alarm") {
        parsed.kind = Kind::Alarm;
    } else if (kind == "ngimage") {
        parsed.kind = Kind::NgImage;
    } else {
        // A deeper topic also ends here: "M1/status/x" has the kind "status/x".
        return std::nullopt;
    }
    return parsed;
}

Checked<StatusMessage> parseStatus(const std::string& machine, const char* data, size_t size) {
    Checked<StatusMessage> out;
    Json::Value root;
    if (!readFor(machine, data, size, &root, &out)) {
        return out;
    }
    // Besides the machine, the state is the only required field of a status; the rest may be
    // absent.
    const std::optional<MachineState> state = stateOf(root["state"]);
    if (!state) {
        return wrong(out, "state");
    }
    out.value.state = *state;
    if (!optionalBool(root, "alarm", &out.value.alarm)) {
        return wrong(out, "alarm");
    }
    if (!optionalBool(root, "board_online", &out.value.board_online)) {
        return wrong(out, "board_online");
    }
    if (!optionalString(root, "version", &out.value.version)) {
        return wrong(out, "version");
    }
    // An absent time and an empty one are treated alike. Any other text must parse, though only
    // the text is kept.
    if (!optionalString(root, "time", &out.value.time) ||
        (!out.value.time.empty() && !parseIsoTime(out.value.time))) {
        return wrong(out, "time");
    }
    if (root.isMember("cameras")) {
        const Json::Value& cameras = root["cameras"];
        if (!cameras.isArray() || cameras.size() > kMaxCameras) {
            return wrong(out, "cameras");
        }
        for (const Json::Value& camera : cameras) {
            std::optional<bool> online;
            if (!camera.isObject() || !optionalBool(camera, "online", &online)) {
                return wrong(out, "cameras");
            }
            // A camera that does not say whether it is online counts in the total only: one true,
            // one false and one without the field give 1 of 3 online.
            ++out.value.cameras_total;
            out.value.cameras_online += online.value_or(false) ? 1 : 0;
        }
    }
    return out;
}

Checked<ResultMessage> parseResult(const std::string& machine, const char* data, size_t size) {
    Checked<ResultMessage> out;
    Json::Value root;
    if (!readFor(machine, data, size, &root, &out)) {
        return out;
    }
    ResultMessage& r = out.value;
    const Json::Value& id = root["result_id"];
    // An id is required and limited to 128 bytes.
    if (!id.isString() || id.asString().empty() || id.asString().size() > 128) {
        return wrong(out, "result_id");
    }
    r.result_id = id.asString();
    const std::optional<Verdict> verdict = verdictOf(root["verdict"]);
    if (!verdict) {
        return wrong(out, "verdict");
    }
    r.verdict = *verdict;
    const Json::Value& start = root["start"];
    // Testing the type first avoids converting a non-string. parseIsoTime() refuses more than 40
    // characters, which also bounds the text stored below.
    const std::optional<int64_t> start_ms =
        start.isString() ? parseIsoTime(start.asString()) : std::nullopt;
    if (!start_ms) {
        return wrong(out, "start");
    }
    r.start = start.asString();
    r.start_ms = *start_ms;
    // -1 stands for an absent detection, and a message may also send it outright. The value is
    // read in 64 bits and range-checked before the cast to int, so a huge number is refused
    // instead of being cut down to a plausible one.
    int64_t detection = -1;
    if (!optionalInt(root, "cycle", &r.cycle)) {
        return wrong(out, "cycle");
    }
    if (!optionalInt(root, "detection", &detection) || detection < -1 || detection > 64) {
        return wrong(out, "detection");
    }
    r.detection = static_cast<int>(detection);
    if (!optionalInt(root, "duration_ms", &r.duration_ms)) {
        return wrong(out, "duration_ms");
    }
    if (!optionalString(root, "side", &r.side)) {
        return wrong(out, "side");
    }
    if (root.isMember("cameras")) {
        const Json::Value& cameras = root["cameras"];
        if (!cameras.isArray() || cameras.size() > kMaxCameras) {
            return wrong(out, "cameras");
        }
        for (const Json::Value& camera : cameras) {
            CameraVerdict c;
            int64_t position = 0;
            // Looking up a key is only valid on an object, so a number or string in the array is
            // sorted out first and then fails the !v test.
            const std::optional<Verdict> v =
                camera.isObject() ? verdictOf(camera["verdict"]) : std::nullopt;
            // An absent position stays 0 and passes. One bad camera refuses the whole result, so a
            // partial camera list is never reported as valid.
            if (!v || !optionalInt(camera, "position", &position) || position < 0 ||
                position > kMaxCameras ||
                (camera.isMember("regions") && !camera["regions"].isArray())) {
                return wrong(out, "cameras");
            }
            c.position = static_cast<int>(position);
            c.verdict = *v;
            // An absent "regions" reads as null, whose size is 0; the check above has ruled out
            // any other type but an array.
            c.ng_regions = static_cast<int>(camera["regions"].size());
            r.cameras.push_back(c);
        }
    }
    return out;
}

Checked<AlarmMessage> parseAlarm(const std::string& machine, const char* data, size_t size) {
    Checked<AlarmMessage> out;
    Json::Value root;
    if (!readFor(machine, data, size, &root, &out)) {
        return out;
    }
    const Json::Value& event = root["event"];
    // Just these two words are accepted, so the comparison below can treat anything but "raised"
    // as cleared.
    if (!event.isString() || (event.asString() != "raised" && event.asString() != "cleared")) {
        return wrong(out, "event");
    }
    out.value.raised = event.asString() == "raised";
    // The last argument allows null here, which leaves the text at its default.
    if (!optionalString(root, "cleared_by", &out.value.cleared_by, true)) {
        return wrong(out, "cleared_by");
    }
    if (!optionalInt(root, "cycle", &out.value.cycle)) {
        return wrong(out, "cycle");
    }
    if (!optionalString(root, "time", &out.value.time) ||
        (!out.value.time.empty() && !parseIsoTime(out.value.time))) {
        return wrong(out, "time");
    }
    return out;
}

// Looks at the size and the opening bytes only; a picture that passes may still be cut short or
// undecodable.
Fault checkNgImage(const char* data, size_t size) {
    if (size > kMaxImageBytes) {
        return Fault::TooLarge;
    }
    // Where char is signed, 0xFF would read as -1 and never match, hence the unsigned view. The
    // size test runs before any byte is read, so an empty payload ends as NotJpeg.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        return Fault::NotJpeg;
    }
    return Fault::None;
}

}  // namespace plant
