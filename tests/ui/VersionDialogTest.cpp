// The version dialog and the update buttons, touched as on the panel, against a fake update
// server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "support/WaitFor.h"
#include "ui/kit/WarningBox.h"
#include "ui/pages/UpdateActions.h"
#include "ui/pages/UpdateMessageBox.h"
#include "ui/pages/VersionDialog.h"
#include "update/FakeUpdateServer.h"

namespace {

// Text numbers in the catalogue: the tests recognise a box by comparing its text with UiText of
// one of these.
constexpr int kMsgFailed = 840;
constexpr int kMsgStaged = 841;
constexpr int kMsgAskDownload = 842;
constexpr int kMsgNetworkError = 844;

// A file that cannot be opened gives "<missing>", so it is not mistaken for an empty one.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Gives each test its own install folder with a package already staged in it, and a server listing
// one version folder. The tests then check whether that old package was replaced or left alone.
class VersionDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.baseUrl = server.Url("/monitor/");
        settings.installDir = dir.filePath("root/bin-DOD");
        settings.backupDir = dir.filePath("root");
        settings.listingTimeout_ms = 300;
        ASSERT_TRUE(QDir().mkpath(settings.installDir));
        QFile previous(settings.installDir + "/newupdate.tar.gz");
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("previous package");
        // Eight packages, one of them a plain ".tar": two pages.
        QStringList files;
        for (int i = 1; i <= 8; ++i) {
            // Number 3 has the plain ending, so staging it must also change the ending of the
            // staged file.
            files += QString::fromLatin1(i == 3 ? "Z93_%1.tar" : "Z93_%1.tar.gz").arg(i);
        }
        server.Set("/monitor/", {FakeUpdateServer::IndexPage("/monitor/", {"V1/"})});
        server.Set("/monitor/V1/", {FakeUpdateServer::IndexPage("/monitor/V1/", files)});
    }

    // Checks that the widget can be touched before clicking, so a hidden or disabled button fails
    // here and is not silently ignored. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    static void tap(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Searches the buttons of both pages, including those not shown now. Gives null when no name
    // matches, which tap reports as a failure.
    static QPushButton* versionButton(VersionDialog& dialog, const QString& name) {
        for (QPushButton* b : dialog.versionButtons(0)) {
            if (b->text() == name) {
                return b;
            }
        }
        return nullptr;
    }
    // The names on the page now shown, in button order; this is how the tests tell which page is
    // open.
    static QStringList visibleNames(VersionDialog& dialog) {
        QStringList names;
        for (QPushButton* b : dialog.versionButtons(0)) {
            if (b->isVisible()) {
                names += b->text();
            }
        }
        return names;
    }
    // Polled inside WaitFor while the box may not exist yet, so the pointer is tested before the
    // text is read.
    static bool boxShows(VersionDialog& dialog, int message) {
        return dialog.messageBox() && dialog.messageBox()->isVisible() &&
               dialog.messageBox()->text() == UiText(message);
    }

    QTemporaryDir dir;
    FakeUpdateServer server;
    UpdateSettings settings;
};

}  // namespace

TEST_F(VersionDialogTest, PagesAskDownloadAndStage) {
    const QByteArray package(50000, 'z');
    server.Set("/monitor/V1/Z93_3.tar", {package});
    VersionDialog dialog(settings);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.listingReady(); }));
    ASSERT_EQ(dialog.versionButtons(0).size(), 8);
    // Seven of the eight packages fit on the first page, which leaves Z93_8 alone on the second.
    EXPECT_EQ(visibleNames(dialog).size(), 7);
    // Every row stays clear of the page buttons, also on this small screen.
    for (QPushButton* b : dialog.versionButtons(0)) {
        if (b->isVisible()) {
            EXPECT_LT(b->geometry().bottom(), dialog.previousPageButton(0)->geometry().top());
        }
    }
    tap(dialog.nextPageButton(0));
    EXPECT_EQ(visibleNames(dialog), QStringList{"Z93_8.tar.gz"});
    // Next on the last page changes nothing: the second page stays.
    tap(dialog.nextPageButton(0));
    EXPECT_EQ(visibleNames(dialog), QStringList{"Z93_8.tar.gz"});
    tap(dialog.previousPageButton(0));
    EXPECT_EQ(visibleNames(dialog).first(), QStringLiteral("Z93_1.tar.gz"));

    // "NO": nothing is fetched and every button works again.
    tap(versionButton(dialog, "Z93_3.tar"));
    ASSERT_TRUE(WaitFor([&] { return boxShows(dialog, kMsgAskDownload); }));
    // While the question is open the dialog behind it is locked, so no second download can be
    // chosen and the dialog cannot be left.
    EXPECT_FALSE(dialog.exitButton()->isEnabled());
    EXPECT_FALSE(versionButton(dialog, "Z93_1.tar.gz")->isEnabled());
    tap(dialog.messageBox()->noButton());
    EXPECT_TRUE(dialog.exitButton()->isEnabled());
    EXPECT_TRUE(versionButton(dialog, "Z93_3.tar")->isEnabled());
    // The server's own record of requests shows that the answer came before any fetch.
    EXPECT_FALSE(server.requests().contains("/monitor/V1/Z93_3.tar"));

    tap(versionButton(dialog, "Z93_3.tar"));
    ASSERT_TRUE(WaitFor([&] { return boxShows(dialog, kMsgAskDownload); }));
    tap(dialog.messageBox()->yesButton());
    ASSERT_TRUE(WaitFor([&] { return boxShows(dialog, kMsgStaged); }, 30000));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 50,000 bytes.
    EXPECT_TRUE(ReadFile(settings.installDir + "/newupdate.tar") == package);
    // The staged file takes the ending of the chosen package, here ".tar". The old ".tar.gz" has
    // to go, or two staged packages would lie side by side.
    EXPECT_FALSE(QFile::exists(settings.installDir + "/newupdate.tar.gz"));
    // The dialog stays locked after the download too, until the result is confirmed.
    EXPECT_FALSE(dialog.exitButton()->isEnabled());
    tap(dialog.messageBox()->yesButton());  // "Confirm"
    EXPECT_TRUE(dialog.exitButton()->isEnabled());
    tap(dialog.exitButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Cancel during a download: "下载失败", the staged package stays.
TEST_F(VersionDialogTest, CancelDuringDownloadSaysFailed) {
    FakeUpdateServer::Route slow{QByteArray(200000, 'y')};
    // The server stops after 50,000 of the 200,000 bytes, so the download cannot finish before
    // cancel is tapped.
    slow.holdAfter = 50000;
    server.Set("/monitor/V1/Z93_1.tar.gz", slow);
    VersionDialog dialog(settings);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.listingReady(); }));
    tap(versionButton(dialog, "Z93_1.tar.gz"));
    ASSERT_TRUE(WaitFor([&] { return boxShows(dialog, kMsgAskDownload); }));
    tap(dialog.messageBox()->yesButton());
    // Waits until the server is holding and the bar has moved on its scale of 1000, so the cancel
    // falls in the middle of a transfer and not before its first bytes.
    ASSERT_TRUE(WaitFor([&] {
        return server.holding() && dialog.messageBox() && dialog.messageBox()->cancelButton() &&
               dialog.messageBox()->cancelButton()->isVisible() &&
               dialog.messageBox()->progressBar()->maximum() == 1000 &&
               dialog.messageBox()->progressBar()->value() > 0;
    }));
    tap(dialog.messageBox()->cancelButton());
    ASSERT_TRUE(WaitFor([&] { return boxShows(dialog, kMsgFailed); }));
    EXPECT_EQ(ReadFile(settings.installDir + "/newupdate.tar.gz"), QByteArray("previous package"));
    server.Release();
}

// A server that never answers: no dialog, the network warning; the button comes back after it.
TEST_F(VersionDialogTest, UnreachableServerWarnsInsteadOfTheDialog) {
    FakeUpdateServer::Route never;
    never.neverAnswer = true;
    server.Set("/monitor/", never);
    // UpdateActions is not handed the fixture's settings, so the address and the short timeout go
    // through DeploySettings, before the action starts.
    DeploySettings::Set("update/base_url", settings.baseUrl);
    DeploySettings::Set("update/listing_timeout_ms", 300);
    QWidget page;
    page.show();
    QPushButton button(&page);
    UpdateActions actions(&page, [] { return QString(); });
    actions.setVersionButton(&button);
    actions.SlotToVersion();
    // The button is off as soon as the action starts, so a second touch cannot start another
    // listing while this one waits.
    EXPECT_FALSE(button.isEnabled());
    ASSERT_TRUE(WaitFor([&] { return actions.warning() && actions.warning()->isVisible(); }));
    EXPECT_EQ(actions.warning()->text(), UiText(kMsgNetworkError));
    EXPECT_FALSE(actions.versionDialog() && actions.versionDialog()->isVisible());
    actions.warning()->accept();
    EXPECT_TRUE(button.isEnabled());
    // These settings outlive the test, so they are set again for the tests that follow.
    DeploySettings::Set("update/base_url", QVariant());
    DeploySettings::Set("update/listing_timeout_ms", 1000);
}

// "Update PG" after the file is chosen: yes to "Whether to update the program?" stages the
// package in the background and flushes; a name without a package ending copies nothing.
TEST_F(VersionDialogTest, DiskPackageIsStagedAfterTheQuestion) {
    DeploySettings::Set("update/install_dir", settings.installDir);
    const QString chosen = dir.filePath("Z93_new.tar.xz");
    QFile package(chosen);
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("from the disk");
    package.close();
    QWidget page;
    page.show();
    int flushes = 0;
    UpdateActions actions(
        &page, [] { return QStringLiteral("/mnt"); }, [&] { ++flushes; });
    // Queues the yes before the question exists: stageFromDisk waits in the modal box, and the
    // zero timer fires in that box's event loop and taps its button. Call it before each
    // stageFromDisk, since one call answers one question.
    const auto answerYes = [] {
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            tap(box->findChild<QPushButton*>(QStringLiteral("okBtn")));
        });
    };
    answerYes();
    actions.stageFromDisk(dir.filePath("notes.txt"));
    // "notes.txt" has no package ending, so even after a yes the stager is not started.
    EXPECT_FALSE(actions.stager().running());
    answerYes();
    actions.stageFromDisk(chosen);
    // The copy runs in the background and the flush follows it, so the count reaching 1 tells that
    // the staged file can be read.
    ASSERT_TRUE(WaitFor([&] { return flushes == 1; }));
    // The whole ending is kept: "Z93_new.tar.xz" is staged as "newupdate.tar.xz", and the earlier
    // ".tar.gz" is removed.
    EXPECT_EQ(ReadFile(settings.installDir + "/newupdate.tar.xz"), QByteArray("from the disk"));
    EXPECT_FALSE(QFile::exists(settings.installDir + "/newupdate.tar.gz"));
    DeploySettings::Set("update/install_dir", QStringLiteral("/root/bin-DOD"));
}
