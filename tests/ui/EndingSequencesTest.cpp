// Leaving the program, powering off and setting the clock from the parameter page, answered as
// an operator would: the operating-system commands they issue (recorded only: tests run them
// dry) and the operation records they write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/DeploySettings.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "io/FakeBoardLink.h"
#include "support/ModalAnswerer.h"
#include "support/MonitorUiTest.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/DateTimePicker.h"
#include "ui/kit/WarningBox.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/ParameterPage.h"

namespace {

// Answers the boxes in turn: questions with the given answers, messages by closing them, the
// time dialog by confirming the time it shows (kept in `picked`).
class Operator : public ModalAnswerer {
  public:
    explicit Operator(QList<bool> answers) : ModalAnswerer(std::move(answers)) {
        other = [this](QWidget* box) {
            auto* picker = qobject_cast<DateTimePicker*>(box);
            if (picker) {
                picked = picker->dateTime();
                Tap(picker->findChild<QPushButton*>(QStringLiteral("okBtn")));
            }
            return picker != nullptr;
        };
    }
    QDateTime picked;
};

class EndingSequences : public MonitorUiTest {
  protected:
    void SetUp() override {
        m_core = std::make_unique<MonitorCore>(WorkDirLayout::current(),
                                               std::make_unique<FakeBoardLink>());
        m_window = std::make_unique<MainWindow>(*m_core);
        m_window->setExitProcess([this] { ++exits; });
        m_window->show();
        OpenPage();
        ASSERT_TRUE(page()->isVisible());
        SystemCommands::ClearRecorded();
        DeploySettings::Set(QStringLiteral("General/unattended"), false);
    }
    void TearDown() override {
        DeploySettings::Set(QStringLiteral("General/unattended"), true);
        m_window.reset();
        m_core.reset();
    }
    ParameterPage* page() const { return m_window->parameterPage(); }
    // The logo opens the page (an advanced login is lowered then); the advanced pages need it.
    void OpenPage() {
        if (!page()->isVisible()) {
            Tap(m_window->findChild<QToolButton*>(QStringLiteral("pBtnLogo")));
        }
        m_window->setUserLevel(2);
    }
    void Press(ParameterPage::Page on, const char* button) {
        Tap(page()->pageButton(on));
        Tap(page()->findChild<QPushButton*>(QLatin1String(button)));
    }

    TempCurrentDir dir;
    int exits = 0;
    std::unique_ptr<MonitorCore> m_core;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace

TEST_F(EndingSequences, ExitAsksRecordsClosesTheCamerasAndEndsWithoutACommand) {
    {
        Operator no({false});
        Press(ParameterPage::kAdvanced, "ExitProgram");
        EXPECT_EQ(no.asked, QStringList{UiText(294)});
    }
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(OperationRecordTexts().contains(UiText(295)));

    Operator yes({true});
    Press(ParameterPage::kAdvanced, "ExitProgram");
    EXPECT_EQ(yes.asked, QStringList{UiText(294)});
    EXPECT_EQ(yes.told, QStringList{UiText(296)});
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(OperationRecordTexts().contains(UiText(295)))
        << OperationRecordTexts().join('|').toStdString();
    for (const auto& station : m_core->stations()) {
        EXPECT_FALSE(station->isOpen()) << station->position();
    }
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());
}

// "Shut Down": no question past the first without a yes; yes records and asks whether to
// restart: yes restarts, no powers off.
TEST_F(EndingSequences, ShutDownRestartsOrPowersOff) {
    struct Case {
        QList<bool> answers;
        QStringList asked;
        QStringList commands;
        bool recorded;
    } cases[] = {
        {{false}, {UiText(291)}, {}, false},
        {{true, true}, {UiText(291), UiText(293)}, {"reboot"}, true},
        {{true, false}, {UiText(291), UiText(293)}, {"init 0"}, true},
    };
    for (const Case& c : cases) {
        SystemCommands::ClearRecorded();
        const int before = OperationRecordTexts().filter(UiText(292)).size();
        OpenPage();
        Operator person(c.answers);
        Press(ParameterPage::kSystem, "ShutDown");
        EXPECT_EQ(person.asked, c.asked);
        EXPECT_EQ(SystemCommands::Recorded(), c.commands);
        EXPECT_EQ(OperationRecordTexts().filter(UiText(292)).size(), before + (c.recorded ? 1 : 0));
    }
}

// "Modify Time": the time chosen goes to the system clock and the hardware clock, the change
// is recorded and the machine restarts.
TEST_F(EndingSequences, ModifyTimeSetsBothClocksRecordsAndRestarts) {
    {
        Operator no({false});
        Press(ParameterPage::kAdvanced, "ModifyTime");
        EXPECT_EQ(no.asked, QStringList{UiText(402)});
    }
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());

    OpenPage();
    Operator yes({true});
    Press(ParameterPage::kAdvanced, "ModifyTime");
    ASSERT_TRUE(yes.picked.isValid());
    EXPECT_EQ(yes.asked, QStringList{UiText(402)});
    EXPECT_EQ(SystemCommands::Recorded(),
              (QStringList{QStringLiteral("date -s ") +
                               yes.picked.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                           QStringLiteral("hwclock --systohc"), QStringLiteral("reboot")}));
    EXPECT_TRUE(OperationRecordTexts().contains(UiText(401)))
        << OperationRecordTexts().join('|').toStdString();
}
