/*
 * Lets an editor change a copy of the parameter record and takes the result over only as a whole.
 * Editing starts by overwriting the copy with the current record; acceptance checks and completes
 * the copy, asks, derives and saves, and only then describes the change and replaces both records.
 */
#include "params/ParameterEditSession.h"

ParameterEditSession::ParameterEditSession(SystemParams& current, SystemParams& edit, Save save,
                                           Record record)
    : m_current(current), m_edit(edit), m_save(std::move(save)), m_record(std::move(record)) {}

void ParameterEditSession::begin() {
    m_edit = m_current;
}

int ParameterEditSession::changePassword(const QString& entry, const QString& confirmation) {
    if (entry.isEmpty() || confirmation.isEmpty()) {
        return 278;
    }
    if (entry != confirmation) {
        return 280;
    }
    if (entry.size() > kMaxPasswordLength) {
        return kMsgPasswordTooLong;
    }
    // The new password reaches only the edit copy here, so it counts once accept has saved it.
    m_edit.password = entry;
    return 0;
}

ParameterEditSession::Result ParameterEditSession::accept(int cameraCount, const Ask& ask) {
    Result result;
    SystemParams& e = m_edit;
    if (!e.defect_detection_enabled && !e.spot_detection_enabled && !e.white_area_enabled &&
        !e.white_count_enabled && !e.black_area_enabled && !e.similarity_enabled &&
        !e.temperature_alarm_enabled) {
        result.outcome = Outcome::NoAlgorithm;
        return result;
    }
    // These functions keep their own parameters per region, so the panel must show them all.
    if (e.spot_detection_enabled || e.white_area_enabled || e.black_area_enabled ||
        e.white_count_enabled || e.temperature_alarm_enabled) {
        e.show_all_algorithm_parameters = 1;
    }
    if (SameStoredRecord(e, m_current)) {
        result.outcome = Outcome::Unchanged;
        return result;
    }
    if (ask && !ask(234)) {
        m_edit = m_current;
        result.outcome = Outcome::Declined;
        return result;
    }
    // Derived values go into a separate copy, so a refused save leaves both the edit copy and the
    // current record without them.
    SystemParams next = e;
    DeriveOnAccept(next);
    if (m_save && !m_save(next)) {
        result.outcome = Outcome::SaveFailed;
        return result;
    }
    // Both results compare old with new, so they must be built before m_current is overwritten.
    result.record = ParameterChangeText(m_current, next, cameraCount);
    result.restartNotes = RestartNotes(m_current, next);
    if (m_record) {
        m_record(result.record);
    }
    m_current = next;
    m_edit = next;
    result.outcome = Outcome::Saved;
    return result;
}
