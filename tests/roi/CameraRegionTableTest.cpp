/*
 * Checks how the detection regions of a camera move between memory and the rows of its SQLite
 * table, through loading, repair, editing, saving and copying. The database tests put raw row text
 * into a fresh table, load it for a given image size, inspect the arrays and often save and load
 * again to show that nothing was lost. Two kinds of damage recur: a region row that cannot be read
 * and a region count that cannot be used. Both keep their stored text through a save until the
 * regions are edited. The remaining tests cover parameter packing, the ignore-point bitmaps and
 * the copying of a single detection.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <climits>
#include <random>

#include "roi/CameraRegionTable.h"
#include "roi/IgnorePoints.h"
#include "roi/RegionCommit.h"
#include "roi/RoiCircle.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// A PARAM.db of the test's own with an empty "cammer0" table.
class CameraTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt keeps connections in a process-wide list by name, so a unique name stops one test
        // from replacing the connection of another.
        m_name = QUuid::createUuid().toString();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("PARAM.db")));
        ASSERT_TRUE(m_db.open());
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table cammer0 (name text, value text)")));
    }
    void TearDown() override {
        m_db.close();
        // The member still refers to the connection after close. It has to let go before
        // removeDatabase, or Qt warns that the connection is still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    // A failed ASSERT leaves only this helper; the test is marked as failed but goes on without
    // the row.
    void Put(const QString& name, const QString& value) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("insert into cammer0 values(?, ?)"));
        q.addBindValue(name);
        q.addBindValue(value);
        ASSERT_TRUE(q.exec());
    }
    // Row value, or a null string when the row is missing.
    QString Row(const QString& name) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("select value from cammer0 where name=?"));
        q.addBindValue(name);
        if (!q.exec() || !q.next()) {
            // A null string differs from a stored empty text, and the tests tell the two apart
            // with isNull and isEmpty.
            return QString();
        }
        return q.value(0).toString();
    }
    int RowCount() {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("select count(*) from cammer0"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    // Declared before m_db, so the directory with the database file is destroyed after the handle.
    TempWorkDir m_dir;
    QString m_name;
    QSqlDatabase m_db;
};

// Rules that must hold after any load, whatever the rows contained: counts in range, a shape
// object behind each counted region, a type array that agrees with the shapes, and masks within
// the image. The ASSERTs come before the accesses they protect, but a failure ends only this
// helper and not the calling test.
void ExpectInvariants(const CameraRegionTable& t, int W, int H) {
    for (int d = 0; d < kMaxDetections; ++d) {
        ASSERT_GE(t.roiCount[d], 0);
        ASSERT_LE(t.roiCount[d], kMaxRegions);
        ASSERT_EQ(t.RegionCount(d), t.roiCount[d]);
        for (int i = 0; i < t.roiCount[d]; ++i) {
            const RoiShape* shape = t.Region(d, i);
            ASSERT_NE(shape, nullptr);
            ASSERT_EQ(t.shapeType[d][i], shape->typeCode());
            // outN has one index, the region number, and is shared by the detections; it is
            // therefore checked again for each of them.
            EXPECT_GE(t.outN[i], 0);
            EXPECT_LT(t.outN[i], kOutputGroupCount);
            // The mask laid at rect's corner stays inside the image.
            const cv::Mat mask = shape->mask();
            // An unreadable region has an empty mask and no position to check.
            if (!mask.empty()) {
                EXPECT_GE(shape->rect.x(), 0);
                EXPECT_GE(shape->rect.y(), 0);
                EXPECT_LE(shape->rect.x() + mask.cols, W);
                EXPECT_LE(shape->rect.y() + mask.rows, H);
            }
        }
    }
}

}  // namespace

TEST_F(CameraTable, EmptyTableGainsEightDetectionRows) {
    CameraRegionTable table(0);
    // Load adds the missing detect rows itself, without a Save. The list it returns names the
    // detections with a damaged count, and a missing row is not one of them.
    EXPECT_TRUE(table.Load(kW, kH, m_db).isEmpty());
    EXPECT_EQ(RowCount(), 8);
    for (int d = 0; d < kMaxDetections; ++d) {
        EXPECT_EQ(Row(QStringLiteral("detect%1").arg(d)), QStringLiteral("0"));
        EXPECT_EQ(table.roiCount[d], 0);
    }
}

// A region count out of range or no number keeps the rows that are there and marks the detection
// damaged (it is judged NG); a later save neither deletes a row nor rewrites the count, until a
// region added or deleted in that detection gives it a count of the user's own.
TEST_F(CameraTable, DamagedCountKeepsItsRowsUntilTheRegionsAreSetAgain) {
    // A region row holds three parameters, the function, the shape type and the output group,
    // followed by the text of the shape. Here these are 3, 25, 100, then 0, 1 and 0, then the
    // rectangle.
    const QString first = QStringLiteral("3 25 100 0 1 0 0 50 50 100 100");
    const QString third = QStringLiteral("3 25 100 4 1 0 0 60 60 100 100");
    // The first number is the region count, and 51 is one above the maximum. The numbers after it
    // are the detection parameters, which are still read.
    Put("detect0", "51 1 2 3 4 5 6 7 8");
    Put("detect1", "1");
    Put("detect2", "abc");
    Put("ROI0-0", first);
    Put("ROI0-2", third);  // ROI0-1 missing
    Put("ROI1-0", "3 25 100 0 1 0 0 60 60 100 100");
    Put("ROI2-0", "3 25 100 0 1 0 0 70 70 90 90");
    CameraRegionTable table(0);
    EXPECT_EQ(table.Load(kW, kH, m_db), (QList<int>{0, 2}));
    ExpectInvariants(table, kW, kH);
    EXPECT_TRUE(table.IsCountDamaged(0));
    EXPECT_FALSE(table.IsCountDamaged(1));
    EXPECT_TRUE(table.IsCountDamaged(2));
    // With the count unusable, the stored rows decide: the highest is ROI0-2, so there are three
    // regions, and the missing ROI0-1 becomes an unreadable one in between.
    ASSERT_EQ(table.roiCount[0], 3);
    EXPECT_EQ(table.detectParam[0][0], 1);
    EXPECT_TRUE(table.IsUnreadable(0, 1));
    EXPECT_EQ(table.function[0][2], 4);
    EXPECT_EQ(table.regions[0][2]->rect, QRect(QPoint(60, 60), QPoint(100, 100)));
    EXPECT_EQ(table.roiCount[1], 1);
    EXPECT_EQ(table.roiCount[2], 1);

    ASSERT_TRUE(table.Save(m_db));
    EXPECT_EQ(Row("detect0"), QStringLiteral("51 1 2 3 4 5 6 7 8"));
    EXPECT_EQ(Row("detect2"), QStringLiteral("abc"));
    EXPECT_EQ(Row("ROI0-0"), first);
    EXPECT_EQ(Row("ROI0-2"), third);
    EXPECT_FALSE(Row("ROI2-0").isNull());
    // Saving left the damage in place, so a second load must arrive at the same table, damage
    // marks included.
    CameraRegionTable reloaded(0);
    reloaded.Load(kW, kH, m_db);
    EXPECT_TRUE(reloaded == table);

    // Removing the placeholder leaves two regions, and this edit makes the count valid. The third
    // region moves up to ROI0-1 and its old row is deleted. Detection 2 was not edited and keeps
    // its text.
    table.DeleteRegion(0, 1);
    EXPECT_FALSE(table.IsCountDamaged(0));
    ASSERT_TRUE(table.Save(m_db));
    EXPECT_EQ(Row("detect0"), QStringLiteral("2 1 2 3 4 5 6 7 8"));
    EXPECT_EQ(Row("ROI0-1"), third);
    EXPECT_TRUE(Row("ROI0-2").isNull());
    EXPECT_EQ(Row("detect2"), QStringLiteral("abc"));
}

TEST_F(CameraTable, RowFieldsAreReadAndRepaired) {
    Put("detect0", "5 9");                                 // missing detectParam fields read as 0
    Put("ROI0-0", "3 25 100 0 1 9 0 50 50 100 100");       // outN 9 -> 0
    Put("ROI0-1", "3 25 100 0 3 2 0 10 20 300 400");       // shape type 3 -> rectangle
    Put("ROI0-2", "1 2 3 9 4 4 0 100 120 1310760");        // circle
    Put("ROI0-3", "3 25 100 0 2 1 3 10 10 50 10 30 40 ");  // polygon
    // ROI0-4 missing: an unreadable region in its place, nothing written
    CameraRegionTable table(0);
    // The list stays empty although ROI0-4 is missing: the count 5 is valid, and a missing region
    // row damages that region, not the count.
    ASSERT_TRUE(table.Load(kW, kH, m_db).isEmpty());
    ASSERT_EQ(table.roiCount[0], 5);
    EXPECT_EQ(table.detectParam[0][0], 9);
    EXPECT_EQ(table.detectParam[0][1], 0);
    EXPECT_EQ(table.outN[0], 0);
    EXPECT_EQ(table.shapeType[0][1], kShapeRect);
    EXPECT_EQ(table.regions[0][1]->toText(), QStringLiteral("0 10 20 300 400"));
    EXPECT_EQ(table.outN[1], 2);
    EXPECT_EQ(table.regions[0][2]->typeCode(), kShapeCircle);
    EXPECT_EQ(table.function[0][2], 9);
    EXPECT_EQ(table.regions[0][3]->typeCode(), kShapePolygon);
    EXPECT_FALSE(table.IsUnreadable(0, 3));
    EXPECT_TRUE(table.IsUnreadable(0, 4));
    EXPECT_TRUE(table.regions[0][4]->mask().empty());
    // Load adds missing detect rows but no missing region rows.
    EXPECT_TRUE(Row("ROI0-4").isNull());
}

TEST_F(CameraTable, SavedTableLoadsEqual) {
    CameraRegionTable table(0);
    table.AddRegion(0, std::make_unique<RoiRect>(QRect(QPoint(10, 20), QPoint(300, 400))), 0, 3, 25,
                    100);
    table.AddRegion(0, std::make_unique<RoiCircle>(500, 500, 80, 30), 1, PackSpotGray(10, 60), 80,
                    500);
    // The four corners are written as count, then x and y in turn, which gives "4 100 100 400 120
    // ..." in the row.
    const QPoint pts[] = {{100, 100}, {400, 120}, {380, 500}, {90, 450}};
    table.AddRegion(0, std::make_unique<RoiPolygon>(4, pts), 3, 10, 10, 10);
    table.AddRegion(3, std::make_unique<RoiRect>(QRect(40, 40, 100, 50)), kFuncTemperature,
                    PackTemperatureParam(-3, 95), PackTemperatureParam(1, -5),
                    PackTemperatureParam(20, 120));
    table.outN[1] = 4;
    // Detection 5 has no regions; its parameters must be saved all the same.
    table.detectParam[5][7] = 77;
    ASSERT_TRUE(table.Save(m_db));
    // The region rows carry a trailing blank where the shape record has one.
    EXPECT_EQ(Row("ROI0-0"), QStringLiteral("3 25 100 0 1 0 0 10 20 300 400"));
    EXPECT_EQ(Row("ROI0-2"), QStringLiteral("10 10 10 3 2 0 4 100 100 400 120 380 500 90 450 "));
    // Field 1 is the second parameter. PackTemperatureParam(1, -5) puts 1 into the upper 16 bits
    // and -5 as 65536 - 5 = 65531 into the lower ones, together 131067.
    EXPECT_EQ(Row("ROI3-0").section(' ', 1, 1), QString::number(1 * 65536 + 65531));

    CameraRegionTable loaded(0);
    ASSERT_TRUE(loaded.Load(kW, kH, m_db).isEmpty());
    EXPECT_TRUE(loaded == table);
    // The sign has to survive the unsigned halves: the lower half 65531 must read as -5 again, and
    // -3 must come back from the upper half.
    EXPECT_EQ(TemperatureLow(loaded.paramB[3][0]), -5);
    EXPECT_EQ(TemperatureHigh(loaded.paramA[3][0]), -3);

    // Counter-check for the comparison: one parameter changed from 10 to 11 has to make the tables
    // unequal, otherwise the equality above would prove little.
    loaded.paramC[0][2] = 11;
    EXPECT_FALSE(loaded == table);
}

// A full detection (the most regions a detection takes) is stored and read back whole.
TEST_F(CameraTable, FullDetectionSavesAndLoadsWhole) {
    CameraRegionTable table(0);
    for (int i = 0; i < kMaxRegions; ++i) {
        // The last rectangle starts at 10 + 30 * 49 = 1480 and is 25 wide, so it fits into 1920
        // and loading has no reason to change it. The third parameter differs from region to
        // region, so a mixed-up order would show.
        ASSERT_TRUE(table.AddRegion(1, std::make_unique<RoiRect>(QRect(10 + 30 * i, 20, 25, 40)), 0,
                                    3, 25, 100 + i));
    }
    ASSERT_EQ(table.RegionCount(1), kMaxRegions);
    ASSERT_TRUE(table.Save(m_db));

    CameraRegionTable loaded(0);
    EXPECT_TRUE(loaded.Load(kW, kH, m_db).isEmpty());
    ASSERT_EQ(loaded.roiCount[1], kMaxRegions);
    EXPECT_TRUE(loaded == table);
    // Saving what was loaded must not lose the region with the highest index, 49.
    ASSERT_TRUE(loaded.Save(m_db));
    EXPECT_FALSE(Row(QStringLiteral("ROI1-%1").arg(kMaxRegions - 1)).isNull());
}

TEST_F(CameraTable, CopyIsDeepAndEqual) {
    CameraRegionTable table(2);
    table.AddRegion(1, std::make_unique<RoiCircle>(300, 300, 50, 10), 0, 1, 2, 3);
    CameraRegionTable copy;
    copy = table;
    EXPECT_TRUE(copy == table);
    EXPECT_NE(copy.regions[1][0].get(), table.regions[1][0].get());
    // Changes the copy through its own shape object. If the two tables shared it, they would still
    // compare equal afterwards.
    static_cast<RoiCircle*>(copy.regions[1][0].get())->rn = 20;
    EXPECT_FALSE(copy == table);
    CameraRegionTable other(3);
    other.CopyFrom(table);
    // The camera index is copied along with the regions, so the target now names the table of
    // camera 2 instead of camera 3.
    EXPECT_EQ(other.cameraIndex, 2);
    EXPECT_EQ(other.TableName(), QStringLiteral("cammer2"));
}

TEST_F(CameraTable, DeletingARegionKeepsTheTableDense) {
    CameraRegionTable table(0);
    for (int i = 0; i < 3; ++i) {
        // Function and parameters are all set to i, so after the deletion the values show which
        // region moved where.
        table.AddRegion(0, std::make_unique<RoiRect>(QRect(100 * (i + 1), 100, 50, 50)), i, i, i,
                        i);
        table.outN[i] = i + 1;
    }
    table.AddRegion(1, std::make_unique<RoiRect>(QRect(10, 10, 20, 20)), 0, 0, 0, 0);
    table.AddRegion(1, std::make_unique<RoiRect>(QRect(30, 10, 20, 20)), 0, 0, 0, 0);
    ASSERT_TRUE(table.Save(m_db));
    ASSERT_FALSE(Row("ROI0-2").isNull());

    IgnorePoints ignore(0, 400, 300);
    // Marks x 190 to 259 in row 120. The box of region 1 covers x 200 to 249, so the marked line
    // sticks out on both sides.
    for (int x = 190; x < 260; ++x) {
        ignore.set(0, x, 120, true);
    }
    // Deleting the region also clears the ignore points inside its box and writes the bitmap; the
    // test itself calls no Save for it. Points outside the box may belong to other regions and
    // stay.
    table.DeleteRegion(0, 1, &ignore);
    EXPECT_EQ(table.roiCount[0], 2);
    EXPECT_EQ(table.function[0][1], 2);
    EXPECT_EQ(table.outN[1], 3);  // detection 0 moves the output groups along
    EXPECT_EQ(table.regions[0][1]->rect.x(), 300);
    EXPECT_TRUE(ignore.isIgnored(0, 190, 120));   // outside the removed box
    EXPECT_FALSE(ignore.isIgnored(0, 200, 120));  // inside it
    EXPECT_TRUE(ignore.isIgnored(0, 250, 120));
    EXPECT_TRUE(QFile::exists(IgnorePoints::FilePath(0, 0)));

    table.DeleteRegion(1, 0);
    // The groups are shared by region number. Moving them here would assign wrong outputs to the
    // regions of detection 0.
    EXPECT_EQ(table.outN[0], 1);  // other detections leave the output groups alone

    ASSERT_TRUE(table.Save(m_db));
    // The former third region, now in second place with its function, parameters and output group
    // 3. The corners are inclusive, so a width of 50 from x 300 ends at 349.
    EXPECT_EQ(Row("ROI0-1"), QStringLiteral("2 2 2 2 1 3 0 300 100 349 149"));
    EXPECT_TRUE(Row("ROI0-2").isNull());
    EXPECT_TRUE(Row("ROI1-1").isNull());
    EXPECT_EQ(Row("detect0"), QStringLiteral("2 0 0 0 0 0 0 0 0"));
}

TEST_F(CameraTable, OutputGroupIsSharedAcrossDetections) {
    CameraRegionTable table(0);
    for (int d = 0; d < 3; d += 2) {
        for (int i = 0; i < 3; ++i) {
            table.AddRegion(d, std::make_unique<RoiRect>(QRect(10 + i * 60, 10, 50, 50)), 0, 3, 25,
                            100);
        }
    }
    // Set once per region number, so it must appear in the rows of both detections as their sixth
    // field.
    table.outN[2] = 5;
    ASSERT_TRUE(table.Save(m_db));
    EXPECT_EQ(Row("ROI0-2").section(' ', 5, 5), QStringLiteral("5"));
    EXPECT_EQ(Row("ROI2-2").section(' ', 5, 5), QStringLiteral("5"));
    EXPECT_EQ(Row("ROI0-1").section(' ', 5, 5), QStringLiteral("0"));
}

TEST(RegionFunctions, ChangingTheFunctionSetsItsValues) {
    struct Case {
        // The expected parameters after the change. For code 9 they are packed pairs: 65616 is
        // 65536 + 80 and 1310840 is 20 * 65536 + 120.
        int code;
        int a, b, c;
    } cases[] = {
        {0, 4, 25, 300},         {2, 4, 25, 300},   {1, 12800, 80, 500}, {3, 10, 10, 10},
        {4, -1, 50, 100},        {5, -1, 200, 100}, {6, -1, 80, -1},     {7, 1, 128, 100},
        {9, 90, 65616, 1310840}, {10, 1, 1, 1},     {8, -1, -1, -1},
    };
    for (const auto& c : cases) {
        CameraRegionTable table;
        // The -1 marks what the call leaves alone: all three values for code 8, only the first for
        // code 4, the first and third for code 6.
        table.paramA[0][7] = table.paramB[0][7] = table.paramC[0][7] = -1;
        // The last two arguments, 4 and 300, show up as first and third parameter for codes 0 and
        // 2; the other codes do not take them over.
        table.SetRegionFunction(0, 7, c.code, 4, 300);
        EXPECT_EQ(table.function[0][7], c.code);
        EXPECT_EQ(table.paramA[0][7], c.a) << c.code;
        EXPECT_EQ(table.paramB[0][7], c.b) << c.code;
        EXPECT_EQ(table.paramC[0][7], c.c) << c.code;
    }
    EXPECT_EQ(PackTemperatureParam(1, -5), 1 * 65536 + 65531);
    // 12800 is 50 * 256 + 0: the low byte holds the minimum grey, the next one the maximum.
    EXPECT_EQ(SpotMinGray(12800), 0);
    EXPECT_EQ(SpotMaxGray(12800), 50);
}

// Rows edited by hand or written by other versions: random and truncated values must load
// clamped or as unreadable regions, never crash or break the table's invariants.
TEST_F(CameraTable, MalformedRowsNeverBreakTheReader) {
    const QStringList valid = {
        "3 25 100 0 1 0 0 50 50 100 100",
        "1 2 3 9 4 4 0 100 120 1310760",
        "3 25 100 0 2 1 4 10 10 50 10 30 40 90 90 ",
    };
    QStringList rows;
    for (const QString& v : valid) {
        // Cuts each row after every character, from the empty text up to the whole row, so a
        // number may end halfway or a field may be missing.
        for (int cut = 0; cut <= v.size(); ++cut) {
            rows << v.left(cut);
        }
    }
    rows << "3 25 100 0 2 1 8097 1 2 3 4 5 6"     // count above the capacity
         << "3 25 100 0 2 1 99999999999 1 2 3 4"  // count that is no int
         << "3 25 100 0 2 1 -4 1 2 3 4"
         << "3 25 100 0 2 1 2147483647 5 5 9 9 30 40 "
         << "x 25 100 0 1 0 0 50 50 100 100"
         << "3 25 100 0 1 0 0 50 fifty 100 100"
         << "3 25 100 0 4 0 0 -5 -5 -1"
         << "3 25 100 0 4 0 0 960 540 2147483647"
         << "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -11"
         << "\t3\n25  100 0 1 0 0 50 50 100 100";
    // The seed is fixed so that a failing row comes up again in the next run.
    std::mt19937 random(20261213);
    auto pick = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    const QString alphabet = QStringLiteral("0123456789 -x\t");
    for (int n = 0; n < 300; ++n) {
        QString row;
        const int length = pick(0, 60);
        for (int k = 0; k < length; ++k) {
            row += alphabet[pick(0, alphabet.size() - 1)];
        }
        rows << row;
    }
    // Well-formed headers with random shape fields: extreme numbers, wrong counts, stray text.
    const int extremes[] = {0, 1, 2, 3, -1, 65535, 65536, 1919, 1080, 8096, 8097, INT_MAX, INT_MIN};
    for (int n = 0; n < 600; ++n) {
        QStringList fields;
        for (int k = 0; k < 4; ++k) {
            fields << QString::number(pick(-5, 70000));
        }
        // Shape type and output group reach beyond their valid ranges on purpose, to exercise the
        // repair along with the shape parsing.
        fields << QString::number(pick(0, 5)) << QString::number(pick(-2, 11));
        const int fieldCount = pick(0, 40);
        // About a quarter of the rows get an extreme point count. The others get half the number
        // of fields that follow, which is the right count for pairs of x and y.
        fields << QString::number(pick(0, 3) == 0 ? extremes[pick(0, 12)] : fieldCount / 2);
        for (int k = 0; k < fieldCount; ++k) {
            const int roll = pick(0, 9);
            fields << (roll == 0   ? QString::number(extremes[pick(0, 12)])
                       : roll == 1 ? QStringLiteral("x")
                                   : QString::number(pick(-100, 2500)));
        }
        rows << fields.join(QLatin1Char(' '));
    }
    // Every row goes through the table reader, 50 rows per detection.
    for (int start = 0; start < rows.size(); start += kMaxRegions * kMaxDetections) {
        QSqlQuery(m_db).exec(QStringLiteral("delete from cammer0"));
        for (int d = 0; d < kMaxDetections; ++d) {
            // A valid count of 50, so that Load reads the region rows as regular ones and does not
            // mark the detection as damaged.
            Put(QStringLiteral("detect%1").arg(d), QStringLiteral("50"));
            for (int i = 0; i < kMaxRegions; ++i) {
                const int k = start + d * kMaxRegions + i;
                // One pass takes 400 rows. The last one wraps round to the start of the list, so
                // no place stays empty.
                Put(QStringLiteral("ROI%1-%2").arg(d).arg(i), rows.value(k % rows.size()));
            }
        }
        // The same rows are loaded for smaller images too, where coordinates that fit 1920 x 1080
        // lie outside and have to be dealt with.
        for (const auto& size : {QSize(kW, kH), QSize(640, 480), QSize(101, 37)}) {
            CameraRegionTable table(0);
            table.Load(size.width(), size.height(), m_db);
            ExpectInvariants(table, size.width(), size.height());
            CameraRegionTable copy(table);
            EXPECT_TRUE(copy == table);
        }
    }
    // A truncated polygon or a stray token never becomes a region somewhere else.
    for (const char* value : {"3 25 100 0 2 1 9 10 10 50 10 30 40 90 90 7",
                              "3 25 100 0 1 0 0 50 fifty 100 100", "3 25 100 0 2 1 2 10 10 50 10",
                              "3 25 100 0 4 0 0 100 120", "3 25 100 0 1 0 0 50 50 100"}) {
        // The first row announces 9 points but has only nine numbers, the third is a polygon of
        // two points, and the others have a stray word or too few numbers.
        RegionRow row = ParseRegionRow(QLatin1String(value), kW, kH);
        EXPECT_FALSE(row.readable) << value;
        EXPECT_TRUE(row.shape->mask().empty()) << value;
    }
    RegionRow polygon =
        ParseRegionRow(QStringLiteral("3 25 100 0 2 1 4 10 10 50 10 30 40 90 90 7"), kW, kH);
    ASSERT_TRUE(polygon.readable);
    EXPECT_EQ(static_cast<RoiPolygon*>(polygon.shape.get())->pointCount, 4);
}

namespace {
// Global because a Qt message handler is a plain function pointer and cannot capture a local list.
QStringList g_messages;
void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages << text;
}
}  // namespace

// One bad token keeps the region in its place as unreadable, with one warning naming the table
// and row; saving keeps the stored text, so the region stays unreadable until it is deleted.
TEST_F(CameraTable, MalformedRowKeepsItsPlaceAsAnUnreadableRegion) {
    const QString bad = QStringLiteral("3 25 100 0 1 0 0 100 60 fifty 110");
    Put("detect0", "3");
    Put("ROI0-0", "3 25 100 0 1 3 0 10 10 40 40");
    Put("ROI0-1", bad);
    Put("ROI0-2", "3 25 100 5 1 0 0 60 10 90 40");
    Put("detect1", "1");  // ROI1-0 missing
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    CameraRegionTable table(0);
    table.Load(kW, kH, m_db);
    // Restored before the first ASSERT, since an early return would leave the capturing handler
    // installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_EQ(table.roiCount[0], 3);
    ExpectInvariants(table, kW, kH);
    EXPECT_EQ(table.regions[0][0]->rect, QRect(QPoint(10, 10), QPoint(40, 40)));
    EXPECT_EQ(table.regions[0][2]->rect, QRect(QPoint(60, 10), QPoint(90, 40)));
    EXPECT_EQ(table.function[0][2], 5);
    EXPECT_TRUE(table.IsUnreadable(0, 1));
    EXPECT_FALSE(table.IsUnreadable(0, 0));
    EXPECT_FALSE(table.IsUnreadable(0, 2));
    EXPECT_TRUE(table.regions[0][1]->mask().empty());
    EXPECT_TRUE(table.IsUnreadable(1, 0));
    // Region 0 of detection 1 shares this group but has no row to take it from, so the 3 read from
    // ROI0-0 must stand.
    EXPECT_EQ(table.outN[0], 3);  // not reset by the missing row of detection 1
    const QStringList warnings = g_messages.filter(QStringLiteral("ROI0-1"));
    // Narrowed to ROI0-1 by the filter, so a message about the missing ROI1-0 is not counted.
    ASSERT_EQ(warnings.size(), 1) << g_messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("cammer0")));

    // The copy has to take over the unreadable state as well; the comparison would fail without
    // it.
    CameraRegionTable copy(table);
    EXPECT_TRUE(copy == table);
    ASSERT_TRUE(table.Save(m_db));
    EXPECT_EQ(Row("ROI0-1"), bad);
    EXPECT_FALSE(Row("ROI1-0").isNull());  // written empty: still unreadable at the next load
    EXPECT_TRUE(Row("ROI1-0").isEmpty());
    CameraRegionTable reloaded(0);
    reloaded.Load(kW, kH, m_db);
    EXPECT_TRUE(reloaded == table);

    // The third region moves into the place of the unreadable one and must bring its own state
    // along: readable, with function 5. Saving then replaces the bad text.
    table.DeleteRegion(0, 1);
    EXPECT_FALSE(table.IsUnreadable(0, 1));
    EXPECT_EQ(table.function[0][1], 5);
    ASSERT_TRUE(table.Save(m_db));
    EXPECT_EQ(Row("ROI0-1"), QStringLiteral("3 25 100 5 1 0 0 60 10 90 40"));
    EXPECT_TRUE(Row("ROI0-2").isNull());
}

TEST(IgnorePointsFile, RoundTripsAndRejectsWrongSizes) {
    TempWorkDir dir;
    // Bitmap rows are padded to a multiple of 4 bytes, so 13 pixels take 16 bytes in the file.
    // Copying the buffer in one piece would shift the rows against each other, and the points set
    // in the first and last corner would show that.
    IgnorePoints points(0, 13, 7);  // width not a multiple of 4
    points.set(1, 0, 0, true);
    points.set(1, 12, 6, true);
    points.set(1, 5, 3, true);
    ASSERT_TRUE(points.Save(1));
    EXPECT_EQ(IgnorePoints::FilePath(0, 1),
              dir.filePath(QStringLiteral("cammer12/ignorepoint.bmp")));
    const QImage image(IgnorePoints::FilePath(0, 1));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.size(), QSize(13, 7));
    // The palette maps an index to the grey of the same value.
    EXPECT_EQ(image.color(200), qRgb(200, 200, 200));

    IgnorePoints again(0, 13, 7);
    // A point that is not in the file. Load has to replace the whole buffer, not add to it.
    again.set(1, 2, 2, true);
    ASSERT_TRUE(again.Load(1));
    EXPECT_EQ(again.buffer(1), points.buffer(1));

    IgnorePoints bigger(0, 14, 7);
    bigger.set(1, 2, 2, true);
    // The stored width is 13, not 14. A refused load also clears the buffer, so the point set
    // before is gone and no old points stay in use.
    EXPECT_FALSE(bigger.Load(1));
    EXPECT_EQ(bigger.buffer(1), QByteArray(14 * 7, '\0'));
    EXPECT_FALSE(bigger.Load(5));  // missing file
    EXPECT_EQ(bigger.buffer(5), QByteArray(14 * 7, '\0'));
}

// The copy a detector judges by, and the product-to-mould copy, keep a damaged region count:
// without it the copy would judge its regions as complete.
TEST(DetectionCopy, KeepsADamagedCount) {
    CameraRegionTable stored(0);
    stored.AddRegion(1, std::make_unique<RoiRect>(QRect(10, 10, 20, 20)), kFuncDefect, 3, 25, 100);
    // Sets the mark directly, in place of loading a detection with a bad count.
    stored.countDamaged[1] = true;
    CameraRegionTable judged(0);
    EXPECT_FALSE(judged.SameDetectionAs(stored, 1));
    judged.AssignDetection(stored, 1);
    EXPECT_TRUE(judged.IsCountDamaged(1));
    EXPECT_TRUE(judged.SameDetectionAs(stored, 1));
    EXPECT_EQ(judged.RegionCount(1), 1);
    // Only detection 1 is taken over; the others in the target stay as they were.
    EXPECT_EQ(judged.RegionCount(0), 0);

    // Copies within one table, from detection 1 to detection 3, and has to carry the mark along in
    // the same way.
    CopyDetection(stored, 1, 3);
    EXPECT_TRUE(stored.IsCountDamaged(3));
}
