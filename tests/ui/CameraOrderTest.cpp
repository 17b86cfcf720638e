// The camera reordering dialog of the camera page, driven as a finger would: a position chosen
// twice is refused, a new order moves every camera's regions and templates with it, binds the
// serial numbers in the new order and ends in the restart or power-off question.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/DeploySettings.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "camera/CameraStation.h"
#include "camera/CameraTypes.h"
#include "camera/sdk/StandInBus.h"
#include "core/MonitorCore.h"
#include "io/FakeBoardLink.h"
#include "params/ParamStore.h"
#include "support/ModalAnswerer.h"
#include "support/MonitorUiTest.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/WarningBox.h"
#include "ui/main/MainWindow.h"
#include "ui/pages/CameraOrderDialog.h"
#include "ui/pages/ParameterPage.h"

namespace {

const QByteArray kFirst = "MV-0000000001";
const QByteArray kSecond = "MV-0000000002";

// Answers the boxes that open over the dialog: questions by the given answers in turn, messages
// by closing them; what they said is kept. The dialog itself is left to the test's steps.
class Boxes : public ModalAnswerer {
  public:
    explicit Boxes(QList<bool> answers) : ModalAnswerer(std::move(answers)) {
        other = [](QWidget* box) { return qobject_cast<CameraOrderDialog*>(box) != nullptr; };
    }
};

// Runs each step once the reordering dialog is the active modal window, in turn.
class DialogSteps {
  public:
    explicit DialogSteps(QList<std::function<void(CameraOrderDialog&)>> steps)
        : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<CameraOrderDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            if (m_steps.isEmpty()) {
                dialog->reject();
                return;
            }
            ++done;
            m_steps.takeFirst()(*dialog);
        });
        m_timer.start(30);
    }
    int done = 0;

  private:
    QList<std::function<void(CameraOrderDialog&)>> m_steps;
    QTimer m_timer;
};

// Opens the choice list with a tap, moves to the entry and takes it.
void Choose(ComboBox* combo, int entry) {
    ASSERT_NE(combo, nullptr);
    Tap(combo);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(WaitFor([list] { return list->isVisible(); }, 2000));
    list->setCurrentIndex(list->model()->index(entry, 0));
    QTest::keyClick(list, Qt::Key_Enter);
    ASSERT_TRUE(WaitFor([combo, entry] { return combo->currentIndex() == entry; }, 2000));
}

QString Marker(const QString& table) {
    QSqlQuery query(QSqlDatabase::database(QLatin1String(kParamConnection)));
    query.prepare(QStringLiteral("select value from \"%1\" where name='marker'").arg(table));
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

// What SN.db holds for slot n, read from the file itself.
QString SerialSlot(int n) {
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "sn-read");
        db.setDatabaseName(WorkDirLayout::current().serialDb());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select value from sysparam where name=?"));
            query.addBindValue(QStringLiteral("serialNB%1").arg(n));
            if (query.exec() && query.next()) {
                value = query.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sn-read"));
    return value;
}

QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Positions 1 and 2 hold the regions (PARAM.db) and templates taught to these cameras.
void ExpectPositionsHold(const QByteArray& first, const QByteArray& second) {
    EXPECT_EQ(Marker(QStringLiteral("cammer0")), QString::fromLatin1(first));
    EXPECT_EQ(Marker(QStringLiteral("cammer1")), QString::fromLatin1(second));
    const WorkDirLayout& layout = WorkDirLayout::current();
    EXPECT_EQ(FileText(layout.detectionDir(0, 0) + QStringLiteral("/taught.txt")),
              QString::fromLatin1(first));
    EXPECT_EQ(FileText(layout.detectionDir(1, 0) + QStringLiteral("/taught.txt")),
              QString::fromLatin1(second));
}

class CameraOrder : public MonitorUiTest {
  protected:
    void SetUp() override {
        // The factory databases, as a new panel PC has them (SN.db with its eight slots).
        for (const char* file : {"PARAM.db", "SN.db"}) {
            ASSERT_TRUE(QFile::copy(FactoryPath(QStringLiteral("paraGroup/default/") + file),
                                    dir.filePath(QLatin1String(file))));
        }
        StandInBus::resetAll();
        for (const QByteArray& serial : {kFirst, kSecond}) {
            StandInBus::Device device;
            device.serial = serial;
            device.width = 64;
            device.height = 48;
            StandInBus::forFamily(kMindCameraId).addDevice(device);
        }
        m_core = std::make_unique<MonitorCore>(WorkDirLayout::current(),
                                               std::make_unique<FakeBoardLink>());
        m_window = std::make_unique<MainWindow>(*m_core);
        m_window->show();
        SystemCommands::ClearRecorded();
    }
    void TearDown() override {
        m_window.reset();
        m_core.reset();
        StandInBus::resetAll();
        DeploySettings::Set(QStringLiteral("General/unattended"), true);
    }
    // What each camera was taught: a row of its region table and a file in its template folder.
    void Teach() {
        const WorkDirLayout& layout = WorkDirLayout::current();
        for (int c = 0; c < 2; ++c) {
            QSqlQuery query(QSqlDatabase::database(QLatin1String(kParamConnection)));
            ASSERT_TRUE(query.exec(
                QStringLiteral("create table if not exists cammer%1 (name text, value text)")
                    .arg(c)));
            query.prepare(QStringLiteral("insert into cammer%1 values('marker', ?)").arg(c));
            query.addBindValue(serialOf(c));
            ASSERT_TRUE(query.exec());
            ASSERT_TRUE(QDir().mkpath(layout.detectionDir(c, 0)));
            QFile file(layout.detectionDir(c, 0) + QStringLiteral("/taught.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(serialOf(c).toUtf8());
        }
    }
    QString serialOf(int c) const { return m_core->stations()[size_t(c)]->serialText(); }
    // Logo, camera page, "reordering": the dialog runs its steps while it is open.
    void OpenReordering() {
        Tap(m_window->findChild<QToolButton*>(QStringLiteral("pBtnLogo")));
        ParameterPage* page = m_window->parameterPage();
        ASSERT_TRUE(page->isVisible());
        Tap(page->pageButton(ParameterPage::kCamera));
        DeploySettings::Set(QStringLiteral("General/unattended"), false);
        Tap(page->findChild<QPushButton*>(QStringLiteral("ReorderCameras")));
    }

    TempCurrentDir dir;
    std::unique_ptr<MonitorCore> m_core;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace

TEST_F(CameraOrder, APositionChosenTwiceIsRefusedAndNothingMoves) {
    ASSERT_EQ(m_core->stations().size(), 2u);
    ASSERT_EQ(serialOf(0), QString::fromLatin1(kFirst));
    Teach();
    Boxes boxes({});
    DialogSteps steps({[](CameraOrderDialog& dialog) {
                           EXPECT_EQ(dialog.cameraCount(), 2);
                           Choose(dialog.choice(1), 0);
                           Tap(dialog.okButton());
                       },
                       [](CameraOrderDialog& dialog) { Tap(dialog.okButton()); }});
    OpenReordering();
    EXPECT_EQ(steps.done, 2);
    EXPECT_EQ(boxes.told, (QStringList{UiText(361).arg(1), UiText(361).arg(1)}));
    EXPECT_TRUE(boxes.asked.isEmpty());
    EXPECT_EQ(Marker(QStringLiteral("cammer0")), QString::fromLatin1(kFirst));
    EXPECT_EQ(Marker(QStringLiteral("cammer1")), QString::fromLatin1(kSecond));
    EXPECT_EQ(SerialSlot(0), QStringLiteral("0"));
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());
}

// Camera 1 to position 2 and camera 2 to position 1: each camera's regions and templates go to
// its new position, the serials are bound in the new order, and "no" to the restart question
// powers the machine off (recorded only: commands run dry in tests).
TEST_F(CameraOrder, NewOrderMovesRegionsAndTemplatesAndBindsTheSerials) {
    Teach();
    Boxes boxes({true, false});
    DialogSteps steps({[](CameraOrderDialog& dialog) {
        Choose(dialog.choice(0), 1);
        Choose(dialog.choice(1), 0);
        EXPECT_EQ(dialog.order(), (QVector<int>{1, 0}));
        Tap(dialog.okButton());
    }});
    OpenReordering();
    EXPECT_EQ(steps.done, 1);
    EXPECT_EQ(boxes.asked, (QStringList{UiText(291), UiText(293)}));
    ExpectPositionsHold(kSecond, kFirst);
    EXPECT_EQ(SerialSlot(0), QString::fromLatin1(kSecond));
    EXPECT_EQ(SerialSlot(1), QString::fromLatin1(kFirst));
    EXPECT_EQ(SystemCommands::Recorded(), QStringList{QStringLiteral("init 0")});
}

// A template folder that cannot be moved (a foreign file where a parked folder would go) leaves
// every table, folder and binding as it was and says why.
TEST_F(CameraOrder, WhatCannotBeMovedLeavesEverythingAsItWas) {
    Teach();
    QFile blocker(WorkDirLayout::current().path(QStringLiteral("cammer_reorder_1_0")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Boxes boxes({true});
    DialogSteps steps({[](CameraOrderDialog& dialog) {
        Choose(dialog.choice(0), 1);
        Choose(dialog.choice(1), 0);
        Tap(dialog.okButton());
    }});
    OpenReordering();
    ASSERT_EQ(boxes.told.size(), 1);
    EXPECT_TRUE(boxes.told[0].startsWith(UiText(1120).arg(QString())))
        << boxes.told[0].toStdString();
    ExpectPositionsHold(kFirst, kSecond);
    EXPECT_EQ(SerialSlot(0), QStringLiteral("0"));
    EXPECT_TRUE(SystemCommands::Recorded().isEmpty());
}
