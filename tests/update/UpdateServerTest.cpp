// The update room against a fake update server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include "FakeUpdateServer.h"
#include "detection/ControlPortCycleIO.h"
#include "detection/CycleFakes.h"
#include "io/ControlPort.h"
#include "io/FakeBoardLink.h"
#include "io/IOThread.h"
#include "io/IOWords.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"
#include "support/WaitFor.h"
#include "update/PackageDownload.h"
#include "update/PackageStaging.h"
#include "update/VersionLibrary.h"
#include "update/VersionListingWalk.h"

namespace {

// Lower-case hex digest, two blanks and the name, the line format of sha256sum.
QByteArray Sha256Line(const QByteArray& data, const char* name) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() + "  " + name + "\n";
}

// Gives the same bytes on every run. Byte 1 is 7919 >> 3 = 989, of which the low eight bits, 221,
// are kept. The product is unsigned because from index 271182 on it no longer fits a signed 32-bit
// int.
QByteArray PackageBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((quint32(i) * 7919u) >> 3);
    }
    return bytes;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs it. A failed open ends only this helper, and the calling
// test runs on with the failure recorded.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// An installation "root/bin-DOD" with a staged package and a backup from an earlier update.
class UpdateServerTest : public MonitorTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        // Keeps a proxy configured on the machine from taking the requests meant for 127.0.0.1.
        network.setProxy(QNetworkProxy::NoProxy);
        settings.baseUrl = server.Url("/monitor/");
        settings.backupDir = dir.filePath("root");
        settings.installDir = dir.filePath("root/bin-DOD");
        // Short, so the tests with a silent server end quickly. The stall limit below is long, so
        // that only a case that lowers it runs into it.
        settings.listingTimeout_ms = 300;
        settings.downloadStall_ms = 5000;
        // Creates "root" as well, which the backup written below needs.
        ASSERT_TRUE(QDir().mkpath(settings.installDir));
        WriteFile(installFile("PARAM.db"), "parameters");
        WriteFile(installFile("newupdate.tar.gz"), "previous package");
        WriteFile(oldBackup(), "previous backup");
    }

    QString installFile(const QString& name) const { return settings.installDir + "/" + name; }
    QString oldBackup() const { return settings.backupDir + "/bin-DOD-2026-01-01-00:00:00.tar.gz"; }
    // Matches the earlier backup and any new one alike, so the size tells whether one replaced the
    // other or was added.
    QStringList backups() const {
        return QDir(settings.backupDir).entryList({"bin-DOD-*.tar.gz"}, QDir::Files);
    }

    // Runs a download to its end; true when it staged.
    bool Download(PackageDownload& download, const QString& name, const QString& url,
                  const QString& checksumUrl = QString()) {
        bool done = false;
        bool ok = false;
        QObject::connect(&download, &PackageDownload::finished, [&](bool result) {
            done = true;
            ok = result;
        });
        EXPECT_TRUE(download.start(name, url, checksumUrl));
        EXPECT_TRUE(WaitFor([&] { return done; }, 30000)) << "download never ended";
        return ok;
    }

    // Members are destroyed in reverse order: the network manager goes before the server, whose
    // thread is then joined, and the folder is removed last.
    QTemporaryDir dir;
    FakeUpdateServer server;
    QNetworkAccessManager network;
    UpdateSettings settings;
};

}  // namespace

TEST_F(UpdateServerTest, WalkFollowsNestedFoldersInOrder) {
    // Only the page body is given; the Route's other fields keep their defaults, so this is a
    // complete answer with status 200.
    server.Set("/monitor/", {FakeUpdateServer::IndexPage("/monitor/", {"V1/", "V2/", "V3/"})});
    server.Set("/monitor/V1/", {FakeUpdateServer::IndexPage("/monitor/V1/", {"Z93/"})});
    server.Set(
        "/monitor/V1/Z93/",
        {FakeUpdateServer::IndexPage("/monitor/V1/Z93/", {"Z93_a.tar.gz", "Z93_a.tar.gz.sha256"})});
    QStringList eight;
    for (int i = 1; i <= 8; ++i) {
        eight += QStringLiteral("Z93_v2_%1.rar").arg(i);
    }
    server.Set("/monitor/V2/", {FakeUpdateServer::IndexPage("/monitor/V2/", eight)});
    // The <body> is never closed, so the page fails to parse although it names a package.
    server.Set("/monitor/V3/", {"<html><body><pre>Z93_x.tar.gz   1\r\n</pre></html>"});

    VersionListingWalk walk(&network, settings);
    walk.start();
    ASSERT_TRUE(WaitFor([&] { return !walk.running(); }));
    const VersionListing& listing = walk.listing();
    EXPECT_TRUE(listing.connected);
    // Depth first: the Z93 folder inside V1 is read before V2, and the walk goes on to V3 after
    // its deeper levels.
    EXPECT_EQ(server.requests(), (QStringList{"/monitor/", "/monitor/V1/", "/monitor/V1/Z93/",
                                              "/monitor/V2/", "/monitor/V3/"}));
    // V3 keeps its title although its page gives no column, so titles and columns need not match
    // in number.
    EXPECT_EQ(listing.folderTitles, (QStringList{"V1", "V2", "V3"}));
    ASSERT_EQ(listing.columns.size(), 2);  // the page that is not well-formed gives none
    EXPECT_EQ(listing.columns[0].names, (QStringList{"Z93_a.tar.gz"}));
    EXPECT_EQ(listing.columns[1].names, eight);
    const QString a = server.Url("/monitor/V1/Z93/Z93_a.tar.gz");
    EXPECT_EQ(listing.UrlOf("Z93_a.tar.gz"), a);
    // The checksum is looked up by the package's URL, not by its name.
    EXPECT_EQ(listing.ChecksumUrlOf(a), a + ".sha256");
}

// A server that accepts and never answers ends the walk unconnected, at any depth.
TEST_F(UpdateServerTest, ServerThatNeverAnswersEndsUnconnected) {
    // The first path is silent at the root. With the second, V1 has already delivered a package
    // when V2 stays silent, and the listing must still count as unconnected.
    const char* silentPaths[] = {"/monitor/", "/monitor/V2/"};
    for (const char* silent : silentPaths) {
        // A new server for each pass, so requests() holds this walk's paths only.
        FakeUpdateServer quiet;
        quiet.Set("/monitor/", {FakeUpdateServer::IndexPage("/monitor/", {"V1/", "V2/"})});
        quiet.Set("/monitor/V1/", {FakeUpdateServer::IndexPage("/monitor/V1/", {"Z93_a.rar"})});
        FakeUpdateServer::Route never;
        never.neverAnswer = true;
        // Replaces the index page set above when the silent path is "/monitor/".
        quiet.Set(silent, never);
        settings.baseUrl = quiet.Url("/monitor/");
        VersionListingWalk walk(&network, settings);
        walk.start();
        ASSERT_TRUE(WaitFor([&] { return !walk.running(); })) << silent;
        EXPECT_FALSE(walk.listing().connected) << silent;
        EXPECT_TRUE(quiet.requests().contains(silent)) << silent;
    }
}

TEST_F(UpdateServerTest, NoBaseUrlFetchesNothing) {
    // The fixture's server keeps listening, so its empty request list shows that nothing was sent,
    // not that nobody could answer.
    settings.baseUrl.clear();
    VersionListingWalk walk(&network, settings);
    walk.start();
    ASSERT_TRUE(WaitFor([&] { return !walk.running(); }));
    EXPECT_FALSE(walk.listing().connected);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A ".tar.gz" and a ".tar" package stage under their own ending; only the new package and the
// newest backup remain, and the backup holds the installation.
TEST_F(UpdateServerTest, DownloadStagesBacksUpAndReplaces) {
    const QByteArray package = PackageBytes(300000);
    server.Set("/monitor/V1/Z93_a.tar.gz", {package});
    server.Set("/monitor/V1/Z93_a.tar.gz.sha256", {Sha256Line(package, "Z93_a.tar.gz")});
    // Neither this text nor PackageBytes() is a real archive: staging succeeds without the
    // contents being unpackable.
    server.Set("/monitor/V1/Z93_a.tar", {"plain tar"});
    // A second old package beside the fixture's newupdate.tar.gz, with an ending that the new
    // package's name does not overwrite.
    WriteFile(installFile("newupdate.rar"), "older package");

    PackageDownload download(&network, settings);
    const QString url = server.Url("/monitor/V1/Z93_a.tar.gz");
    ASSERT_TRUE(Download(download, "Z93_a.tar.gz", url, url + ".sha256"))
        << download.failureReason().toStdString();
    EXPECT_EQ(download.stagedPath(), installFile("newupdate.tar.gz"));
    EXPECT_TRUE(ReadFile(installFile("newupdate.tar.gz")) == package);
    EXPECT_FALSE(QFile::exists(installFile("newupdate.rar")));
    EXPECT_FALSE(QFile::exists(PartialPackagePath(settings.installDir)));
    ASSERT_EQ(backups().size(), 1);
    EXPECT_FALSE(QFile::exists(oldBackup()));
    QProcess list;
    // GNU tar reads a colon in an archive name, as in oldBackup(), as "host:file". --force-local
    // makes it a local file.
    list.start("tar", {"--force-local", "-tzf", download.backupPath()});
    ASSERT_TRUE(list.waitForFinished(10000));
    const QString members = QString::fromUtf8(list.readAll());
    EXPECT_TRUE(members.contains("bin-DOD/PARAM.db")) << members.toStdString();
    // The .rar is gone from the install folder but present in the backup, so the backup is taken
    // before older packages are removed.
    EXPECT_TRUE(members.contains("bin-DOD/newupdate.rar"));  // the installation as it was

    // Passes no checksum URL, and with the fixture's settings the package stages all the same.
    ASSERT_TRUE(Download(download, "Z93_a.tar", server.Url("/monitor/V1/Z93_a.tar")));
    EXPECT_EQ(ReadFile(installFile("newupdate.tar")), QByteArray("plain tar"));
    EXPECT_FALSE(QFile::exists(installFile("newupdate.tar.gz")));
    // The second download's backup has taken the place of the first one's.
    EXPECT_EQ(backups().size(), 1);
}

// Whatever goes wrong, the staged package and the earlier backup stay as they were and no
// partial file is left.
TEST_F(UpdateServerTest, FailedDownloadLeavesEverythingAsItWas) {
    const QByteArray package = PackageBytes(200000);
    enum Action { kNone, kCancelWhileHeld, kDiskFull };
    // Route fields go by position: body, status, declaredLength, cutAfter, holdAfter. "cut in
    // half" announces 200000 bytes and closes after 100000; "short body" announces 200000 and
    // sends 1000; "stalls" and "cancelled" send 100000 and then hold the rest.
    const struct {
        const char* name;
        FakeUpdateServer::Route route;
        QByteArray checksum;  // empty: none listed
        bool requireChecksum;
        // Decides which failure comes first while the server holds: at 300 the stall limit ends
        // the download, at 5000 there is time to cancel it.
        int stall_ms;
        Action action;
        const char* reason;
    } cases[] = {
        {"cut in half", {package, 200, -1, 100000}, {}, false, 5000, kNone, ""},
        {"short body for its length",
         {package.left(1000), 200, 200000},
         {},
         false,
         5000,
         kNone,
         ""},
        {"checksum mismatch",
         {package},
         Sha256Line("other", "x"),
         false,
         5000,
         kNone,
         "checksum mismatch"},
        {"not on the server", {package, 404}, {}, false, 5000, kNone, "network error"},
        {"checksum required, none listed", {package}, {}, true, 5000, kNone, "no checksum"},
        {"stalls", {package, 200, -1, -1, 100000}, {}, false, 300, kNone, "nothing received"},
        {"cancelled",
         {package, 200, -1, -1, 100000},
         {},
         false,
         5000,
         kCancelWhileHeld,
         "cancelled"},
        {"disk full", {package}, {}, false, 5000, kDiskFull, "No space left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own server, because a Release() would let later holds pass.
        FakeUpdateServer one;
        one.Set("/p/Z93_a.tar.gz", c.route);
        QString checksumUrl;
        if (!c.checksum.isEmpty()) {
            one.Set("/p/Z93_a.tar.gz.sha256", {c.checksum});
            checksumUrl = one.Url("/p/Z93_a.tar.gz.sha256");
        }
        // A copy, so that one case's limits do not carry over to the next.
        UpdateSettings s = settings;
        s.requireChecksum = c.requireChecksum;
        s.downloadStall_ms = c.stall_ms;
        if (c.action == kDiskFull) {
            // Every write to the partial file ends in ENOSPC.
            ASSERT_TRUE(QFile::link("/dev/full", PartialPackagePath(s.installDir)));
        }
        PackageDownload download(&network, s);
        bool done = false;
        // Starts as true, so the check below passes only if finished really delivered false.
        bool ok = true;
        QObject::connect(&download, &PackageDownload::finished, [&](bool result) {
            done = true;
            ok = result;
        });
        // start() succeeds in all these cases, even with a required checksum missing; the failure
        // is reported through finished.
        ASSERT_TRUE(download.start("Z93_a.tar.gz", one.Url("/p/Z93_a.tar.gz"), checksumUrl));
        if (c.action == kCancelWhileHeld) {
            // holding() tells that the server has sent its first 100000 bytes, the file that the
            // client has begun to store them. Only with both does the cancel have a partial file
            // to clean up.
            ASSERT_TRUE(WaitFor([&] { return one.holding(); }));
            ASSERT_TRUE(WaitFor([&] { return QFile::exists(PartialPackagePath(s.installDir)); }));
            download.cancel();
        }
        ASSERT_TRUE(WaitFor([&] { return done; }, 30000));
        EXPECT_FALSE(ok);
        EXPECT_TRUE(download.failureReason().contains(QLatin1String(c.reason)))
            << download.failureReason().toStdString();
        // The install folder is shared by all cases, so damage done by one would also show in
        // those after it.
        EXPECT_EQ(ReadFile(installFile("newupdate.tar.gz")), QByteArray("previous package"));
        EXPECT_EQ(backups(), QStringList{QFileInfo(oldBackup()).fileName()});
        EXPECT_EQ(ReadFile(oldBackup()), QByteArray("previous backup"));
        // exists() follows links and /dev/full exists, so in the disk-full case this also requires
        // the link itself to be removed.
        EXPECT_FALSE(QFile::exists(PartialPackagePath(s.installDir)));
        one.Release();
    }
}

// The download runs beside the detection cycle on the same thread: while the server holds the
// second half of the package, the board's inputs start a cycle and its outputs reach the board.
TEST_F(UpdateServerTest, CycleKeepsServingTheBoardDuringASlowDownload) {
    SystemParams params;
    // With every inactive level at 0, a cleared bit in board->outputs() means an inactive output,
    // which the check on bit 0 below relies on.
    for (int& level : params.output_inactive_level) {
        level = 0;
    }
    auto link = std::make_unique<FakeBoardLink>();
    // The port takes ownership of the link; this pointer stays usable for driving the board as
    // long as the port lives.
    FakeBoardLink* board = link.get();
    // Binary 110: bit 0 is still clear. Changing to 0x007 later sets just that bit.
    board->SetInputs(0x006);
    ControlPort port(std::move(link), &params);
    IOThread thread(port.link());
    port.SetIOThread(&thread);
    ControlPortCycleIO io(port);
    FakeScreen screen;
    FakeServices services;
    FakeCamera camera;
    CycleSettings cycleSettings;
    // No delay before either stage, so both judgements can follow the input change at once.
    cycleSettings.stageDelay_tenths = {0, 0};
    DetectionController cycle(io, screen, services, {&camera});
    cycle.ApplySettings(cycleSettings);
    QObject::connect(&thread, &IOThread::inputsChanged, &cycle, &DetectionController::Run);
    // Queued, so OnOutputsPublished() runs from the event loop after the publishing call has
    // returned, not inside it.
    QObject::connect(&port, &ControlPort::outputsPublished, &cycle,
                     &DetectionController::OnOutputsPublished, Qt::QueuedConnection);
    cycle.Begin();
    thread.start();
    // The first reading must have arrived before the inputs change, or the port might see only
    // 0x007 and no change from 0x006.
    ASSERT_TRUE(WaitFor([&] { return port.words().latestInput() == 0x006; }));

    const QByteArray package = PackageBytes(400000);
    FakeUpdateServer::Route slow{package};
    // The first 150000 of 400000 bytes are sent; the other 250000 wait for Release().
    slow.holdAfter = 150000;
    server.Set("/monitor/V1/Z93_s.tar.gz", slow);
    PackageDownload download(&network, settings);
    qint64 received = 0;
    QObject::connect(&download, &PackageDownload::progress,
                     [&](qint64 r, qint64) { received = r; });
    bool done = false;
    bool ok = false;
    QObject::connect(&download, &PackageDownload::finished, [&](bool result) {
        done = true;
        ok = result;
    });
    ASSERT_TRUE(download.start("Z93_s.tar.gz", server.Url("/monitor/V1/Z93_s.tar.gz"), {}));
    // Both ends are checked: the server has stopped midway and the client has already reported
    // bytes, so the download is truly under way.
    ASSERT_TRUE(WaitFor([&] { return server.holding() && received > 0; }));

    board->SetInputs(0x007);  // the mould opens: both stages judge, the clamp is released
    EXPECT_TRUE(WaitFor([&] { return camera.Evaluations() == 2 && (board->outputs() & 1) == 0; }));
    // Shows that the cycle ran during the download and not after it had ended.
    EXPECT_TRUE(download.running());
    EXPECT_FALSE(done);

    server.Release();
    ASSERT_TRUE(WaitFor([&] { return done; }, 30000));
    EXPECT_TRUE(ok) << download.failureReason().toStdString();
    EXPECT_TRUE(ReadFile(installFile("newupdate.tar.gz")) == package);
    // Ends the I/O thread while the cycle still exists. The cycle is declared after the thread and
    // would otherwise be destroyed first, with signals still coming.
    EXPECT_TRUE(thread.Stop());
}

// The dialog's session: a listed name downloads from its own URL and is checked against the
// checksum listed beside it; a name that is not listed starts nothing.
TEST_F(UpdateServerTest, LibraryDownloadsAListedNameWithItsChecksum) {
    const QByteArray package = PackageBytes(5000);
    server.Set("/monitor/", {FakeUpdateServer::IndexPage("/monitor/", {"V1/"})});
    server.Set("/monitor/V1/", {FakeUpdateServer::IndexPage(
                                   "/monitor/V1/", {"Z93_a.tar.gz", "Z93_a.tar.gz.sha256"})});
    server.Set("/monitor/V1/Z93_a.tar.gz", {package});
    // The digest is that of other bytes, so the download has to fail. A matching one would let a
    // skipped check pass unnoticed.
    server.Set("/monitor/V1/Z93_a.tar.gz.sha256", {Sha256Line("tampered", "Z93_a.tar.gz")});
    VersionLibrary library(settings);
    bool ready = false;
    // Connected before fetch(), so the signal cannot be missed however early it comes.
    QObject::connect(&library, &VersionLibrary::listingReady, [&] { ready = true; });
    library.fetch();
    ASSERT_TRUE(WaitFor([&] { return ready; }));
    // The package and its checksum file together make one column.
    EXPECT_EQ(library.paging().columns(), 1);
    EXPECT_FALSE(library.download("Z93_b.tar.gz"));

    bool done = false;
    bool ok = true;
    QObject::connect(&library, &VersionLibrary::downloadFinished, [&](bool result) {
        done = true;
        ok = result;
    });
    ASSERT_TRUE(library.download("Z93_a.tar.gz"));
    ASSERT_TRUE(WaitFor([&] { return done; }, 30000));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(library.lastDownload().failureReason().contains("checksum mismatch"));
    // The checksum URL was never handed to the library: it can only have come from the listing.
    EXPECT_TRUE(server.requests().contains("/monitor/V1/Z93_a.tar.gz.sha256"));
    EXPECT_EQ(ReadFile(installFile("newupdate.tar.gz")), QByteArray("previous package"));
}
