/*
 * Turns a JSON scenario file into a filled Scenario, and holds the parsers for machine names and
 * signal words that the loading relies on. LoadScenario refuses unknown keys first, then writes
 * field by field into the struct it was given, and the first bad value ends the load with a
 * message. The values already in that struct serve as defaults for nearly every key, so pass a
 * freshly constructed Scenario. A failed load keeps what was written before the error, so its
 * result must not be run.
 */
#include "Scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// JSON has no hexadecimal numbers, so a word may also be a string: 4 and "0x004" both give 4. A
// negative number returns false although *word has been written by then; a missing key or another
// JSON type fails without touching it.
bool ReadWord(const QJsonValue& value, uint32_t* word) {
    if (value.isDouble()) {
        *word = uint32_t(value.toInt());
        return value.toInt() >= 0;
    }
    return value.isString() && ParseWord(value.toString(), word);
}

// The match is exact and case-sensitive. A missing kind arrives as an empty string, matches
// nothing and is refused, so the struct's default kind is never used by accident.
bool ParseFaultKind(const QString& name, Scenario::Fault::Kind* kind) {
    using K = Scenario::Fault::Kind;
    static const std::pair<const char*, K> kinds[] = {
        {"corrupt", K::Corrupt}, {"stray", K::Stray},     {"split", K::Split},
        {"drop", K::Drop},       {"silence", K::Silence}, {"corrupt2", K::Corrupt2}};
    for (const auto& k : kinds) {
        if (name == QLatin1String(k.first)) {
            *kind = k.second;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseWord(const QString& text, uint32_t* word) {
    bool ok = false;
    const QString t = text.trimmed();
    // The prefix is cut off by hand so that decimal stays the rule without it: "0x1F" gives 31,
    // "12" gives 12 and "010" gives 10, not the octal 8. Empty text, trailing letters and values
    // beyond 32 bits clear ok, and *word then keeps its old value.
    const uint value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                           ? t.mid(2).toUInt(&ok, 16)
                           : t.toUInt(&ok, 10);
    if (ok) {
        *word = value;
    }
    return ok;
}

// Both spellings of the two-colour machine map to one value. An unknown name leaves *machine as it
// was.
bool ParseMachine(const QString& name, Scenario::Machine* machine) {
    using M = Scenario::Machine;
    static const std::pair<const char*, M> names[] = {{"board", M::Board},
                                                      {"standard", M::Standard},
                                                      {"two-colour", M::TwoColour},
                                                      {"two-color", M::TwoColour},
                                                      {"turntable", M::Turntable}};
    for (const auto& n : names) {
        if (name == QLatin1String(n.first)) {
            *machine = n.second;
            return true;
        }
    }
    return false;
}

// Inverse of ParseMachine, except that "two-color" comes back as "two-colour". Board is the
// default branch, so a new machine type needs its own case here or it will be reported as a board.
QString MachineName(Scenario::Machine machine) {
    switch (machine) {
        case Scenario::Machine::Standard:
            return QStringLiteral("standard");
        case Scenario::Machine::TwoColour:
            return QStringLiteral("two-colour");
        case Scenario::Machine::Turntable:
            return QStringLiteral("turntable");
        default:
            return QStringLiteral("board");
    }
}

// The plan, script and faults lists are appended to, while expect_hold is replaced, so loading
// twice into the same Scenario would play the first file's script and faults again.
bool LoadScenario(const QString& path, Scenario* s, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Broken JSON yields a null document, so this one test catches both a parse error and a file
    // whose top level is something other than an object.
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, parseError.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    // Returns false so that each check can report and leave in a single return statement.
    auto fail = [&](const QString& what) {
        *error = QStringLiteral("%1: %2").arg(path, what);
        return false;
    };
    static const QStringList known = {
        QStringLiteral("comment"),          QStringLiteral("machine"),
        QStringLiteral("semiauto"),         QStringLiteral("cycles"),
        QStringLiteral("max_seconds"),      QStringLiteral("warmup_ms"),
        QStringLiteral("inactive_levels"),  QStringLiteral("expect_hold"),
        QStringLiteral("stall_ms"),         QStringLiteral("alarm_output"),
        QStringLiteral("on_stall"),         QStringLiteral("max_stalls"),
        QStringLiteral("answer_window_ms"), QStringLiteral("timing_ms"),
        QStringLiteral("inputs"),           QStringLiteral("script"),
        QStringLiteral("faults"),           QStringLiteral("seed"),
        QStringLiteral("pictures"),         QStringLiteral("clear_retry_ms"),
        QStringLiteral("edge_phase_ms")};
    // Without this check a misspelled key would silently leave its default in force and the run
    // would test something else. A new key must be added to the list above as well as read below.
    for (const QString& key : o.keys()) {
        if (!known.contains(key)) {
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        }
    }

    // Presence is tested first so that an absent key keeps the default, while a value that is not
    // a string reads as empty text and is refused.
    if (o.contains(QStringLiteral("machine")) &&
        !ParseMachine(o.value(QStringLiteral("machine")).toString(), &s->machine)) {
        return fail(QStringLiteral("machine must be board, standard, two-colour or turntable"));
    }
    // Passing the current value as fallback keeps it when the key is absent, and also when the
    // value has the wrong JSON type. The numeric keys below work the same way.
    s->semiauto = o.value(QStringLiteral("semiauto")).toBool(s->semiauto);
    if (o.contains(QStringLiteral("pictures"))) {
        const QJsonObject p = o.value(QStringLiteral("pictures")).toObject();
        s->pictures.from = p.value(QStringLiteral("from")).toString(s->pictures.from);
        s->pictures.to = p.value(QStringLiteral("to")).toString(s->pictures.to);
        s->pictures.cameras = p.value(QStringLiteral("cameras")).toInt(s->pictures.cameras);
        for (const QJsonValue& step : p.value(QStringLiteral("plan")).toArray()) {
            const QString word = step.toString();
            // Checked here because the machine compares these words literally when it picks a
            // picture; an unknown one would pass for "ok" and the planned defect would never be
            // shown.
            if (word != QLatin1String("ok") && word != QLatin1String("short-shot") &&
                word != QLatin1String("part-left")) {
                return fail(QStringLiteral("pictures.plan takes ok, short-shot or part-left"));
            }
            s->pictures.plan << word;
        }
    }
    s->cycles = o.value(QStringLiteral("cycles")).toInt(s->cycles);
    s->maxSeconds = o.value(QStringLiteral("max_seconds")).toDouble(s->maxSeconds);
    s->warmupMs = o.value(QStringLiteral("warmup_ms")).toDouble(s->warmupMs);
    if (o.contains(QStringLiteral("inactive_levels")) &&
        !ReadWord(o.value(QStringLiteral("inactive_levels")), &s->inactiveLevels)) {
        return fail(QStringLiteral("inactive_levels must be a word such as \"0x004\""));
    }
    if (o.contains(QStringLiteral("expect_hold"))) {
        // The default outputs must go first, or the file could only add to them. An empty list is
        // valid and means that no motion needs a held interlock.
        s->expectHold.clear();
        for (const QJsonValue& v : o.value(QStringLiteral("expect_hold")).toArray()) {
            // The machine shifts by n - 1 and indexes its per-output state with these numbers, so
            // the range must hold. An entry that is not a number reads as 0 and is refused too.
            if (v.toInt() < 1 || v.toInt() > 10) {
                return fail(QStringLiteral("expect_hold lists outputs 1..10"));
            }
            s->expectHold.push_back(v.toInt());
        }
    }
    s->stallMs = o.value(QStringLiteral("stall_ms")).toDouble(s->stallMs);
    s->alarmOutput = o.value(QStringLiteral("alarm_output")).toInt(s->alarmOutput);
    if (s->alarmOutput < 0 || s->alarmOutput > 10) {
        return fail(QStringLiteral("alarm_output is an output 1..10, or 0 for none"));
    }
    // Here the fallback is the literal "stop", so an absent key sets Stop whatever the struct held
    // before.
    const QString onStall = o.value(QStringLiteral("on_stall")).toString(QStringLiteral("stop"));
    if (onStall == QLatin1String("stop")) {
        s->onStall = Scenario::OnStall::Stop;
    } else if (onStall == QLatin1String("door")) {
        s->onStall = Scenario::OnStall::Door;
    } else {
        return fail(QStringLiteral("on_stall must be stop or door"));
    }
    s->maxStalls = o.value(QStringLiteral("max_stalls")).toInt(s->maxStalls);
    s->answerWindowMs = o.value(QStringLiteral("answer_window_ms")).toDouble(s->answerWindowMs);
    s->clearRetryMs = o.value(QStringLiteral("clear_retry_ms")).toDouble(s->clearRetryMs);

    const QJsonObject t = o.value(QStringLiteral("timing_ms")).toObject();
    // Each JSON name is paired with the address of its field, so a new timing needs one entry here
    // and both the lookup and the unknown-name check cover it.
    const std::pair<const char*, double*> timings[] = {
        {"closed", &s->timing.closedMs},   {"eject_after", &s->timing.ejectAfterMs},
        {"eject", &s->timing.ejectMs},     {"close_after", &s->timing.closeAfterMs},
        {"closing", &s->timing.closingMs}, {"door_open", &s->timing.doorOpenMs}};
    for (const QString& key : t.keys()) {
        bool found = false;
        for (const auto& entry : timings) {
            if (key == QLatin1String(entry.first)) {
                *entry.second = t.value(key).toDouble(*entry.second);
                found = true;
            }
        }
        if (!found) {
            return fail(QStringLiteral("unknown timing \"%1\"").arg(key));
        }
    }

    if (o.contains(QStringLiteral("inputs"))) {
        if (!ReadWord(o.value(QStringLiteral("inputs")), &s->initialInputs)) {
            return fail(QStringLiteral("inputs must be a word"));
        }
        // Tells an explicit word of 0 from an absent key, which the value alone cannot do.
        s->initialInputsGiven = true;
    }
    for (const QJsonValue& v : o.value(QStringLiteral("script")).toArray()) {
        Scenario::ScriptStep step;
        step.atMs = v.toObject().value(QStringLiteral("at_ms")).toDouble();
        if (!ReadWord(v.toObject().value(QStringLiteral("inputs")), &step.inputs)) {
            return fail(QStringLiteral("every script step needs at_ms and inputs"));
        }
        s->script.push_back(step);
    }
    for (const QJsonValue& v : o.value(QStringLiteral("faults")).toArray()) {
        const QJsonObject f = v.toObject();
        Scenario::Fault fault;
        if (!ParseFaultKind(f.value(QStringLiteral("kind")).toString(), &fault.kind)) {
            return fail(QStringLiteral(
                "fault kind must be corrupt, corrupt2, stray, split, drop or silence"));
        }
        fault.atMs = f.value(QStringLiteral("at_ms")).toDouble();
        // These fallbacks apply to each fault in the file and need not equal the struct's initial
        // values: a silence without duration_ms lasts 1000 ms, not 0.
        fault.count = f.value(QStringLiteral("count")).toInt(1);
        fault.durationMs = f.value(QStringLiteral("duration_ms")).toDouble(1000);
        fault.gapMs = f.value(QStringLiteral("gap_ms")).toDouble(3);
        fault.every = f.value(QStringLiteral("every")).toInt(1);
        fault.byte = f.value(QStringLiteral("byte")).toInt(-1);
        fault.bit = f.value(QStringLiteral("bit")).toInt(-1);
        // Runs for every kind of fault, not just corrupt2; the fallbacks 1, -1 and -1 pass it. A
        // bit of 8 is refused, while -1 stays allowed as the mark for a random position.
        if (fault.every < 1 || fault.byte < -1 || fault.byte > 3 || fault.bit < -1 ||
            fault.bit > 7) {
            return fail(QStringLiteral("corrupt2 needs every >= 1, byte 0..3 and bit 0..7"));
        }
        s->faults.push_back(fault);
    }
    s->seed = unsigned(o.value(QStringLiteral("seed")).toInt(int(s->seed)));
    s->edgePhaseMs = o.value(QStringLiteral("edge_phase_ms")).toDouble(s->edgePhaseMs);
    // Tested once all three are final, so it holds for values from the file and for defaults
    // alike. Zero cycles is refused rather than taken as endless.
    if (s->cycles < 1 || s->maxSeconds <= 0 || s->stallMs <= 0) {
        return fail(QStringLiteral("cycles, max_seconds and stall_ms must be positive"));
    }
    if (s->edgePhaseMs < 0) {
        return fail(QStringLiteral("edge_phase_ms must not be negative"));
    }
    return true;
}
