/*
 * Checks what happens to old log files and where messages go, using real files in a scratch
 * directory. The file tests give each file a chosen modification time, run the clean-up and look
 * at what is left, since age decides which file survives. The last test installs the real message
 * routing and reads the log file back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/LogManager.h"
#include "support/TestSupport.h"

namespace {

// A failed ASSERT leaves only this helper, not the test that called it.
void touchFile(const QString& path, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The time is set on a second opening, after the written byte has been flushed by close(), so
    // that the write cannot move the modification time back to now.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

}  // namespace

TEST(LogManager, NewestPreviousLogIsKeptUnderStartTimeOlderIsDeleted) {
    TempWorkDir dir;
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    touchFile(dir.filePath("log20260101-1.log"), base);
    touchFile(dir.filePath("log20260101-2.log"), base.addSecs(60));
    touchFile(dir.filePath("ERROR_x.log"), base);
    const QDateTime start(QDate(2026, 12, 13), QTime(8, 30, 5));

    LogManager::KeepPreviousLogs(dir.path(), start);

    const QString kept = dir.filePath("glog_20261213_083005.txt");
    ASSERT_TRUE(QFileInfo::exists(kept));
    // The kept log is the one that was 60 seconds newer, recognised by its time because its name
    // now comes from the start time.
    EXPECT_EQ(QFileInfo(kept).lastModified().toSecsSinceEpoch(),
              base.addSecs(60).toSecsSinceEpoch());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("log20260101-1.log")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("log20260101-2.log")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("ERROR_x.log")));  // not a "log*.log" file
}

TEST(LogManager, PruneDeletesOldestBeyondLimit) {
    TempWorkDir dir;
    const QDateTime base = QDateTime::currentDateTime().addDays(-2);
    // f0 is the oldest and each next file is 10 seconds newer. With 60 files and 50 left over, f0
    // to f9 must go and f10 is the oldest survivor.
    for (int i = 0; i < 60; ++i) {
        touchFile(dir.filePath(QStringLiteral("f%1.txt").arg(i)), base.addSecs(i * 10));
    }
    LogManager::PruneFolder(dir.path(), LogManager::kMaxLogFiles);

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 50);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("f%1.txt").arg(i)))) << i;
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("f10.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("f59.txt")));
}

TEST(LogManager, PruneOfMissingFolderIsHarmless) {
    TempWorkDir dir;
    LogManager::PruneFolder(dir.filePath("absent"), 10);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("absent")));
}

// Sets up the real routing in a scratch working directory: information reaches the log file,
// debug never does.
TEST(LogManager, RoutesInfoToGlogAndDropsDebug) {
    TempWorkDir dir;
    QDir().mkpath(dir.filePath("cnt_net/workspace/log_stdout"));
    // Twelve files, 100 to 89 seconds old, must exist before create(), which is expected to cut
    // them down to ten.
    for (int i = 0; i < 12; ++i) {
        touchFile(dir.filePath(QStringLiteral("cnt_net/workspace/log_stdout/out%1.txt").arg(i)),
                  QDateTime::currentDateTime().addSecs(-100 + i));
    }
    LogManager::create();
    qInfo() << "routing-check-info";
    qDebug() << "routing-check-debug";
    qWarning() << "routing-check-warning";

    EXPECT_EQ(QDir(dir.filePath("cnt_net/workspace/log_stdout")).entryList(QDir::Files).size(), 10);
    const QFileInfoList logs = QDir(dir.filePath("cnt_net/workspace/LOG"))
                                   .entryInfoList({QStringLiteral("log*.log")}, QDir::Files);
    ASSERT_FALSE(logs.isEmpty());
    QFile file(logs.first().absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("logmanager:130] routing-check-info")) << text.constData();
    EXPECT_TRUE(text.contains("logmanager:131] routing-check-warning"));
    EXPECT_FALSE(text.contains("routing-check-debug"));
    // Puts Qt's default handler back, so that messages of later tests do not go through this
    // routing.
    qInstallMessageHandler(nullptr);
}
