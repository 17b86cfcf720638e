/*
 * Drives a parameter edit session through its whole cycle: begin, change values, accept, then look
 * at what was stored. The fixture gives the session a current record, an edit record and callbacks
 * that log saves and record texts; the accept helper adds a third that logs questions. Tests read
 * those logs together with the outcome, so they see what happened as well as what was reported.
 * The last test leaves the session out and checks the field table against the stored keys.
 */
#include <gtest/gtest.h>

#include "app/TextCatalogue.h"
#include "params/ParameterEditSession.h"

namespace {

// Compares text through QLatin1String, since comparing the raw pointers would not compare the
// characters. A key and position that match no field throw with the key as message, so a mistyped
// lookup stops the test.
const ParameterField& Field(const char* key, int position) {
    for (const ParameterField& field : ParameterFields()) {
        if (QLatin1String(field.key) == QLatin1String(key) && field.position == position) {
            return field;
        }
    }
    throw std::runtime_error(key);
}

// Camera fields are looked up by label instead of key and position; the first match wins.
const ParameterField& CameraField(int label) {
    for (const ParameterField& field : ParameterFields()) {
        if (field.cameraArray && field.label == label) {
            return field;
        }
    }
    throw std::runtime_error("camera field");
}

class EditCopy : public ::testing::Test {
  protected:
    // One detection is switched on because accept() refuses a record with none. Both records start
    // equal, so a later difference comes from the test itself.
    void SetUp() override {
        current.defect_detection_enabled = 1;
        current.debounce_tenths = 2;
        current.exposure[2] = 10;
        edit = current;
    }
    ParameterEditSession::Result accept(bool answer = true) {
        // Logs the message number before answering, so a test can tell "asked and declined" from
        // "never asked".
        return session.accept(4, [this, answer](int message) {
            asked << message;
            return answer;
        });
    }

    SystemParams current;
    SystemParams edit;
    QList<SystemParams> saved;
    QStringList records;
    QList<int> asked;
    bool saveWorks = true;
    // Must stay below the other members: they are initialised in declaration order, and the
    // session is built from the two records above.
    ParameterEditSession session{current, edit,
                                 [this](const SystemParams& p) {
                                     saved << p;
                                     // Read at call time, so a test can make saving fail after the
                                     // session exists. The record is logged first, so a refused
                                     // save still counts in saved.
                                     return saveWorks;
                                 },
                                 [this](const QString& text) { records << text; }};
};

TEST_F(EditCopy, AcceptingWithoutAChangeTouchesNothing) {
    session.begin();
    EXPECT_EQ(accept().outcome, ParameterEditSession::Outcome::Unchanged);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(records.isEmpty());
    // An unchanged record does not even raise the confirmation question.
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(EditCopy, NoAlgorithmBlocksTheSave) {
    session.begin();
    session.edit().defect_detection_enabled = 0;
    EXPECT_EQ(accept().outcome, ParameterEditSession::Outcome::NoAlgorithm);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(current.defect_detection_enabled, 1);
}

TEST_F(EditCopy, ChangesAreSavedThenRecordedOnce) {
    session.begin();
    session.setValue(Field("system6", 9), 5);  // "Shake erase time"
    // The last argument is a zero-based camera index: 2 writes exposure[2], which the record text
    // shows as camera 3.
    session.setValue(CameraField(164), 20, 2);
    session.setValue(CameraField(164), 30, 2);  // two edits, one fragment
    const auto result = accept();
    ASSERT_EQ(result.outcome, ParameterEditSession::Outcome::Saved);
    EXPECT_EQ(asked, QList<int>({234}));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].debounce_tenths, 5);
    EXPECT_EQ(saved[0].exposure[2], 30);
    EXPECT_EQ(current.debounce_tenths, 5);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].startsWith(UiText(235)));
    // Tenths of a second recorded in seconds, as the page shows them.
    EXPECT_TRUE(records[0].contains(UiText(245).arg(UiText(524), "0.2", "0.5")));
    // The fragment runs from the value before editing, 10, to the final 30.
    EXPECT_EQ(records[0].count(UiText(237).arg(3).arg(10).arg(30)), 1);
    EXPECT_FALSE(records[0].contains(UiText(237).arg(3).arg(20)));
    EXPECT_TRUE(result.restartNotes.isEmpty());
}

TEST_F(EditCopy, DeclinedOrRefusedSavesLeaveTheCurrentRecord) {
    session.begin();
    session.setValue(Field("system6", 9), 7);
    EXPECT_EQ(accept(false).outcome, ParameterEditSession::Outcome::Declined);
    // Declining puts the stored 2 back into the edit record, which is why the 7 has to be entered
    // again below.
    EXPECT_EQ(session.edit().debounce_tenths, 2);

    session.setValue(Field("system6", 9), 7);
    saveWorks = false;
    EXPECT_EQ(accept().outcome, ParameterEditSession::Outcome::SaveFailed);
    EXPECT_EQ(current.debounce_tenths, 2);
    EXPECT_EQ(session.edit().debounce_tenths, 7);  // kept for another try
    // The record text is written only once saving has worked, so neither attempt leaves one.
    EXPECT_TRUE(records.isEmpty());
}

// "Ejector pulse when NG in prod" sets the levels of outputs 6 to 8 on accept; what is saved is
// that derived record, so they hold at the next start too.
TEST_F(EditCopy, TheSavedRecordHoldsTheDerivedOutputLevels) {
    for (const int pulse : {1, 0}) {
        SCOPED_TRACE(pulse);
        // Starts from the opposite setting so that each pass is a real change; otherwise accept()
        // would return Unchanged. With pulse 1 the setting goes from 0 to 1 and the levels must go
        // from 1 to 0.
        current.ejector_pulse_on_product_ng = 1 - pulse;
        for (int output = 5; output <= 7; ++output) {
            current.output_inactive_level[output] = pulse;
        }
        // The log grows across passes, so it is emptied to keep the size check at one.
        saved.clear();
        session.begin();
        session.setValue(Field("system2", 7), pulse);
        ASSERT_EQ(accept().outcome, ParameterEditSession::Outcome::Saved);
        ASSERT_EQ(saved.size(), 1);
        for (int output = 5; output <= 7; ++output) {
            EXPECT_EQ(saved[0].output_inactive_level[output], 1 - pulse) << "output " << output + 1;
            EXPECT_EQ(current.output_inactive_level[output], 1 - pulse) << "output " << output + 1;
        }
    }
}

TEST_F(EditCopy, MachineTypeWaitsForARestart) {
    session.begin();
    session.setValue(Field("numFailDetect", 1), kMachineTurntable);
    const auto result = accept();
    ASSERT_EQ(result.outcome, ParameterEditSession::Outcome::Saved);
    EXPECT_EQ(result.restartNotes, QList<int>({kRestartMachine}));
    // This change adds no fragment: the record is exactly the opening text.
    EXPECT_EQ(records, QStringList({UiText(235)}));
    EXPECT_EQ(current.machine_type, kMachineTurntable);
    // The new type is stored, but the type in use keeps its initial value until the restart that
    // the note asks for.
    EXPECT_EQ(current.running_machine_type, kMachineStandard);
}

TEST_F(EditCopy, EntriesAreClampedToTheFieldRange) {
    session.begin();
    struct Case {
        const ParameterField* field;
        int entry;
        int stored;
    };
    // Entries outside a range land on its nearest end: 500 becomes 100, 0 becomes 1 and 5 becomes
    // 30. The field at system1 position 4 tops out at 0 and accepts -1, so 1 is stored as 0 while
    // -1 stays.
    const Case cases[] = {{&CameraField(164), 500, 100},  {&CameraField(164), 0, 1},
                          {&Field("system2", 16), 5, 30}, {&Field("system1", 2), 7, 1},
                          {&Field("system1", 4), 1, 0},   {&Field("system1", 4), 0, 0},
                          {&Field("system1", 4), -1, -1}, {&Field("system3", 1), 9, 3}};
    for (const Case& c : cases) {
        session.setValue(*c.field, c.entry, 1);
        EXPECT_EQ(session.value(*c.field, 1), c.stored) << c.field->label << " " << c.entry;
    }
}

TEST_F(EditCopy, PasswordChange) {
    session.begin();
    // The result is a message number, with 0 for success: 278 for an empty entry, 280 when the two
    // entries differ.
    EXPECT_EQ(session.changePassword("", "x"), 278);
    EXPECT_EQ(session.changePassword("abc", "abd"), 280);
    // Cut to 32 characters, the entry the user knows would never log in again.
    const QString before = session.edit().password;
    // One character over the limit and entered identically twice, so length is the only ground for
    // refusal. The 32-character entry below tests the other side of that limit.
    const QString longPassword(33, QLatin1Char('p'));
    EXPECT_EQ(session.changePassword(longPassword, longPassword), 1142);
    EXPECT_EQ(session.edit().password, before);
    const QString longest(32, QLatin1Char('q'));
    EXPECT_EQ(session.changePassword(longest, longest), 0);
    EXPECT_EQ(session.edit().password, longest);
    accept();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].endsWith(UiText(249)));
}

// Every field names a stored position that exists and is not a spare one.
TEST(ParameterFieldTable, EveryFieldIsAStoredPosition) {
    for (const ParameterField& field : ParameterFields()) {
        if (field.cameraArray) {
            continue;
        }
        const SystemParamKey* key = FindSystemParamKey(QLatin1String(field.key));
        // These checks stop the test because the lines below dereference the key and index its
        // array.
        ASSERT_NE(key, nullptr) << field.key;
        ASSERT_GE(field.position, 1) << field.key;
        ASSERT_LE(field.position, key->fieldCount) << field.key;
        // Positions count from 1, so position 1 is element 0 and fieldCount is the last valid one.
        // A null element marks a spare position.
        EXPECT_NE(key->fields[field.position - 1], nullptr) << field.key << field.position;
        EXPECT_LE(field.minimum, field.maximum) << field.key << field.position;
    }
    EXPECT_FALSE(FieldsOfPage(ParamPage::Advanced).empty());
}

}  // namespace
