// The outbox: order, the bound (oldest dropped and counted), a restart, a full disk.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "plant/PlantOutbox.h"

namespace {
// The payload is the running number, so order and gaps can be read from it. The id starts as 0 and
// is filled in by append.
QVector<PlantOutbox::Message> Batch(int first, int count) {
    QVector<PlantOutbox::Message> batch;
    for (int n = first; n < first + count; ++n) {
        batch.append({0, QStringLiteral("mm/M1/result"), QByteArray::number(n)});
    }
    return batch;
}

QList<QByteArray> Payloads(const QVector<PlantOutbox::Message>& messages) {
    QList<QByteArray> payloads;
    for (const auto& m : messages) {
        payloads << m.payload;
    }
    return payloads;
}
}  // namespace

// Seven messages go into an outbox limited to five, so "1" and "2" are dropped and counted.
TEST(PlantOutboxTest, KeepsOrderAndDropsTheOldestBeyondItsLimitAcrossARestart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outbox.db"));
    {
        // The inner scope destroys this outbox before a second one opens the same file.
        PlantOutbox outbox(path, 5);
        ASSERT_TRUE(outbox.open());
        auto first = Batch(1, 3);
        ASSERT_TRUE(outbox.append(first, 3));
        EXPECT_LT(first[0].id, first[1].id);
        auto second = Batch(4, 4);
        // The second argument is the sequence number stored with the batch; it is read back as 7
        // after the restart.
        ASSERT_TRUE(outbox.append(second, 7));
        EXPECT_EQ(outbox.count(), 5);
        EXPECT_EQ(outbox.dropped(), 2);
        const auto pending = outbox.after(0, 100);
        EXPECT_EQ(Payloads(pending), (QList<QByteArray>{"3", "4", "5", "6", "7"}));
        ASSERT_TRUE(outbox.remove({pending[0].id, pending[1].id}));
        EXPECT_EQ(outbox.count(), 3);
        // The given id itself is excluded: pending[2] is "5", so the result starts at "6".
        EXPECT_EQ(Payloads(outbox.after(pending[2].id, 100)), (QList<QByteArray>{"6", "7"}));
    }
    PlantOutbox reopened(path, 5);
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(reopened.count(), 3);
    // Still 2: the messages taken out with remove do not count as dropped.
    EXPECT_EQ(reopened.dropped(), 2);
    EXPECT_EQ(reopened.sequence(), 7);
    EXPECT_EQ(Payloads(reopened.after(0, 100)), (QList<QByteArray>{"5", "6", "7"}));
    auto more = Batch(8, 1);
    ASSERT_TRUE(reopened.append(more, 8));
    EXPECT_EQ(Payloads(reopened.after(0, 100)).last(), QByteArray("8"));
}

// A disk that fills up refuses the write as a whole and says so; what was in the outbox stays.
TEST(PlantOutboxTest, AFullDiskRefusesTheWholeBatch) {
    QTemporaryDir dir;
    PlantOutbox outbox(dir.filePath(QStringLiteral("outbox.db")), 100000);
    // Set before open, and with a limit of 100000 messages, so that space runs out here and not
    // the message bound.
    outbox.setMaxPages(8);
    ASSERT_TRUE(outbox.open());
    auto small = Batch(1, 2);
    ASSERT_TRUE(outbox.append(small, 2));
    QVector<PlantOutbox::Message> big;
    for (int n = 0; n < 50; ++n) {
        big.append({0, QStringLiteral("mm/M1/result"), QByteArray(2000, 'x')});
    }
    // The 50 payloads come to 100000 bytes. The sequence must stay at 2 as well, otherwise the
    // stored number would cover messages that were refused.
    EXPECT_FALSE(outbox.append(big, 52));
    EXPECT_FALSE(outbox.lastError().isEmpty());
    EXPECT_EQ(outbox.count(), 2);
    EXPECT_EQ(outbox.sequence(), 2);
    EXPECT_EQ(outbox.after(0, 100).size(), 2);
}
