#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The messages a monitor publishes on the plant broker, checked field by field. Unknown fields
// are ignored; a known field of the wrong type makes the whole message bad.
namespace plant {

// Payloads larger than these are dropped unread.
constexpr size_t kMaxJsonBytes = 256 * 1024;
constexpr size_t kMaxImageBytes = 2 * 1024 * 1024;

enum class Kind { Status, Result, Alarm, NgImage };

enum class MachineState { Error, Halted, Offline, Preoperational, Operational };

enum class Verdict { Ok, Ng, NotDecidable };

// Why a message was ignored; None for a good one.
enum class Fault {
    None,
    BadTopic,         // not <prefix>/<machine>/<kind>, or a machine id we do not accept
    TooLarge,         // above the payload limit of its kind
    NotJson,          // not a JSON object
    WrongField,       // a field missing or of the wrong type or value
    MachineMismatch,  // the payload names another machine than the topic
    UnknownMachine,   // no status was ever heard from this machine
    NotJpeg,          // an NG picture that is not a JPEG
};

const char* faultName(Fault fault);
const char* stateName(MachineState state);
const char* verdictName(Verdict verdict);

struct Topic {
    std::string machine;
    Kind kind;
};

// True for 1-64 letters, digits, '-' and '_'.
bool isMachineId(const std::string& text);

// "<prefix>/<machine>/<kind>"; nullopt when the topic is not one of ours.
std::optional<Topic> parseTopic(const std::string& prefix, const std::string& topic);

struct StatusMessage {
    MachineState state = MachineState::Offline;
    std::optional<bool> alarm;
    std::optional<bool> board_online;
    int cameras_total = 0;
    int cameras_online = 0;
    std::string version;
    std::string time;
};

struct CameraVerdict {
    int position = 0;
    Verdict verdict = Verdict::NotDecidable;
    int ng_regions = 0;
};

struct ResultMessage {
    std::string result_id;
    int64_t cycle = -1;
    int detection = -1;
    std::string side;
    Verdict verdict = Verdict::NotDecidable;
    std::vector<CameraVerdict> cameras;
    std::string start;
    int64_t start_ms = 0;
    int64_t duration_ms = -1;
};

struct AlarmMessage {
    bool raised = false;
    std::string cleared_by;
    int64_t cycle = -1;
    std::string time;
};

// A checked message: fault None and the value, or the fault and the field that broke it.
template <typename T>
struct Checked {
    Fault fault = Fault::None;
    std::string field;
    T value{};
};

Checked<StatusMessage> parseStatus(const std::string& machine, const char* data, size_t size);
Checked<ResultMessage> parseResult(const std::string& machine, const char* data, size_t size);
Checked<AlarmMessage> parseAlarm(const std::string& machine, const char* data, size_t size);
Fault checkNgImage(const char* data, size_t size);

}  // namespace plant
