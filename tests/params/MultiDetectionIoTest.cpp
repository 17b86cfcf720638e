/*
 * Exercises the model that gives each detection (row) its output columns and its trigger, without
 * any window. A test takes a fresh page from Page(), changes it by ticks, trigger choices or a new
 * count, and reads back what the other rows may still choose. Rows and columns count from 0.
 * Nothing reaches a SystemParams record until store() accepts the page.
 */
#include <gtest/gtest.h>

#include "params/MultiDetectionIo.h"

namespace {

// A page on which no column has an owner (-1), so that each test starts without ticks.
MultiDetectionIo Page(int detections) {
    SystemParams record;
    record.multi_detection_count = detections;
    for (int k = 0; k < 8; ++k) {
        record.output_column_owner[k] = -1;
    }
    MultiDetectionIo page;
    page.load(record);
    return page;
}

TEST(MultiDetectionIo, TwoDetections) {
    MultiDetectionIo page = Page(2);
    EXPECT_EQ(page.outputSlot(0), 1);
    EXPECT_EQ(page.outputSlot(1), 0);
    EXPECT_EQ(page.triggerList(0), QList<int>({0, 1}));
    EXPECT_FALSE(page.checkable(2, 0));  // rows beyond the count are disabled
}

TEST(MultiDetectionIo, ATickBarsColumnsOnBothSides) {
    MultiDetectionIo page = Page(6);
    ASSERT_TRUE(page.click(1, 3, true));
    // Ticks must run to the right from row to row: with column 3 in row 1, row 0 keeps columns 0
    // to 2 and rows 2 to 5 keep columns 4 and 5.
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(page.checkable(0, c), c < 3) << "row 0 column " << c;
        for (int row : {2, 3, 4, 5}) {
            EXPECT_EQ(page.checkable(row, c), c > 3) << "row " << row << " column " << c;
        }
    }
    // Column 2 lies left of row 1's tick, so the click is refused and reports false.
    EXPECT_FALSE(page.click(2, 2, true));
    // A second tick in row 1 keeps its own restriction after the first is unticked.
    ASSERT_TRUE(page.click(1, 4, true));
    ASSERT_TRUE(page.click(1, 3, false));
    // Only column 4 is still ticked in row 1: row 0 gets column 3 back, and row 2 starts at column
    // 5.
    EXPECT_TRUE(page.checkable(0, 3));
    EXPECT_FALSE(page.checkable(0, 4));
    EXPECT_FALSE(page.checkable(2, 4));
    EXPECT_TRUE(page.checkable(2, 5));
    page.reset();
    EXPECT_TRUE(page.checkable(0, 5));
    EXPECT_EQ(page.owner(4), -1);
}

TEST(MultiDetectionIo, TriggersNeverFallBelowTheRowAbove) {
    MultiDetectionIo page = Page(4);
    page.chooseTriggerItem(0, 2);
    EXPECT_EQ(page.trigger(0), 2);
    EXPECT_EQ(page.triggerList(1), QList<int>({2, 3}));
    EXPECT_EQ(page.trigger(1), 2);
    EXPECT_EQ(page.trigger(3), 2);
    // The argument is an index into the row's own list, not a trigger: item 1 of {2, 3} is trigger
    // 3. The rows below are raised with it.
    page.chooseTriggerItem(1, 1);
    EXPECT_EQ(page.trigger(1), 3);
    EXPECT_EQ(page.trigger(2), 3);
    EXPECT_EQ(page.triggerList(3), QList<int>({3}));
}

TEST(MultiDetectionIo, StoringNeedsAnOwnerForTheLastColumn) {
    MultiDetectionIo page = Page(3);
    SystemParams edit;
    edit.multi_detection_count = 2;
    page.click(0, 0, true);
    // Column 2, the last of three, has no owner yet; the refused store leaves the record's count
    // at 2.
    EXPECT_FALSE(page.store(edit));
    EXPECT_EQ(edit.multi_detection_count, 2);
    page.click(2, 2, true);
    page.setCutMode(1, MultiDetectionIo::kNotCut);
    ASSERT_TRUE(page.store(edit));
    EXPECT_EQ(edit.multi_detection_count, 3);
    EXPECT_EQ(edit.output_column_owner[0], 0);
    EXPECT_EQ(edit.output_column_owner[1], -1);
    EXPECT_EQ(edit.output_column_owner[2], 2);
    EXPECT_EQ(edit.cut_mode[1], MultiDetectionIo::kNotCut);
}

TEST(MultiDetectionIo, TheCountStaysWhereTheLoadAcceptsIt) {
    MultiDetectionIo page = Page(2);
    page.setDetections(10);
    EXPECT_EQ(page.detections(), MultiDetectionIo::kMaxDetections);
    page.click(7, 7, true);
    // Lowering the count also drops the owner of a column that no longer exists.
    page.setDetections(4);
    EXPECT_EQ(page.owner(7), -1);
}

}  // namespace
