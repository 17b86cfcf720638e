/*
 * Builds the advanced page and carries out its actions, most of them through the callbacks in
 * PageServices. Stored fields go through the form and the edit session, while the test image tick
 * goes straight to the detection. The owner passes its store step with setStoreParameters and
 * calls load() to fill the page. Leaving the program and setting the clock run that step if it is
 * set, and the actions that restart the machine flush pending data just before they do so.
 */
#include "ui/pages/AdvancedParamTab.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/RemovableDisk.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "params/ParameterEditSession.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/KitStyle.h"
#include "ui/kit/TouchLineEdit.h"
#include "ui/kit/WarningBox.h"
#include "ui/pages/ParameterForm.h"
#include "ui/pages/ParameterGroupPanel.h"
#include "ui/pages/UpdateActions.h"
#include "ui/pages/VersionDialog.h"

namespace {

constexpr int kMsgPasswordSettings = 225;
constexpr int kMsgNewPassword = 226;
constexpr int kMsgConfirmPassword = 227;
constexpr int kMsgChangePassword = 121;
constexpr int kMsgPasswordChanged = 279;
constexpr int kMsgRecords = 206;
constexpr int kMsgExit = 210;
constexpr int kMsgModifyTime = 401;
constexpr int kMsgModifyTimeQuestion = 402;
constexpr int kMsgCalibrate = 458;
constexpr int kMsgUpdateProgram = 325;
constexpr int kMsgVersionLibrary = 615;
constexpr int kMsgTestImages = 201;
constexpr int kMsgExitQuestion = 294;
constexpr int kMsgExitRecord = 295;
constexpr int kMsgExitNow = 296;
constexpr int kExitDelayMs = 1000;

QLabel* Label(int message, QWidget* parent) {
    auto* label = new QLabel(UiText(message), parent);
    label->setStyleSheet(kit::paramLabelStyle());
    return label;
}

}  // namespace

// The form dereferences services.session, so the session must be set before this page is built.
// The services are kept by reference, also inside the flush callback given to the update actions,
// and must outlive the page. Without a mountDisk service the update actions mount the removable
// disk directly; that fallback is wrapped in std::function so that both branches of the
// conditional have the same type.
AdvancedParamTab::AdvancedParamTab(PageServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_form(new ParameterForm(ParamPage::Advanced, *services.session, this)),
      m_groups(new ParameterGroupPanel(services, this)),
      m_password(new TouchLineEdit(this)),
      m_confirmation(new TouchLineEdit(this)),
      m_testImages(new CheckBox(UiText(kMsgTestImages), this)),
      m_update(new UpdateActions(
          this, services.mountDisk ? services.mountDisk : std::function<QString()>([] {
              return RemovableDisk().mount();
          }),
          [&services] { services.flushAll(); })) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    // Not a stored parameter: the detection saves every judged frame while it is ticked.
    m_testImages->setObjectName(QStringLiteral("SaveTestImages"));
    m_testImages->setStyleSheet(kit::paramLabelStyle());
    // clicked comes only from the operator's touch, not from setChecked, so load() can set the
    // tick without sending the value back to the detection.
    connect(m_testImages, &QCheckBox::clicked, this, [this](bool on) {
        if (m_services.setTestImages) {
            m_services.setTestImages(on);
        }
    });
    layout->addWidget(m_testImages);
    auto* lower = new QHBoxLayout;
    lower->addWidget(m_groups, 3);

    auto* password = new QGridLayout;
    password->addWidget(Label(kMsgPasswordSettings, this), 0, 0, 1, 2);
    password->addWidget(Label(kMsgNewPassword, this), 1, 0);
    password->addWidget(m_password, 1, 1);
    password->addWidget(Label(kMsgConfirmPassword, this), 2, 0);
    password->addWidget(m_confirmation, 2, 1);
    for (TouchLineEdit* edit : {m_password, m_confirmation}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumSize(200, 50);
    }
    m_password->setObjectName(QStringLiteral("NewPassword"));
    m_confirmation->setObjectName(QStringLiteral("ConfirmPassword"));
    auto* change = new ColorButton(UiText(kMsgChangePassword), this);
    change->setObjectName(QStringLiteral("ChangePassword"));
    change->setMinimumSize(140, 50);
    connect(change, &QPushButton::clicked, this, &AdvancedParamTab::ChangePwd);
    password->addWidget(change, 3, 1);
    lower->addLayout(password, 2);
    layout->addLayout(lower);

    auto* buttons = new QHBoxLayout;
    auto* updateProgram = new ColorButton(UiText(kMsgUpdateProgram), this);
    updateProgram->setObjectName(QStringLiteral("UpdateProgram"));
    connect(updateProgram, &QPushButton::clicked, m_update, &UpdateActions::SlotUpdateApp);
    auto* versions = new ColorButton(UiText(kMsgVersionLibrary), this);
    versions->setObjectName(QStringLiteral("VersionLibrary"));
    connect(versions, &QPushButton::clicked, m_update, &UpdateActions::SlotToVersion);
    m_update->setVersionButton(versions);
    for (QPushButton* button : {updateProgram, versions}) {
        button->setFixedSize(210, 80);
        buttons->addWidget(button);
    }
    struct Button {
        int message;
        void (AdvancedParamTab::*slot)();
        const char* name;
    };
    // recordsRequested is a signal, but its member pointer has the same type as the slots. It fits
    // in the same table, and a click on that button is simply passed on as the signal.
    for (const Button& b : {Button{kMsgRecords, &AdvancedParamTab::recordsRequested, "OpenRecords"},
                            Button{kMsgModifyTime, &AdvancedParamTab::SlotModifyTime, "ModifyTime"},
                            Button{kMsgCalibrate, &AdvancedParamTab::SlotCalibration, "Calibrate"},
                            Button{kMsgExit, &AdvancedParamTab::SlotExit, "ExitProgram"}}) {
        auto* button = new ColorButton(UiText(b.message), this);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(210, 80);
        connect(button, &QPushButton::clicked, this, b.slot);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void AdvancedParamTab::setStoreParameters(std::function<void()> store) {
    // The page keeps a copy and the group panel receives the original, so the copy has to be made
    // before the move.
    m_store = store;
    m_groups->setStoreParameters(std::move(store));
}

void AdvancedParamTab::load() {
    m_form->load();
    m_groups->ParaGroupUpdateList();
    // The tick shows what the detection reports now; without a testImages service the box is
    // unticked.
    m_testImages->setChecked(m_services.testImages && m_services.testImages());
    // A password typed but not confirmed does not stay in the fields when the page is loaded
    // again.
    m_password->clear();
    m_confirmation->clear();
}

void AdvancedParamTab::ChangePwd() {
    // The session returns 0 on success and otherwise the number of the message that tells the
    // operator the reason. After a failure both fields keep their text, so the operator can
    // correct it.
    const int problem =
        m_services.session->changePassword(m_password->text(), m_confirmation->text());
    if (problem) {
        m_services.message(problem);
        return;
    }
    m_services.message(kMsgPasswordChanged);
    m_password->clear();
    m_confirmation->clear();
}

void AdvancedParamTab::SlotExit() {
    if (!m_services.question(kMsgExitQuestion)) {
        return;
    }
    // The record and the store step come before the exit call, because nothing after that call can
    // be relied on to run.
    m_services.writeRecord(UiText(kMsgExitRecord));
    if (m_store) {
        m_store();
    }
    m_services.message(kMsgExitNow);
    if (m_services.exitProgram) {
        m_services.exitProgram();
    } else {
        // Without an exit service the event loop is ended after 1000 ms. The timer belongs to the
        // application object, not to this page, so it still fires if the page is destroyed in the
        // meantime.
        QTimer::singleShot(kExitDelayMs, qApp, [] { QCoreApplication::exit(0); });
    }
}

void AdvancedParamTab::SlotModifyTime() {
    // The current time is the starting value. Either the pickDateTime service changes it and
    // returns true, or the picker below supplies it; leaving without a choice ends the method with
    // the clock untouched.
    QDateTime chosen = QDateTime::currentDateTime();
    if (m_services.pickDateTime) {
        if (!m_services.pickDateTime(&chosen)) {
            return;
        }
    } else {
        DateTimePicker picker(this);
        picker.setDateTime(chosen);
        // Tells a chosen time from a closed picker, since the result of exec() is not looked at.
        // The handler writes to local variables, which is allowed because exec() blocks and the
        // picker is destroyed before this block ends.
        bool picked = false;
        connect(&picker, &DateTimePicker::sendModifyTime, this, [&](const QDateTime& value) {
            chosen = value;
            picked = true;
        });
        picker.exec();
        if (!picked) {
            return;
        }
    }
    // The last point at which the operator can back out: after a yes the clock is set and the
    // machine restarts.
    if (!m_services.question(kMsgModifyTimeQuestion)) {
        return;
    }
    // The clock changes before the parameters are stored and the record is written, so both steps
    // run under the new time.
    SetSystemClock(chosen);
    if (m_store) {
        m_store();
    }
    m_services.writeRecord(UiText(kMsgModifyTime));
    // The record has just been written and may still be pending, so the flush must stay between it
    // and the restart.
    m_services.flushAll();
    SystemCommands::Reboot();
}

// No question first: the calibration program takes over the screen and the machine restarts.
void AdvancedParamTab::SlotCalibration() {
    RunTouchCalibration();
    // What is still pending in memory would not survive the restart.
    m_services.flushAll();
    SystemCommands::Reboot();
}
