/*
 * Checks the list model behind the picture browser against real files in a temporary work folder.
 * Files get chosen modification times, select() points the model at a source, camera and
 * detection, and the rows are then read back. Calling select() again replaces the earlier list.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/WorkDirLayout.h"
#include "archive/PictureListModel.h"
#include "support/TestSupport.h"

namespace {

void Touch(const QString& path, const QDateTime& when) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // The byte must reach the disk before the time is set; written later, on close, it would set
    // the modification time anew.
    file.flush();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST(PictureListModel, RecordsAreListedNewestFirstAndOnlyTheirOwnKind) {
    TempWorkDir dir;
    const WorkDirLayout& layout = WorkDirLayout::current();
    const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0));
    const QString ng = layout.archiveDir(1, 0, true);
    Touch(ng + "/a.jpg", t0.addSecs(60));
    Touch(ng + "/b.jpg", t0.addSecs(180));
    Touch(ng + "/c.jpg", t0.addSecs(120));
    Touch(ng + "/notes.txt", t0.addSecs(300));
    Touch(layout.archiveDir(1, 0, false) + "/ok.jpg", t0);

    PictureListModel model;
    model.select(PictureSource::NgRecords, 1, 0);
    ASSERT_EQ(model.rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row) {
        names << model.data(model.index(row)).toString();
    }
    // The offsets are 180, 120 and 60 seconds. notes.txt is the newest at 300, yet must not appear
    // among the pictures.
    EXPECT_EQ(names, QStringList({"b.jpg", "c.jpg", "a.jpg"}));
    EXPECT_EQ(model.filePath(0), QDir(ng).filePath("b.jpg"));
    // Row 3 is one past the end and gives an empty path.
    EXPECT_TRUE(model.filePath(3).isEmpty());

    model.select(PictureSource::OkRecords, 1, 0);
    EXPECT_EQ(model.rowCount(), 1);
    // The live source has no files to list, so the rows of the previous selection must vanish.
    model.select(PictureSource::Live, 1, 0);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(PictureListModel, TemplatesShowNameAndTime) {
    TempWorkDir dir;
    const WorkDirLayout& layout = WorkDirLayout::current();
    const QDateTime when(QDate(2026, 12, 2), QTime(9, 30, 5));
    Touch(layout.templateFile(0, 1, 0), when);
    Touch(layout.templateFile(0, 1, 2), when);
    PictureListModel model;
    model.select(PictureSource::Template, 0, 1);
    ASSERT_EQ(model.rowCount(), 2);
    // Both files carry the same time, and template0 comes first.
    EXPECT_EQ(model.data(model.index(0)).toString(),
              QStringLiteral("template0.bmp 2026-12-02 09.30.05"));
    // A camera without a template folder has an empty list.
    model.select(PictureSource::Template, 5, 0);
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
