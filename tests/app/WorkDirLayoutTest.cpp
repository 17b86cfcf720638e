/*
 * Pins the names a WorkDirLayout builds for databases, text files and folders, and how its root is
 * chosen. A table pairs a path call with the relative names expected for the lowest and highest
 * camera and detection, and one loop runs it against a fixed root. Further tests cover the default
 * root and the process-wide layout that TempWorkDir swaps in and out. Apart from the TempWorkDir
 * test, the checks compare strings and need no files on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "app/WorkDirLayout.h"
#include "support/TestSupport.h"

namespace {

// One row of the table. Paths that do not depend on camera or detection carry the same text in
// first and last.
struct PathCase {
    const char* name;
    // Rows call members with different argument lists, so each wraps its call in this common
    // signature and ignores the indexes it does not need. Extra arguments, such as template number
    // 3, are fixed inside the lambda.
    std::function<QString(const WorkDirLayout&, int camera, int detect)> path;
    // Relative to the root; the test puts the root and its separator in front.
    const char* first;  // camera 0, detection 0
    const char* last;   // camera 7, detection 7
};

// The names on disk: a release that renames one loses the installation's data.
const PathCase kCases[] = {
    {"paramDb", [](auto& l, int, int) { return l.paramDb(); }, "PARAM.db", "PARAM.db"},
    {"serialDb", [](auto& l, int, int) { return l.serialDb(); }, "SN.db", "SN.db"},
    {"recordDb", [](auto& l, int, int) { return l.recordDb(); }, "RECORD.db", "RECORD.db"},
    {"recordArchiveDir", [](auto& l, int, int) { return l.recordArchiveDir(); }, "RECORD",
     "RECORD"},
    {"recordArchiveFile",
     [](auto& l, int, int) { return l.recordArchiveFile(QStringLiteral("2026-12-10_2")); },
     "RECORD/2026-12-10_2.db", "RECORD/2026-12-10_2.db"},
    {"recordDayFile", [](auto& l, int, int) { return l.recordDayFile(); }, "time.txt", "time.txt"},
    {"resultDb", [](auto& l, int, int) { return l.resultDb(); }, "ResStatistics.db",
     "ResStatistics.db"},
    {"resultArchiveDir", [](auto& l, int, int) { return l.resultArchiveDir(); }, "ResStatistics",
     "ResStatistics"},
    {"resultArchiveFile",
     [](auto& l, int, int) { return l.resultArchiveFile(QStringLiteral("2026-05-19")); },
     "ResStatistics/2026-05-19.db", "ResStatistics/2026-05-19.db"},
    {"resultDayFile", [](auto& l, int, int) { return l.resultDayFile(); }, "restime.txt",
     "restime.txt"},
    {"countFile", [](auto& l, int, int) { return l.countFile(); }, "count.txt", "count.txt"},
    {"parameterGroupFile", [](auto& l, int, int) { return l.parameterGroupFile(); }, "sysadd.txt",
     "sysadd.txt"},
    {"nameFile", [](auto& l, int, int) { return l.nameFile(); }, "name.txt", "name.txt"},
    {"deploySettings", [](auto& l, int, int) { return l.deploySettings(); }, "deploy.ini",
     "deploy.ini"},
    {"parameterGroupsDir", [](auto& l, int, int) { return l.parameterGroupsDir(); }, "paraGroup",
     "paraGroup"},
    {"factoryParamDb", [](auto& l, int, int) { return l.factoryParamDb(); },
     "paraGroup/default/PARAM.db", "paraGroup/default/PARAM.db"},
    {"factorySerialDb", [](auto& l, int, int) { return l.factorySerialDb(); },
     "paraGroup/default/SN.db", "paraGroup/default/SN.db"},
    {"detectionDir", [](auto& l, int c, int d) { return l.detectionDir(c, d); }, "cammer11",
     "cammer88"},
    {"templateFile", [](auto& l, int c, int d) { return l.templateFile(c, d, 3); },
     "cammer11/template3.bmp", "cammer88/template3.bmp"},
    {"ignorePointFile", [](auto& l, int c, int d) { return l.ignorePointFile(c, d); },
     "cammer11/ignorepoint.bmp", "cammer88/ignorepoint.bmp"},
    {"testImageDir", [](auto& l, int c, int d) { return l.testImageDir(c, d); },
     "originalimage/cammer11", "originalimage/cammer88"},
    {"testImageFile",
     [](auto& l, int c, int d) { return l.testImageFile(c, d, QStringLiteral("20261214-1")); },
     "originalimage/cammer11/template20261214-1.bmp",
     "originalimage/cammer88/template20261214-1.bmp"},
    {"simulatedCameraDir", [](auto& l, int c, int) { return l.simulatedCameraDir(c); }, "cammer15",
     "cammer85"},
    {"simulatedCameraImage", [](auto& l, int c, int) { return l.simulatedCameraImage(c, 1); },
     "cammer15/template1.bmp", "cammer85/template1.bmp"},
    {"archiveRoot", [](auto& l, int, int) { return l.archiveRoot(); }, "alarmimage", "alarmimage"},
    {"archiveDir NG", [](auto& l, int c, int d) { return l.archiveDir(c, d, true); },
     "alarmimage/camera1/detect1/NG", "alarmimage/camera8/detect8/NG"},
    {"archiveDir OK", [](auto& l, int c, int d) { return l.archiveDir(c, d, false); },
     "alarmimage/camera1/detect1/OK", "alarmimage/camera8/detect8/OK"},
    {"imagesDir", [](auto& l, int, int) { return l.imagesDir(); }, "images", "images"},
    {"helpDir", [](auto& l, int, int) { return l.helpDir(false); }, "help", "help"},
    {"helpDir english", [](auto& l, int, int) { return l.helpDir(true); }, "help-en", "help-en"},
    {"logDir", [](auto& l, int, int) { return l.logDir(); }, "cnt_net/workspace/LOG",
     "cnt_net/workspace/LOG"},
    {"stdoutLogDir", [](auto& l, int, int) { return l.stdoutLogDir(); },
     "cnt_net/workspace/log_stdout", "cnt_net/workspace/log_stdout"},
};

}  // namespace

// The root is given with a trailing slash while the expected text has a single one, so a layout
// that simply joined root, slash and name would fail on the first row.
TEST(WorkDirLayout, NamesEveryPathUnderItsRoot) {
    // A trailing separator does not double the one between root and name.
    const WorkDirLayout layout(QStringLiteral("/srv/monitor/"));
    for (const PathCase& c : kCases) {
        // The loop shares its two checks among the rows, so the trace is what tells which path
        // failed.
        SCOPED_TRACE(c.name);
        // Indexes count from 0 but names on disk count from 1: camera 0 and detection 0 give
        // cammer11, while the simulated camera folder for camera 0 is cammer15.
        EXPECT_EQ(c.path(layout, 0, 0), QStringLiteral("/srv/monitor/") + QLatin1String(c.first));
        // Index 7 becomes 8, so detectionDir gives cammer88. The first digit is the camera and the
        // second the detection, which equal indexes cannot tell apart; the cammer23 check further
        // down does.
        EXPECT_EQ(c.path(layout, 7, 7), QStringLiteral("/srv/monitor/") + QLatin1String(c.last));
    }
    // The static overload takes the archive root itself, so no alarmimage folder is added. Camera
    // 1 and detection 0 become camera2/detect1, which also shows the order of the two indexes.
    EXPECT_EQ(WorkDirLayout::archiveDir(QStringLiteral("/elsewhere"), 1, 0, true),
              QStringLiteral("/elsewhere/camera2/detect1/NG"));
}

// Both a default-constructed layout and one given a null string must resolve to "./", so an unset
// root never yields a path that starts at the file system root.
TEST(WorkDirLayout, DefaultRootIsTheCurrentDirectory) {
    EXPECT_EQ(WorkDirLayout().paramDb(), QStringLiteral("./PARAM.db"));
    // Unequal indexes show the digit order: camera 1 gives 2, detection 2 gives 3.
    EXPECT_EQ(WorkDirLayout(QString()).detectionDir(1, 2), QStringLiteral("./cammer23"));
}

// The test fixture roots the process-wide layout in its folder without changing the current
// directory, and gives the previous layout back, also when fixtures nest.
TEST(WorkDirLayout, TempWorkDirRootsTheCurrentLayoutAndRestoresIt) {
    // Both values are read before a fixture exists, since they are what the end of the test
    // compares with.
    const QString before = WorkDirLayout::current().root();
    const QString cwd = QDir::currentPath();
    {
        TempWorkDir outer;
        // The comparison is textual, so the fixture's path is brought to the normalised form that
        // root() returns.
        EXPECT_EQ(WorkDirLayout::current().root(), QDir::cleanPath(outer.path()));
        {
            TempWorkDir inner;
            // The inner fixture wins while both are alive.
            EXPECT_EQ(WorkDirLayout::current().countFile(), inner.filePath("count.txt"));
        }
        // Ending the inner scope must bring back the outer folder, not the layout from before both
        // fixtures.
        EXPECT_EQ(WorkDirLayout::current().root(), QDir::cleanPath(outer.path()));
        EXPECT_EQ(QDir::currentPath(), cwd);
    }
    EXPECT_EQ(WorkDirLayout::current().root(), before);
}
