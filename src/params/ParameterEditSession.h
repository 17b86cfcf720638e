#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "params/ParameterFields.h"
#include "params/SystemParams.h"

// The one edit copy both parameter editors work on, and the one save procedure they share. The
// current record changes only here, as a whole, after the database took the new values.
class ParameterEditSession {
  public:
    enum class Outcome {
        NoAlgorithm,  // every detection algorithm off: message 232, nothing saved
        Unchanged,    // nothing to save, nothing recorded
        Declined,     // "save?" answered no: the edit copy is the current record again
        Saved,
        SaveFailed  // the database refused: nothing changed, the edit copy is kept
    };
    struct Result {
        Outcome outcome = Outcome::Unchanged;
        QString record;           // the change record written
        QList<int> restartNotes;  // messages to show after saving
    };
    using Ask = std::function<bool(int message)>;
    using Save = std::function<bool(const SystemParams&)>;
    using Record = std::function<void(const QString&)>;

    ParameterEditSession(SystemParams& current, SystemParams& edit, Save save, Record record);

    // Opening an editor: the edit copy becomes a copy of the current record.
    void begin();
    SystemParams& edit() { return m_edit; }
    const SystemParams& current() const { return m_current; }

    void setValue(const ParameterField& field, int value, int camera = 0) {
        SetFieldValue(field, m_edit, value, camera);
    }
    int value(const ParameterField& field, int camera = 0) const {
        return FieldValue(field, m_edit, camera);
    }

    // The password change: 0 on success, else the message to show (278 empty, 280 different,
    // kMsgPasswordTooLong longer than kMaxPasswordLength: a cut password would not log in).
    static constexpr int kMaxPasswordLength = 32;
    static constexpr int kMsgPasswordTooLong = 1142;
    int changePassword(const QString& entry, const QString& confirmation);

    // The common save procedure. `ask` answers message 234 ("save?").
    Result accept(int cameraCount, const Ask& ask);

  private:
    SystemParams& m_current;
    SystemParams& m_edit;
    Save m_save;
    Record m_record;
};
