/*
 * Drives the parameter page, the parameter dialog and their sub-panels with simulated touches and
 * keys, and checks what reaches each store. An edit goes from the widget into g_editParams;
 * confirming saves it to PARAM.db, brings it into g_params and adds an operation record, while
 * cancelling drops it. The fixture works on a copy of the factory database and supplies the pages'
 * services, so a test sets the login and the answers before it taps and reads the collected
 * questions and messages afterwards. Restart commands are looked up in a recorded list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/ParameterEditSession.h"
#include "params/ParameterGroups.h"
#include "support/MonitorUiTest.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "ui/kit/CharacterKeyboard.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/Keypads.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/NumberPad.h"
#include "ui/kit/ParamField.h"
#include "ui/kit/TouchLineEdit.h"
#include "ui/kit/WarningBox.h"
#include "ui/pages/AdvancedParamTab.h"
#include "ui/pages/CameraParamPanel.h"
#include "ui/pages/MultiDetectionIoPage.h"
#include "ui/pages/ParamPanels.h"
#include "ui/pages/ParameterDialog.h"
#include "ui/pages/ParameterForm.h"
#include "ui/pages/ParameterGroupPanel.h"
#include "ui/pages/ParameterPage.h"
#include "ui/pages/RecordsBrowser.h"
#include "ui/pages/UpdateActions.h"
#include "ui/pages/VersionDialog.h"

namespace {

// Stored value of one position of a key in PARAM.db, read on a connection of its own.
QString StoredValue(const QString& key, int position) {
    // Stays empty when the database does not open, the key is missing or the position is out of
    // range, so a failed read shows up as a mismatch in the caller's comparison.
    QString value;
    {
        // The inner block ends the life of the connection handle and the query before
        // removeDatabase below, because Qt must not remove a connection that is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "peek");
        db.setDatabaseName(WorkDirLayout::current().paramDb());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select value from sysparam where name=?"));
            query.addBindValue(key);
            if (query.exec() && query.next()) {
                // A key's row holds its values separated by single spaces, and positions count
                // from 1: with "10 20 30", position 2 reads index 1 and gives "20".
                value = query.value(0).toString().split(QLatin1Char(' ')).value(position - 1);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return value;
}

// A working directory with the factory PARAM.db, the records open, and the pages' questions
// answered by the test.
class ParameterPages : public MonitorUiTest {
  protected:
    // The order matters: the file must be in place and writable before it is opened, and the
    // record must be loaded and saved before the edit copy is taken from it.
    void SetUp() override {
        QDir().mkpath(QStringLiteral("paraGroup/default"));
        ASSERT_TRUE(QFile::copy(FactoryPath(QStringLiteral("paraGroup/default/PARAM.db")),
                                QStringLiteral("PARAM.db")));
        // QFile::copy carries the source's permissions over, so a read-only factory file would
        // give a database that no test could save to.
        QFile::setPermissions(QStringLiteral("PARAM.db"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser);
        ASSERT_TRUE(OpenParamDatabase());
        LoadSystemParams(*g_params);
        // Set before the save and before the edit copy is made, so that the database, g_params and
        // g_editParams all start out equal.
        g_params->defect_detection_enabled = 1;
        ASSERT_TRUE(SaveSystemParams(*g_params));
        *g_editParams = *g_params;
        ASSERT_TRUE(OperationRecords::Instance().Open());
        // Drops commands recorded by earlier tests, so that a "reboot" found later comes from the
        // test at hand.
        SystemCommands::ClearRecorded();

        services.session = &session;
        // Reads the member at each call, so a login granted in the middle of a test counts from
        // then on.
        services.userLevel = [this] { return level; };
        // Stands in for the login: a granted request raises the level to exactly the one asked
        // for, a refused one leaves it as it was. A test can therefore read from level which level
        // a page demanded.
        services.requireLevel = [this](int wanted) {
            if (grantLogin) {
                level = wanted;
            }
            return grantLogin;
        };
        // The text is kept even when the answer is no, so a test can tell a declined question from
        // one that was never asked.
        services.ask = [this](const QString& text) {
            questions << text;
            return answer;
        };
        services.inform = [this](const QString& text) { messages << text; };
        services.cameraCount = 2;
        services.detectionCount = 2;
    }
    // Runs before the fixture's members are destroyed, so the records and the database are closed
    // while the working directory object still exists.
    void TearDown() override {
        Keypads::instance().hideAll();
        OperationRecords::Instance().Close();
        CloseParamDatabase();
    }

    // Declared first and so destroyed last, after the session and the services.
    TempCurrentDir dir;
    // Works directly on the two global records, which is why the tests can check g_editParams for
    // pending edits and g_params for saved ones.
    ParameterEditSession session{*g_params, *g_editParams, SaveSystemParams, RecordOperation};
    PageServices services;
    int level = 0;
    bool grantLogin = true;
    bool answer = true;
    QStringList questions;
    QStringList messages;
};

// Looks through all descendants of root, so the field may sit at any depth. A missing widget is
// reported with its name and null is returned; the check is an EXPECT because ASSERT macros do not
// compile in a function that returns a value.
template <typename T>
T* Named(QWidget* root, const QString& name) {
    T* widget = root->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

}  // namespace

// The operator's change on the full-screen page reaches PARAM.db and the change record.
TEST_F(ParameterPages, ConfirmSavesShakeEraseTimeAndExposure) {
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const int oldShake = g_params->debounce_tenths;
    const int oldExposure = g_params->exposure[0];
    // Picks a value that surely differs from the stored one, since saving an unchanged value would
    // leave no change to record: an old 25 becomes 35, anything else becomes 25. The exposure
    // below is chosen the same way.
    const int newShake = oldShake == 25 ? 35 : 25;
    const int newExposure = oldExposure == 42 ? 43 : 42;

    Tap(page.pageButton(ParameterPage::kInputOutput));
    ASSERT_EQ(page.currentPage(), ParameterPage::kInputOutput);
    TypeNumber(Named<QWidget>(&page, QStringLiteral("system6/9")), QString::number(newShake));
    Tap(page.pageButton(ParameterPage::kCamera));
    TypeNumber(Named<QWidget>(page.cameraPanel(), QStringLiteral("camera/164")),
               QString::number(newExposure));
    EXPECT_EQ(g_params->debounce_tenths, oldShake);  // only the edit copy so far
    Tap(page.confirmButton());

    EXPECT_EQ(page.lastOutcome(), ParameterEditSession::Outcome::Saved);
    EXPECT_FALSE(page.isVisible());
    // Comparing the whole list also shows that confirming asks exactly one question, although two
    // pages were edited.
    EXPECT_EQ(questions, QStringList{UiText(234)});
    EXPECT_EQ(StoredValue(QStringLiteral("system6"), 9), QString::number(newShake));
    // Stored positions count from 1 and the array from 0, so position 1 of the key is exposure[0].
    EXPECT_EQ(StoredValue(QStringLiteral("exposeTime"), 1), QString::number(newExposure));
    const QStringList records = OperationRecordTexts();
    ASSERT_FALSE(records.isEmpty());
    // The record of the save is expected at the end of the list, and both changes must appear in
    // this one text.
    const QString change = records.last();
    EXPECT_TRUE(change.startsWith(UiText(235)));
    // The shake time is kept in tenths and recorded in seconds, as the page shows it.
    EXPECT_TRUE(
        change.contains(UiText(245).arg(UiText(524), QString::number(oldShake / 10.0, 'f', 1),
                                        QString::number(newShake / 10.0, 'f', 1))))
        << change.toStdString();
    EXPECT_TRUE(change.contains(UiText(237).arg(1).arg(oldExposure).arg(newExposure)))
        << change.toStdString();
}

// The trigger delays take up to 1000.0 s on the system page: a value within keeps its tenths, one
// beyond is stored as the limit.
TEST_F(ParameterPages, TriggerDelaysKeepTheirWholeRange) {
    struct Case {
        const char* field;
        const char* typed;  // tenths of a second, as the keypad takes them
        const char* stored;
    };
    // The third case uses the same field as the first. It types 15000 tenths, which is 1500.0 s,
    // and must find the limit of 10000 tenths stored; the 1500 left by the first case could not
    // pass for it.
    const Case cases[] = {{"trigInDelay/1", "1500", "1500"},
                          {"trigInDelay/2", "9999", "9999"},
                          {"trigInDelay/1", "15000", "10000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Each case opens a page of its own, because a successful confirm closes the page, while
        // the database carries on from case to case.
        ParameterPage page(services);
        page.setGeometry(0, 0, 1920, 1080);
        page.showPage();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        ASSERT_EQ(page.currentPage(), ParameterPage::kSystem);
        TypeNumber(Named<QWidget>(&page, QLatin1String(c.field)), QLatin1String(c.typed));
        Tap(page.confirmButton());
        ASSERT_EQ(page.lastOutcome(), ParameterEditSession::Outcome::Saved);
        // Splits the field name into key and position: "trigInDelay/2" gives "trigInDelay" and 2,
        // the two arguments StoredValue needs.
        const QString key = QString::fromLatin1(c.field).section(QLatin1Char('/'), 0, 0);
        const int position = QString::fromLatin1(c.field).section(QLatin1Char('/'), 1).toInt();
        EXPECT_EQ(StoredValue(key, position), QLatin1String(c.stored));
    }
}

// Cancel on the dialog leaves the database, the record and the records untouched.
TEST_F(ParameterPages, DialogCancelChangesNothing) {
    const QString stored = StoredValue(QStringLiteral("system6"), 9);
    const int recordCount = OperationRecordTexts().size();
    ParameterDialog dialog(services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.tabs()->setCurrentWidget(dialog.ioTab());
    TypeNumber(Named<QWidget>(dialog.ioTab(), QStringLiteral("system6/9")), QStringLiteral("77"));
    // Shows that the typed value did arrive in the edit copy. Without this, the checks after the
    // cancel would also hold if the typing had gone nowhere.
    EXPECT_EQ(g_editParams->debounce_tenths, 77);
    Tap(Named<QPushButton>(&dialog, QStringLiteral("DialogCancel")));

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(StoredValue(QStringLiteral("system6"), 9), stored);
    EXPECT_EQ(g_params->debounce_tenths, stored.toInt());
    // Cancel has to put the edit copy back as well, or the 77 would turn up as a pending edit when
    // the parameters are next opened.
    EXPECT_EQ(g_editParams->debounce_tenths, stored.toInt());
    EXPECT_EQ(OperationRecordTexts().size(), recordCount);
    EXPECT_TRUE(questions.isEmpty());
}

// A PARAM.db that cannot be written: the message, nothing changed, the edits kept on the page.
TEST_F(ParameterPages, UnwritableDatabaseKeepsTheEdits) {
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const int old = g_params->debounce_tenths;
    Tap(page.pageButton(ParameterPage::kInputOutput));
    TypeNumber(Named<QWidget>(&page, QStringLiteral("system6/9")), QStringLiteral("66"));
    // With the connection closed the save at the confirm fails. This comes after the typing, so
    // the 66 is already in the edit copy when that happens.
    CloseParamDatabase();
    Tap(page.confirmButton());

    EXPECT_EQ(page.lastOutcome(), ParameterEditSession::Outcome::SaveFailed);
    EXPECT_EQ(messages, QStringList{UiText(920)});
    EXPECT_TRUE(page.isVisible());
    // After a failed save the running record must still match what the database holds, while the
    // edit copy and the visible field keep 66 so that the operator can try again.
    EXPECT_EQ(g_params->debounce_tenths, old);
    EXPECT_EQ(g_editParams->debounce_tenths, 66);
    auto* field = Named<ParamField>(&page, QStringLiteral("system6/9"));
    EXPECT_EQ(field->value(), 66);
}

// A new language is saved and takes effect through the (dry-run) restart.
TEST_F(ParameterPages, LanguageChangeSavesAndRestarts) {
    // Fixes the starting language, so that one press of the down key selects index 1.
    g_languageIndex = 0;
    ParameterDialog dialog(services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ComboBox* language = dialog.systemTab()->languageCombo();
    language->setFocus();
    QTest::keyClick(language, Qt::Key_Down);

    EXPECT_EQ(g_languageIndex, 1);
    ASSERT_FALSE(questions.isEmpty());
    // The question is put in the old language. The test names language 0 outright because
    // g_languageIndex is already 1 at this point.
    EXPECT_EQ(questions.first(), CatalogueText(318, 0));
    // The database must hold the new index by the time of the restart, as the choice would
    // otherwise be lost with the process.
    EXPECT_EQ(StoredValue(QStringLiteral("system2"), 13), QStringLiteral("1"));
    // Recorded in the new language, the one the records are read in after the restart.
    EXPECT_TRUE(OperationRecordTexts().contains(QStringLiteral("Switch language then restart")));
    EXPECT_FALSE(OperationRecordTexts().contains(CatalogueText(319, 0)));
    EXPECT_TRUE(SystemCommands::Recorded().contains(QStringLiteral("reboot")));
}

// Declining the question leaves the language and restarts nothing.
TEST_F(ParameterPages, LanguageChangeDeclined) {
    g_languageIndex = 0;
    answer = false;
    ParameterDialog dialog(services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(dialog.systemTab()->languageCombo(), Qt::Key_Down);
    EXPECT_EQ(g_languageIndex, 0);
    // The combo box must return to the old entry too, or it would show a language that is not in
    // use.
    EXPECT_EQ(dialog.systemTab()->languageCombo()->currentIndex(), 0);
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());
}

namespace {

// Creates missing parent folders and replaces existing content. A failed open is reported, but the
// ASSERT leaves only this helper and the calling test goes on. The file is closed when the helper
// returns, so the data can be read at once.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Gives an empty array when the file cannot be opened, so a missing file fails any comparison with
// real content.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Back up "a" on the advanced page (name typed on the character keyboard), change the working
// files, restore "a": the working files are the backup again and the machine restarts.
TEST_F(ParameterPages, GroupBackupAndRestoreThroughThePage) {
    // Each folder gets its own content, so a restore that mixed up two folders would be noticed.
    WriteFile(QStringLiteral("cammer11/template.bmp"), "template one");
    WriteFile(QStringLiteral("cammer12/ignore.bmp"), "ignore one");
    WriteFile(QStringLiteral("cammer21/template.bmp"), "camera two");
    WriteFile(QStringLiteral("cammer22/x.bmp"), "x");
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Tap(page.pageButton(ParameterPage::kAdvanced));
    ASSERT_EQ(page.currentPage(), ParameterPage::kAdvanced);
    ParameterGroupPanel* groups = page.advancedPanel()->groups();

    Tap(groups->nameField());
    // The tap on the name field is what brings the keyboard up, so it is fetched and checked only
    // afterwards.
    CharacterKeyboard* keyboard = Keypads::instance().characterKeyboard();
    ASSERT_TRUE(keyboard && keyboard->isVisible());
    Tap(VisibleKey(keyboard, QStringLiteral("a")));
    EXPECT_EQ(groups->nameField()->text(), QStringLiteral("a"));
    Tap(Named<QPushButton>(&page, QStringLiteral("GroupBackup")));
    // QStringList::value gives an empty string when no question was asked, so the check fails
    // instead of reading past the end.
    EXPECT_EQ(questions.value(0), UiText(283));
    EXPECT_TRUE(QFile::exists(QStringLiteral("paraGroup/a/PARAM.db")));
    EXPECT_EQ(groups->groupList()->currentText(), QStringLiteral("a"));
    EXPECT_EQ(g_currentGroupIndex, groups->groupList()->currentIndex());

    // The working files now differ from the backup in three ways: one file changed, one added and
    // one removed. The restore has to undo each, which takes more than copying the backup over the
    // folders, because extra.bmp must go.
    WriteFile(QStringLiteral("cammer11/template.bmp"), "changed template");
    WriteFile(QStringLiteral("cammer12/extra.bmp"), "new file");
    QFile::remove(QStringLiteral("cammer21/template.bmp"));
    // Read before the restore, so that PARAM.db is compared with the backup as it was when the
    // restore began.
    const QByteArray paramBackup = ReadFile(QStringLiteral("paraGroup/a/PARAM.db"));
    page.showPage();
    Tap(page.pageButton(ParameterPage::kAdvanced));
    groups->groupList()->setCurrentIndex(groups->groupList()->findText(QStringLiteral("a")));
    // Drops the backup's question, so that the first entry below is the one asked by the restore.
    questions.clear();
    Tap(Named<QPushButton>(&page, QStringLiteral("GroupRestore")));
    EXPECT_EQ(questions.value(0), UiText(285));
    EXPECT_EQ(ReadFile(QStringLiteral("cammer11/template.bmp")), QByteArray("template one"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("cammer12/extra.bmp")));
    EXPECT_EQ(ReadFile(QStringLiteral("cammer12/ignore.bmp")), QByteArray("ignore one"));
    EXPECT_EQ(ReadFile(QStringLiteral("cammer21/template.bmp")), QByteArray("camera two"));
    EXPECT_EQ(ReadFile(QStringLiteral("PARAM.db")), paramBackup);
    EXPECT_TRUE(OperationRecordTexts().contains(UiText(1063).arg(QStringLiteral("a"))));
    EXPECT_TRUE(SystemCommands::Recorded().contains(QStringLiteral("reboot")));
}

// A new password longer than 32 characters is refused with its message: cut to 32 it would be
// announced as changed and then never let the whole entry log in.
TEST_F(ParameterPages, OverlongPasswordIsRefused) {
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    Tap(page.pageButton(ParameterPage::kAdvanced));
    ASSERT_EQ(page.currentPage(), ParameterPage::kAdvanced);
    const QString before = session.edit().password;
    // Tries both sides of the limit, 33 refused and 32 accepted. The refused length comes first
    // because the accepted one replaces the password that before is compared with.
    for (const int length : {33, 32}) {
        messages.clear();
        const QString entry(length, QLatin1Char('k'));
        Named<TouchLineEdit>(&page, QStringLiteral("NewPassword"))->setText(entry);
        Named<TouchLineEdit>(&page, QStringLiteral("ConfirmPassword"))->setText(entry);
        Tap(Named<QPushButton>(&page, QStringLiteral("ChangePassword")));
        if (length > 32) {
            EXPECT_EQ(messages, QStringList{UiText(1142)});
            EXPECT_EQ(session.edit().password, before);
        } else {
            EXPECT_EQ(messages, QStringList{UiText(279)});
            // The accepted entry must be in the edit copy at its full 32 characters; the page is
            // not confirmed here.
            EXPECT_EQ(session.edit().password, entry);
        }
    }
}

// Names the store refuses show its message; nothing is created.
TEST_F(ParameterPages, RefusedGroupNamesShowTheMessage) {
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    Tap(page.pageButton(ParameterPage::kAdvanced));
    ParameterGroupPanel* groups = page.advancedPanel()->groups();
    // Two names contain a path separator and the third is empty.
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral("a/b"), QString()}) {
        messages.clear();
        groups->nameField()->setText(name);
        Tap(Named<QPushButton>(&page, QStringLiteral("GroupBackup")));
        // nameProblem returns the number of the message text, with 0 for a usable name. The check
        // after this one rules out 0, so the expected text is a real refusal.
        EXPECT_EQ(messages, QStringList{UiText(ParameterGroups::nameProblem(name))})
            << name.toStdString();
        EXPECT_NE(ParameterGroups::nameProblem(name), 0);
    }
    // These are the places the bad names would reach below paraGroup: "../x" leads back out to x
    // in the working directory, and "a/b" would need a folder a.
    EXPECT_FALSE(QDir(QStringLiteral("x")).exists());
    EXPECT_FALSE(QDir(QStringLiteral("paraGroup/a")).exists());
    // The name is judged before the operator is asked anything.
    EXPECT_TRUE(questions.isEmpty());
}

// The IO page needs level 2; the multi-detection page keeps its rules under touches and stores
// only with an owner for the last column.
TEST_F(ParameterPages, MultiDetectionIoPageThroughClicks) {
    // With the login refused, the tap on the IO button must leave the system page showing.
    grantLogin = false;
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Tap(page.pageButton(ParameterPage::kInputOutput));
    EXPECT_EQ(page.currentPage(), ParameterPage::kSystem);
    grantLogin = true;
    Tap(page.pageButton(ParameterPage::kInputOutput));
    ASSERT_EQ(page.currentPage(), ParameterPage::kInputOutput);
    // The fixture's login sets level to whatever was requested, so 2 here is the level the page
    // asked for.
    EXPECT_EQ(level, 2);

    Tap(Named<QPushButton>(&page, QStringLiteral("OpenMultiDetectionIo")));
    MultiDetectionIoPage* io = page.multiDetectionPage();
    ASSERT_TRUE(io->isVisible());
    io->countCombo()->setCurrentIndex(2);  // four detections
    ASSERT_EQ(io->model().detections(), 4);
    // Clears the assignments first, so the enabled states below follow from the single box ticked
    // next.
    Tap(io->findChild<QPushButton*>(QStringLiteral("MultiIoReset")));
    Tap(io->columnBox(1, 1));
    EXPECT_TRUE(io->columnBox(1, 1)->isChecked());
    // Columns must go to the detections in ascending order. With column 1 given to detection 1,
    // detection 0 may take only column 0, and detection 2 only columns 2 and 3.
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(io->columnBox(0, column)->isEnabled(), column < 1) << column;
        EXPECT_EQ(io->columnBox(2, column)->isEnabled(), column > 1) << column;
    }
    Tap(io->columnBox(0, 3));  // disabled: refused
    EXPECT_FALSE(io->columnBox(0, 3)->isChecked());

    // Column 3, the last of the four, has no owner yet, so the page must refuse, show its message
    // and stay open.
    Tap(io->findChild<QPushButton*>(QStringLiteral("MultiIoConfirm")));
    EXPECT_EQ(messages, QStringList{UiText(512)});
    EXPECT_TRUE(io->isVisible());

    Tap(io->columnBox(3, 3));
    Tap(io->findChild<QPushButton*>(QStringLiteral("MultiIoConfirm")));
    EXPECT_FALSE(io->isVisible());
    EXPECT_EQ(g_editParams->multi_detection_count, 4);
    // The index is the column and the value the detection that owns it; -1 marks a column without
    // an owner, which is allowed for column 0 but was refused for the last one. Only the edit copy
    // is checked, because the parameter page itself has not been confirmed.
    EXPECT_EQ(g_editParams->output_column_owner[1], 1);
    EXPECT_EQ(g_editParams->output_column_owner[3], 3);
    EXPECT_EQ(g_editParams->output_column_owner[0], -1);
}

// The records page lists today first with its records, latest first; clearing needs level 2
// and leaves the clearing's own record.
TEST_F(ParameterPages, RecordsBrowserListsAndClearsToday) {
    // Written before the page is opened, so that today has entries when the list is filled.
    RecordOperation(QStringLiteral("first entry"));
    RecordOperation(QStringLiteral("second entry"));
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    Tap(page.pageButton(ParameterPage::kRecords));
    ASSERT_EQ(page.currentPage(), ParameterPage::kRecords);
    RecordsBrowser* browser = page.recordsPanel();
    ASSERT_GE(browser->dayList()->count(), 1);
    EXPECT_EQ(browser->dayList()->item(0)->text(),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QAbstractItemModel* model = browser->table()->model();
    ASSERT_NE(model, nullptr);
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Column 2 of the table model holds the record's text.
        shown << model->index(row, 2).data().toString();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("first entry")));
    EXPECT_TRUE(shown.contains(QStringLiteral("second entry")));

    grantLogin = false;
    Tap(Named<QPushButton>(&page, QStringLiteral("ClearRecords")));
    // A refused login must delete nothing, so the number of records still equals the number of
    // rows the table showed.
    EXPECT_EQ(OperationRecordTexts().size(), shown.size());
    grantLogin = true;
    Tap(Named<QPushButton>(&page, QStringLiteral("ClearRecords")));
    // One question in all: the refused attempt ended before it asked.
    EXPECT_EQ(questions, QStringList{UiText(297)});
    // The record of the clearing has to be written after the deletion, or it would be deleted with
    // the rest.
    EXPECT_EQ(OperationRecordTexts(), QStringList{UiText(298)});
    // The open table must follow the clearing without the page being opened again.
    EXPECT_EQ(browser->table()->model()->rowCount(), 1);
}

namespace {

// Answers the questions of the disk update as they come, each with yes, and records their
// texts.
class ModalResponder {
  public:
    // A modal box keeps the tap that opened it from returning, so the test cannot answer in line.
    // The timer also fires inside the box's own event loop and looks for an open box every 20 ms.
    ModalResponder() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { respond(); });
        m_timer.start(20);
    }
    QStringList questions;

  private:
    void respond() {
        // With no modal widget, or one of another type, the cast gives null and this tick does
        // nothing.
        if (auto* box = qobject_cast<ConfirmBox*>(QApplication::activeModalWidget())) {
            // The text is noted before accept closes the box.
            questions << box->text();
            box->accept();
        }
    }
    QTimer m_timer;
};

}  // namespace

// "Update PG" on the advanced page: no disk at first (retry answered yes), then the package on
// the disk is chosen, the update confirmed and the package staged in the installation folder.
TEST_F(ParameterPages, UpdateFromTheDiskThroughTheAdvancedPage) {
    const QString disk = QDir::current().absoluteFilePath(QStringLiteral("usb"));
    const QString install = QDir::current().absoluteFilePath(QStringLiteral("bin-DOD"));
    WriteFile(disk + QStringLiteral("/Z93_new.tar.gz"), "new program");
    ASSERT_TRUE(QDir().mkpath(install));
    // Points the installation folder into the working directory, so the staged package lands
    // there.
    DeploySettings::Set(QStringLiteral("update/install_dir"), install);
    int mounts = 0;
    // The first call returns an empty path, meaning no disk, and the second returns the disk
    // folder. The answered retry therefore leads to exactly two calls, which is checked below. The
    // service is set before the page is built from the services.
    services.mountDisk = [&] { return ++mounts == 1 ? QString() : disk; };
    int flushes = 0;
    services.flush = [&] { ++flushes; };
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Tap(page.pageButton(ParameterPage::kAdvanced));
    ASSERT_EQ(page.currentPage(), ParameterPage::kAdvanced);

    // The file dialog's folder model loads on a thread of its own; the choice is made here.
    QString chooserFolder;
    page.advancedPanel()->updateActions()->setPackageChooser([&](const QString& folder) {
        chooserFolder = folder;
        return disk + QStringLiteral("/Z93_new.tar.gz");
    });
    {
        // The update asks through ConfirmBox and not through services.ask, so it needs this
        // responder. The block ends its timer as soon as the questions have been checked.
        ModalResponder responder;
        Tap(Named<QPushButton>(&page, QStringLiteral("UpdateProgram")));
        EXPECT_EQ(chooserFolder, disk);
        // The order counts as well: first the retry for the missing disk, then the confirmation of
        // the update.
        EXPECT_EQ(responder.questions, QStringList({UiText(320), UiText(323)}));
    }
    EXPECT_EQ(mounts, 2);
    // The flush may come after the tap has returned, so the test waits for it before it reads the
    // staged package.
    ASSERT_TRUE(WaitFor([&] { return flushes == 1; }));
    EXPECT_EQ(ReadFile(install + QStringLiteral("/newupdate.tar.gz")), QByteArray("new program"));
    // The setting should no longer name a folder inside this test's working directory.
    DeploySettings::Set(QStringLiteral("update/install_dir"), QStringLiteral("/root/bin-DOD"));
}

// "version Library" on the advanced page: without an update server the network warning shows
// instead of the library, and the button works again once it is closed.
TEST_F(ParameterPages, VersionLibraryButtonWithoutServerWarns) {
    // An invalid QVariant leaves the setting without an address.
    DeploySettings::Set(QStringLiteral("update/base_url"), QVariant());
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Tap(page.pageButton(ParameterPage::kAdvanced));
    auto* button = Named<QPushButton>(&page, QStringLiteral("VersionLibrary"));
    Tap(button);
    UpdateActions* actions = page.advancedPanel()->updateActions();
    // The warning may appear some time after the tap, and warning() can be null until then, so
    // both conditions are polled.
    ASSERT_TRUE(WaitFor([&] { return actions->warning() && actions->warning()->isVisible(); }));
    EXPECT_EQ(actions->warning()->text(), UiText(844));
    // The button stays disabled while the warning is open, which keeps a second tap from starting
    // the same request again.
    EXPECT_FALSE(button->isEnabled());
    actions->warning()->accept();
    EXPECT_TRUE(button->isEnabled());
}

// The dialog-only fields: the delays of output 5, detection signal separation and output 5's
// level (which outputs 6-10 follow) are on the dialog's tabs, not on the page, and are saved.
TEST_F(ParameterPages, DialogOnlyFieldsAreSaved) {
    {
        // The page is never shown, so isVisible would be false for every field on it. isHidden
        // tells the fields that were hidden on purpose from those merely waiting for their parent.
        ParameterPage page(services);
        for (const char* name : {"system12/2", "system12/3"}) {
            EXPECT_TRUE(Named<QWidget>(page.systemPanel(), QLatin1String(name))->isHidden());
        }
        for (const char* name : {"system12/10", "system7/15"}) {
            EXPECT_TRUE(Named<QWidget>(page.ioPanel(), QLatin1String(name))->isHidden());
        }
    }
    // Takes the opposite of the current level of output 5, index 4, so that the save has a change
    // to store. This local hides the fixture's login level.
    const int level = g_params->output_inactive_level[4] ? 0 : 1;
    ParameterDialog dialog(services);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TypeNumber(Named<QWidget>(dialog.systemTab(), QStringLiteral("system12/2")),
               QStringLiteral("35"));
    TypeNumber(Named<QWidget>(dialog.systemTab(), QStringLiteral("system12/3")),
               QStringLiteral("7"));
    // A field on a tab that is not current is not visible and cannot be tapped, so the tab is
    // switched first.
    dialog.tabs()->setCurrentWidget(dialog.ioTab());
    auto* separation = Named<QCheckBox>(dialog.ioTab(), QStringLiteral("system12/10"));
    ASSERT_TRUE(separation->isVisible());
    // Noted before the tap, because the stored value must be its inverse: ticked before means "0"
    // afterwards.
    const bool separated = separation->isChecked();
    TapBox(separation);
    auto* output5 = Named<QWidget>(dialog.ioTab(), QStringLiteral("system7/15"));
    ASSERT_TRUE(output5->isVisible());
    // The combo box's index is the level itself, 0 or 1, and is stored as that number.
    output5->findChild<QComboBox*>()->setCurrentIndex(level);
    Tap(Named<QPushButton>(&dialog, QStringLiteral("DialogConfirm")));

    ASSERT_EQ(dialog.lastOutcome(), ParameterEditSession::Outcome::Saved);
    EXPECT_EQ(StoredValue(QStringLiteral("system12"), 2), QStringLiteral("35"));
    EXPECT_EQ(StoredValue(QStringLiteral("system12"), 3), QStringLiteral("7"));
    EXPECT_EQ(StoredValue(QStringLiteral("system12"), 10), separated ? "0" : "1");
    EXPECT_EQ(StoredValue(QStringLiteral("system7"), 15), QString::number(level));
    EXPECT_EQ(g_params->output5_delay_after_input4_tenths, 35);
    // Outputs 9 and 10 follow output 5 (6-8 follow the ejector pulse on a standard machine).
    EXPECT_EQ(g_params->output_inactive_level[8], level);
    EXPECT_EQ(g_params->output_inactive_level[9], level);
}

// The show-mode button of the page's camera page hides the factory fields and says what it
// switches to.
TEST_F(ParameterPages, ShowModeHidesTheFactoryFields) {
    // Set before the page is built, so that it starts with the factory fields shown.
    g_params->show_factory_parameters = 1;
    ParameterPage page(services);
    page.setGeometry(0, 0, 1920, 1080);
    page.showPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    Tap(page.pageButton(ParameterPage::kCamera));
    CameraParamPanel* camera = page.cameraPanel();
    QWidget* factory = Named<QWidget>(camera, QStringLiteral("system7/2"));
    // An ordinary field, which must stay visible in both modes.
    QWidget* common = Named<QWidget>(camera, QStringLiteral("camera/164"));
    QPushButton* mode = camera->showModeButton();
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(factory->isVisible());
    EXPECT_EQ(mode->text(), UiText(1061));  // "简易显示"
    Tap(mode);
    EXPECT_FALSE(factory->isVisible());
    EXPECT_TRUE(common->isVisible());
    EXPECT_EQ(mode->text(), UiText(1060));  // "完整显示"
    Tap(mode);
    EXPECT_TRUE(factory->isVisible());
    EXPECT_EQ(mode->text(), UiText(1061));
}

// A thermal camera's fields in the dialog carry the thermal labels (and the temperature range
// its bound 2); the page keeps the camera labels.
TEST_F(ParameterPages, ThermalCameraLabelsInTheDialog) {
    // The label members are text numbers. Each row gives the label and the keypad limit expected
    // without and with the thermal rules; only camera/242 has a different limit, 200 against 2.
    struct Row {
        const char* name;
        int label;
        int thermalLabel;
        int maximum;
        int thermalMaximum;
    };
    const Row rows[] = {{"camera/164", 164, 571, 100, 100},
                        {"camera/165", 165, 574, 64, 64},
                        {"camera/241", 241, 1034, 100, 100},
                        {"camera/242", 242, 581, 200, 2},
                        {"camera/364", 364, 1035, 250, 250}};
    for (const bool dialog : {true, false}) {
        ParameterForm form(ParamPage::Camera, session);
        // The forms are built directly, without a page or a dialog around them. The factory rule
        // is on for the page and off for the dialog, and the thermal labels may appear only where
        // it is off, although both forms are told that the camera is thermal.
        form.setFactoryRule(!dialog);
        form.setThermal(true);
        for (const Row& row : rows) {
            auto* field = Named<ParamField>(&form, QLatin1String(row.name));
            // Only direct children are searched, so that a label nested deeper inside the field is
            // not taken for the field's own.
            auto* label = field->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), UiText(dialog ? row.thermalLabel : row.label)) << row.name;
            EXPECT_EQ(field->numberField()->maximum(), dialog ? row.thermalMaximum : row.maximum)
                << row.name;
        }
        // Switching back has to restore both the label and the limit of 200 in the same form,
        // without building it anew.
        form.setThermal(false);
        auto* range = Named<ParamField>(&form, QStringLiteral("camera/242"));
        EXPECT_EQ(range->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text(),
                  UiText(242));
        EXPECT_EQ(range->numberField()->maximum(), 200);
    }
    // Lowering a limit to 2 must not push a larger stored value down to it.
    EXPECT_TRUE(SameStoredRecord(*g_editParams, *g_params));  // relabelling edits nothing
}
