/*
 * Keeps one record per machine, updates it from broker messages and returns the page events each
 * change calls for; sending them is left to the caller. The constructor first refills the records
 * from the count store, if there is one. After that onMessage hands each message to the handler of
 * its kind, and tick adds what only the passing of time can show. The readers build JSON from the
 * same records under the same mutex. The private helpers take no lock and rely on their caller
 * holding it.
 */
#include "PlantState.h"

#include <json/json.h>

#include "IsoTime.h"

namespace plant {
namespace {

// Remembered result ids per machine, a few times the kept rows: a broker redelivers only what
// was in flight.
constexpr size_t kRememberedIds = 4 * CountStore::kKeptResults;

// Writes everything on one line, which a Server-Sent Event needs, as a raw line break would end
// its data field. Line breaks inside strings come out escaped.
std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// This text is kept in memory, given to the store and served to the pages as it is. The
// constructor reads "start", "verdict" and "result_id" back from it, so renaming those keys must
// be done in both places.
std::string rowJson(const ResultMessage& r) {
    Json::Value row(Json::objectValue);
    row["result_id"] = r.result_id;
    row["cycle"] = Json::Int64(r.cycle);
    row["detection"] = r.detection;
    row["side"] = r.side;
    row["verdict"] = verdictName(r.verdict);
    row["start"] = r.start;
    row["duration_ms"] = Json::Int64(r.duration_ms);
    Json::Value cameras(Json::arrayValue);
    for (const CameraVerdict& c : r.cameras) {
        Json::Value camera(Json::objectValue);
        camera["position"] = c.position;
        camera["verdict"] = verdictName(c.verdict);
        camera["ng_regions"] = c.ng_regions;
        cameras.append(camera);
    }
    row["cameras"] = cameras;
    return compact(row);
}

void addTo(DayCounts& counts, Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            ++counts.ok;
            break;
        case Verdict::Ng:
            ++counts.ng;
            break;
        case Verdict::NotDecidable:
            ++counts.not_decidable;
            break;
    }
}

}  // namespace

PlantState::PlantState(std::string prefix, int64_t stale_after_ms, BadInputLog& log,
                       CountStore* store, PlantClock clock)
    : prefix_(std::move(prefix)),
      stale_after_ms_(stale_after_ms),
      log_(log),
      store_(store),
      clock_(std::move(clock)) {
    // Must be set before the counts are loaded, as it selects the day to load.
    today_ = clock_.day_of(clock_.now_ms());
    if (!store_) {
        return;
    }
    for (StoredResult& row : store_->keptResults()) {
        Machine& m = machines_[row.machine];
        m.id = row.machine;
        // Also refills the seen ids, so a result redelivered after a restart is not counted twice.
        // Rows go in at the back, where resultsOf expects the newest.
        remember(m, row.result_id, row.row_json);
    }
    for (const auto& [id, counts] : store_->countsOf(today_)) {
        Machine& m = machines_[id];
        m.id = id;
        m.today = counts;
    }
    for (auto& [id, m] : machines_) {
        for (const std::string& text : m.kept_rows) {
            Json::Value row;
            if (!Json::Reader().parse(text, row) || !row.isObject()) {
                continue;
            }
            // A row with an unreadable time gets the lowest value. It can still supply the last
            // verdict, because a fresh machine starts at that same value, but any row with a
            // readable time then replaces it.
            const int64_t start_ms = parseIsoTime(row["start"].asString()).value_or(INT64_MIN);
            if (start_ms >= m.last_start_ms) {
                m.last_start_ms = start_ms;
                m.last_verdict = row["verdict"].asString();
                m.last_verdict_time = row["start"].asString();
                m.last_result_id = row["result_id"].asString();
            }
        }
    }
}

std::vector<PageEvent> PlantState::onMessage(const std::string& topic, const char* data,
                                             size_t size) {
    // Needs no lock, since it reads only the constant prefix and the arguments.
    const std::optional<Topic> parsed = parseTopic(prefix_, topic);
    if (!parsed || !isMachineId(parsed->machine)) {
        log_.report(parsed && isMachineId(parsed->machine) ? parsed->machine : std::string(),
                    Fault::BadTopic);
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Handled before the lookup because a status is the one message that may create a machine. The
    // other kinds need a record made by an earlier status or loaded from the store.
    if (parsed->kind == Kind::Status) {
        return applyStatus(parsed->machine, data, size);
    }
    auto it = machines_.find(parsed->machine);
    if (it == machines_.end()) {
        log_.report(parsed->machine, Fault::UnknownMachine);
        return {};
    }
    switch (parsed->kind) {
        case Kind::Result:
            return applyResult(it->second, data, size);
        case Kind::Alarm:
            return applyAlarm(it->second, data, size);
        case Kind::NgImage:
            return applyImage(it->second, data, size);
        case Kind::Status:
            break;
    }
    return {};
}

std::vector<PageEvent> PlantState::applyStatus(const std::string& id, const char* data,
                                               size_t size) {
    if (size == 0) {
        // The retained status was cleared: the machine is gone from the plant.
        auto it = machines_.find(id);
        // A machine known only from the store was not shown to the pages, so there is nothing to
        // take back and its loaded rows and counts stay.
        if (it == machines_.end() || !it->second.has_status) {
            return {};
        }
        // Drops the rows, today's counts and the seen ids in memory with it; the store is not
        // touched.
        machines_.erase(it);
        Json::Value gone(Json::objectValue);
        gone["id"] = id;
        return {{"gone", compact(gone)}};
    }
    Checked<StatusMessage> status = parseStatus(id, data, size);
    if (status.fault != Fault::None) {
        log_.report(id, status.fault, status.field);
        return {};
    }
    Machine& m = machines_[id];
    m.id = id;
    m.has_status = true;
    m.status = status.value;
    // The field is optional. Without it the value from the last alarm message or earlier status
    // stands.
    if (status.value.alarm) {
        m.alarm = *status.value.alarm;
    }
    m.last_heard_ms = clock_.now_ms();
    m.stale = false;
    return {machineEvent(m)};
}

std::vector<PageEvent> PlantState::applyResult(Machine& m, const char* data, size_t size) {
    Checked<ResultMessage> result = parseResult(m.id, data, size);
    if (result.fault != Fault::None) {
        log_.report(m.id, result.fault, result.field);
        return {};
    }
    const ResultMessage& r = result.value;
    m.last_heard_ms = clock_.now_ms();
    m.stale = false;
    // A redelivery still proves that the machine is alive, so the lines above run first, but it
    // must not be counted or stored again.
    if (m.seen_set.count(r.result_id)) {
        return changed(m);
    }
    const std::string row = rowJson(r);
    remember(m, r.result_id, row);
    addTo(m.today, r.verdict);
    // Results may arrive out of order: after one that started at 10:00:05, one from 10:00:02 is
    // counted and kept but does not replace the last verdict. On a tie the later arrival wins.
    if (r.start_ms >= m.last_start_ms) {
        m.last_start_ms = r.start_ms;
        m.last_verdict = verdictName(r.verdict);
        m.last_verdict_time = r.start;
        m.last_result_id = r.result_id;
    }
    // Memory is updated first, so a failed write leaves the pages right. today_ moves only in
    // tick, which clears the counts in the same step, so memory and store book a result under the
    // same day.
    if (store_ && !store_->addResult(today_, m.id, r.result_id, r.verdict, row)) {
        log_.once("store", "count file not written; today's counts live in memory only");
    }
    return changed(m);
}

std::vector<PageEvent> PlantState::applyAlarm(Machine& m, const char* data, size_t size) {
    Checked<AlarmMessage> alarm = parseAlarm(m.id, data, size);
    if (alarm.fault != Fault::None) {
        log_.report(m.id, alarm.fault, alarm.field);
        return {};
    }
    m.alarm = alarm.value.raised;
    m.last_heard_ms = clock_.now_ms();
    m.stale = false;
    return changed(m);
}

std::vector<PageEvent> PlantState::applyImage(Machine& m, const char* data, size_t size) {
    // An empty payload takes the picture away. It does not count as hearing from the machine, so
    // the stale mark and time stay as they are.
    if (size == 0) {
        m.ng_image.reset();
        m.ng_image_version = 0;
        return changed(m);
    }
    const Fault fault = checkNgImage(data, size);
    if (fault != Fault::None) {
        log_.report(m.id, fault);
        return {};
    }
    // Each picture gets a new constant string instead of overwriting the old one, so an HTTP
    // thread still sending the previous picture keeps its bytes intact.
    m.ng_image = std::make_shared<const std::string>(data, size);
    // The counter is shared by all machines and starts at 1 here, which leaves 0 to mean no
    // picture. A machine that goes and comes back does not reuse a number within one run.
    m.ng_image_version = ++image_versions_;
    m.last_heard_ms = clock_.now_ms();
    m.stale = false;
    return changed(m);
}

void PlantState::remember(Machine& m, const std::string& result_id, const std::string& row) {
    m.kept_rows.push_back(row);
    while (m.kept_rows.size() > static_cast<size_t>(kKeptResults)) {
        m.kept_rows.pop_front();
    }
    // The set answers the lookup and the deque holds the order of arrival; both must hold the same
    // ids. Queuing an id twice would let the first eviction remove it from the set while it is
    // still queued.
    if (m.seen_set.insert(result_id).second) {
        m.seen_ids.push_back(result_id);
    }
    while (m.seen_ids.size() > kRememberedIds) {
        m.seen_set.erase(m.seen_ids.front());
        m.seen_ids.pop_front();
    }
}

std::vector<PageEvent> PlantState::setBrokerReady(bool ready) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reports changes only, so the caller may repeat the same value freely. The state starts as
    // not ready.
    if (ready == broker_ready_) {
        return {};
    }
    broker_ready_ = ready;
    return {{"broker", std::string("{\"ready\":") + (ready ? "true" : "false") + "}"}};
}

std::vector<PageEvent> PlantState::tick() {
    std::vector<PageEvent> events;
    const int64_t now = clock_.now_ms();
    const std::string day = clock_.day_of(now);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool new_day = day != today_;
    if (new_day) {
        today_ = day;
        if (store_) {
            // 31 days are 2678400000 ms, more than 32 bits signed can hold, hence the int64_t.
            store_->forgetDaysBefore(clock_.day_of(now - int64_t{31} * 24 * 3600 * 1000));
        }
    }
    for (auto& [id, m] : machines_) {
        // Silence of exactly the limit is not yet stale: with 5000, it takes 5001 ms. A message
        // applied after now was read gives a negative difference, which counts as fresh.
        const bool stale = now - m.last_heard_ms > stale_after_ms_;
        if (new_day) {
            m.today = DayCounts{};
        }
        // Without a change of day only a changed mark makes an event, which keeps frequent ticks
        // quiet. On a new day each shown machine is sent, because its counts went back to zero.
        if (m.has_status && (stale != m.stale || new_day)) {
            m.stale = stale;
            events.push_back(machineEvent(m));
        }
    }
    return events;
}

std::string PlantState::machineJson(const Machine& m) const {
    Json::Value v(Json::objectValue);
    v["id"] = m.id;
    v["state"] = stateName(m.status.state);
    v["alarm"] = m.alarm;
    // Left out when the status did not say, so the page can tell unknown from offline.
    if (m.status.board_online) {
        v["board_online"] = *m.status.board_online;
    }
    v["cameras_online"] = m.status.cameras_online;
    v["cameras_total"] = m.status.cameras_total;
    v["version"] = m.status.version;
    v["stale"] = m.stale;
    v["last_heard_ms"] = Json::Int64(m.last_heard_ms);
    v["last_verdict"] = m.last_verdict;
    v["last_verdict_time"] = m.last_verdict_time;
    v["last_result_id"] = m.last_result_id;
    v["ok"] = Json::Int64(m.today.ok);
    v["ng"] = Json::Int64(m.today.ng);
    v["not_decidable"] = Json::Int64(m.today.not_decidable);
    v["ng_image"] = Json::UInt64(m.ng_image ? m.ng_image_version : 0);
    return compact(v);
}

PageEvent PlantState::machineEvent(const Machine& m) const {
    return {"machine", machineJson(m)};
}

// Keeps a machine loaded from the store hidden while its early results are counted; its first
// status then shows them all at once.
std::vector<PageEvent> PlantState::changed(const Machine& m) const {
    if (!m.has_status) {
        return {};
    }
    return {machineEvent(m)};
}

// Joined by hand because machineJson already returns finished text. The lock is held throughout,
// so all machines are seen at the same moment.
std::string PlantState::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out = "{\"server_time_ms\":" + std::to_string(clock_.now_ms()) +
                      ",\"stale_after_ms\":" + std::to_string(stale_after_ms_) +
                      ",\"broker_ready\":" + (broker_ready_ ? "true" : "false") + ",\"machines\":[";
    bool first = true;
    for (const auto& [id, m] : machines_) {
        if (!m.has_status) {
            continue;
        }
        out += first ? "" : ",";
        out += machineJson(m);
        first = false;
    }
    return out + "]}";
}

std::optional<std::string> PlantState::resultsOf(const std::string& machine) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = machines_.find(machine);
    if (it == machines_.end() || !it->second.has_status) {
        return std::nullopt;
    }
    std::string out = "[";
    // Rows are stored oldest first, so walking backwards gives the newest first. A shown machine
    // without results gives "[]", not nullopt.
    for (auto row = it->second.kept_rows.rbegin(); row != it->second.kept_rows.rend(); ++row) {
        out += row == it->second.kept_rows.rbegin() ? "" : ",";
        out += *row;
    }
    return out + "]";
}

// Null means no such machine, no status yet or no picture. The returned pointer stays valid after
// the lock is released, even if the machine is erased.
std::shared_ptr<const std::string> PlantState::ngImageOf(const std::string& machine) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = machines_.find(machine);
    return it == machines_.end() || !it->second.has_status ? nullptr : it->second.ng_image;
}

}  // namespace plant
