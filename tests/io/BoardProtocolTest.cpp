/*
 * Checks the serial framing of the board and the poll session built on it, using byte arrays
 * alone, with no port or thread. Frames made by the builders are compared byte for byte with
 * literals, then fed to the parsers whole, split or damaged. Parsers and sessions keep state
 * between calls, so the order of the Feed, Receive and NextPollFrame calls within a test matters,
 * and each test starts with fresh objects.
 */
#include <gtest/gtest.h>

#include "io/BoardProtocol.h"

using namespace BoardProtocol;

namespace {

// Takes ints so that values such as 0xF5 need no cast at the call. Appending one by one also keeps
// zero bytes, which a C string literal would end at.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(uint8_t(v)));
    }
    return out;
}

}  // namespace

TEST(BoardProtocol, CommandFramesByteForByte) {
    // The fifth byte is the low byte of the sum of the four before it: for 0x3FF, 0x5F + 0x01 +
    // 0xFF + 0x03 = 0x162, sent as 0x62. The data word goes low byte first.
    struct Case {
        uint8_t command;
        uint16_t data;
        QByteArray expected;
    } cases[] = {
        {kStatusPoll, 0, Bytes({0x5F, 0x02, 0x00, 0x00, 0x61, 0xF5})},
        {kSetOutputs, 0x004, Bytes({0x5F, 0x01, 0x04, 0x00, 0x64, 0xF5})},
        {kSetOutputs, 0x3FF, Bytes({0x5F, 0x01, 0xFF, 0x03, 0x62, 0xF5})},
        {kAuxQuery3, 0, Bytes({0x5F, 0x03, 0x00, 0x00, 0x62, 0xF5})},
        {kAuxQuery4, 0, Bytes({0x5F, 0x04, 0x00, 0x00, 0x63, 0xF5})},
    };
    for (const Case& c : cases) {
        // Hex text makes a mismatch readable, and the cast to int prints the command as a number
        // instead of a character.
        EXPECT_EQ(BuildCommandFrame(c.command, c.data).toHex(' '), c.expected.toHex(' '))
            << int(c.command);
    }
}

TEST(BoardProtocol, StatusReplyLayoutAndWords) {
    const QByteArray frame = BuildStatusReply(0x2A5, 0x105);
    // Input word first, then output word, each low byte first. The six bytes before the checksum
    // add up to 0x10E, hence 0x0E.
    EXPECT_EQ(frame.toHex(' '), Bytes({0x5F, 0x02, 0xA5, 0x02, 0x05, 0x01, 0x0E, 0xF5}).toHex(' '));

    ReplyParser parser;
    const auto replies = parser.Feed(frame);
    // Must stop the test here, as indexing an empty result below would be undefined.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].InputWord(), 0x2A5u);
    EXPECT_EQ(replies[0].OutputWord(), 0x105u);
}

TEST(BoardProtocol, UpperBitsOfStatusWordsAreIgnored) {
    // d1 = 0xFE and d3 = 0xFD carry garbage above bit 1.
    ReplyParser parser;
    // Only the low two bits of the high bytes count: 0xFE & 3 = 2 gives 0x201, and 0xFD & 3 = 1
    // gives 0x104.
    const auto replies = parser.Feed(BuildReplyFrame(kStatusReply, {0x01, 0xFE, 0x04, 0xFD}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].InputWord(), 0x201u);
    EXPECT_EQ(replies[0].OutputWord(), 0x104u);
}

// Each case feeds the chunks in order and expects the input words of the frames found.
TEST(BoardProtocol, ResynchronisesOverGarbage) {
    const QByteArray a = BuildStatusReply(0x001, 0);
    const QByteArray b = BuildStatusReply(0x002, 0);
    QByteArray badChecksum = a;
    // In an eight-byte reply, index 6 is the checksum and index 7 the trailer, so each copy breaks
    // just one of the two checks.
    badChecksum[6] = char(badChecksum[6] + 1);
    QByteArray badTrailer = a;
    badTrailer[7] = char(0xF4);

    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<uint32_t> inputs;
        int pendingAfter;
    } cases[] = {
        {"split in two reads", {a.left(3), a.mid(3)}, {0x001}, 0},
        {"split byte by byte then second frame",
         {a.left(1), a.mid(1, 1), a.mid(2, 5), a.mid(7) + b},
         {0x001, 0x002},
         0},
        {"stray byte before a frame", {Bytes({0x00}) + a}, {0x001}, 0},
        {"stray header byte before a frame", {Bytes({0x5F}) + a}, {0x001}, 0},
        {"bad checksum then valid frame", {badChecksum + b}, {0x002}, 0},
        {"bad trailer then valid frame", {badTrailer + b}, {0x002}, 0},
        // A valid frame that starts inside the corrupt one is found byte by byte.
        {"valid frame inside a corrupt one", {a.left(3) + b}, {0x002}, 0},
        {"incomplete tail stays pending", {a + b.left(5)}, {0x001}, 5},
        {"only garbage", {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})}, {}, 7},
    };
    for (const Case& c : cases) {
        // A new parser for each case, since bytes left pending by one would run into the next.
        ReplyParser parser;
        std::vector<uint32_t> inputs;
        for (const QByteArray& chunk : c.chunks) {
            for (const ReplyFrame& r : parser.Feed(chunk)) {
                inputs.push_back(r.InputWord());
            }
        }
        EXPECT_EQ(inputs, c.inputs) << c.name;
        // Fewer than eight bytes cannot be judged as a reply and stay buffered: nine garbage bytes
        // lose two from the front and leave 7.
        EXPECT_EQ(parser.Pending(), c.pendingAfter) << c.name;
    }
}

TEST(BoardProtocol, BufferKeepsOnlyWhatFits) {
    ReplyParser parser;
    // 1020 bytes that never form a frame leave 7 pending; then 1100 more: only 1017 fit.
    parser.Feed(QByteArray(1020, char(0x11)));
    EXPECT_EQ(parser.Pending(), 7);
    parser.Feed(QByteArray(1100, char(0x11)));
    // The 7 pending bytes plus 1017 fill 1024; the other 83 are dropped and counted.
    EXPECT_EQ(parser.Overflowed(), 1100 - 1017);
    EXPECT_EQ(parser.Pending(), 7);
    // The stream recovers with the next valid frame.
    EXPECT_EQ(parser.Feed(BuildStatusReply(0x3, 0)).size(), 1u);
}

TEST(BoardProtocol, CommandParserFindsCommandsInNoise) {
    CommandParser parser;
    // A noise byte and four of the six command bytes: nothing is complete until the next feed
    // brings the last two.
    const QByteArray stream = Bytes({0xAA}) + BuildCommandFrame(kSetOutputs, 0x205).left(4);
    EXPECT_TRUE(parser.Feed(stream).empty());
    const auto commands =
        parser.Feed(BuildCommandFrame(kSetOutputs, 0x205).mid(4) + BuildCommandFrame(2, 0));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, kSetOutputs);
    EXPECT_EQ(commands[0].data, 0x205);
    EXPECT_EQ(commands[1].command, kStatusPoll);
}

TEST(PollSession, DifferingBoardOutputsAskForOneRewrite) {
    PollSession session;
    // Two status frames in one pass both differ: still one rewrite of the wanted word.
    const auto pass =
        session.Receive(BuildStatusReply(0, 0x005) + BuildStatusReply(0, 0x005), 0x004);
    EXPECT_TRUE(pass.outputsDiffer);
    EXPECT_EQ(pass.statusFrames, 2);
    EXPECT_EQ(PollSession::SetOutputsFrame(0x004).toHex(' '),
              Bytes({0x5F, 0x01, 0x04, 0x00, 0x64, 0xF5}).toHex(' '));

    // The session compares afresh on each call, so the earlier difference does not linger once the
    // board reports the wanted word.
    EXPECT_FALSE(session.Receive(BuildStatusReply(0, 0x004), 0x004).outputsDiffer);
    // Only the ten signal bits of the wanted word count.
    EXPECT_FALSE(session.Receive(BuildStatusReply(0, 0x004), 0xFFFFFC04u).outputsDiffer);
    EXPECT_EQ(PollSession::SetOutputsFrame(0xFFFFFC04u).toHex(' '),
              Bytes({0x5F, 0x01, 0x04, 0x00, 0x64, 0xF5}).toHex(' '));
    // No status frame, nothing to compare.
    EXPECT_FALSE(session.Receive(QByteArray(), 0x004).outputsDiffer);
}

TEST(PollSession, InputWordsInArrivalOrderAndOtherTypesIgnored) {
    PollSession session;
    // The middle frame is well formed but of type 9, so it adds neither an input word nor an
    // auxiliary count.
    const auto pass = session.Receive(
        BuildStatusReply(0x1, 0) + BuildReplyFrame(9, {1, 2, 3, 4}) + BuildStatusReply(0x3, 0), 0);
    EXPECT_EQ(pass.inputWords, (std::vector<uint32_t>{0x1, 0x3}));
    EXPECT_EQ(pass.auxFrames, 0);
}

TEST(PollSession, PollScheduleAndAuxiliaryTable) {
    PollSession session;
    const QByteArray poll = BuildCommandFrame(kStatusPoll, 0);
    for (int pass = 1; pass <= 420; ++pass) {
        const QByteArray frame = session.NextPollFrame();
        // Maps the pass to 1..210: pass 210 stays 210 and pass 211 becomes 1. Running two cycles
        // shows that the schedule repeats.
        const int inCycle = (pass - 1) % 210 + 1;
        const uint8_t expected =
            inCycle == 200 ? kAuxQuery3 : (inCycle == 210 ? kAuxQuery4 : kStatusPoll);
        ASSERT_EQ(uint8_t(frame[1]), expected) << "pass " << pass;
        if (expected == kAuxQuery3) {
            // Replies to query 3 fill slots from 0.
            session.Receive(BuildAuxReply(kAuxReply3, 0x11223344) + BuildAuxReply(kAuxReply3, 7),
                            0);
        }
        if (expected == kAuxQuery4) {
            // Replies to query 4 fill slots from 8; nine of them run past slot 15 and drop.
            QByteArray replies;
            // Values 100 to 107 land in slots 8 to 15, and 108 has no slot left.
            for (uint32_t v = 100; v < 109; ++v) {
                replies += BuildAuxReply(kAuxReply4, v);
            }
            session.Receive(replies, 0);
        }
    }
    // Pass 420 closes the second cycle, so the counter is back at its start.
    EXPECT_EQ(session.passCounter(), 0);
    EXPECT_EQ(session.auxTable()[0], 0x11223344u);
    EXPECT_EQ(session.auxTable()[1], 7u);
    EXPECT_EQ(session.auxTable()[8], 100u);
    EXPECT_EQ(session.auxTable()[15], 107u);
    // The index advances for the dropped reply too: 8 + 9 = 17. It is therefore no valid slot
    // number here, and the next query has to set it again before replies are stored.
    EXPECT_EQ(session.auxIndex(), 17);
}
