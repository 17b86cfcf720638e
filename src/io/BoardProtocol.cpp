/*
 * Turns commands and replies into checksummed frames and recovers them from a byte stream that may
 * arrive split or with noise in it. Both parsers run on the same frame buffer, which checks
 * header, trailer and checksum before a frame is decoded. The poll session keeps its parser, pass
 * counter and auxiliary index across passes: NextPollFrame picks the query and sets the index, and
 * Receive then stores the auxiliary replies from there on.
 */
#include "io/BoardProtocol.h"

#include <algorithm>
#include <cstring>

namespace BoardProtocol {

uint8_t Checksum(const uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return uint8_t(sum & 0xFF);
}

QByteArray BuildCommandFrame(uint8_t command, uint16_t data) {
    uint8_t frame[kCommandFrameSize] = {kHeader, command, uint8_t(data & 0xFF), uint8_t(data >> 8),
                                        0,       kTrailer};
    // The sum covers header, command and both data bytes, so they must be filled in first. A
    // status poll with data 0 gives 0x5F + 0x02 = 0x61.
    frame[4] = Checksum(frame, 4);
    return QByteArray(reinterpret_cast<const char*>(frame), kCommandFrameSize);
}

QByteArray BuildReplyFrame(uint8_t type, const std::array<uint8_t, 4>& data) {
    uint8_t frame[kReplyFrameSize] = {kHeader, type,    data[0], data[1],
                                      data[2], data[3], 0,       kTrailer};
    frame[6] = Checksum(frame, 6);
    return QByteArray(reinterpret_cast<const char*>(frame), kReplyFrameSize);
}

QByteArray BuildStatusReply(uint32_t inputWord, uint32_t outputWord) {
    return BuildReplyFrame(kStatusReply,
                           {uint8_t(inputWord & 0xFF), uint8_t((inputWord >> 8) & 0x03),
                            uint8_t(outputWord & 0xFF), uint8_t((outputWord >> 8) & 0x03)});
}

QByteArray BuildAuxReply(uint8_t type, uint32_t value) {
    return BuildReplyFrame(
        type, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

template <int FrameSize>
std::vector<std::array<uint8_t, FrameSize>> FrameBuffer<FrameSize>::Feed(const char* bytes,
                                                                         int count) {
    // Feed leaves fewer than FrameSize bytes behind, so a reply buffer starts each call with room
    // for at least 1017 bytes. Beyond that the newest bytes are dropped.
    const int room = kReceiveBufferSize - m_size;
    const int taken = std::min(room, std::max(count, 0));
    m_overflowed += count - taken;
    std::memcpy(m_buffer.data() + m_size, bytes, size_t(taken));
    m_size += taken;

    std::vector<std::array<uint8_t, FrameSize>> frames;
    int pos = 0;
    while (m_size - pos >= FrameSize) {
        const uint8_t* f = m_buffer.data() + pos;
        if (f[0] == kHeader && f[FrameSize - 1] == kTrailer &&
            Checksum(f, FrameSize - 2) == f[FrameSize - 2]) {
            std::array<uint8_t, FrameSize> frame;
            std::memcpy(frame.data(), f, FrameSize);
            frames.push_back(frame);
            pos += FrameSize;
        } else {
            // Only one byte is skipped, because a header value inside the rejected bytes may start
            // the real frame.
            ++pos;
        }
    }
    // The unread tail moves to the front so that the next feed completes a split frame; source and
    // target may overlap, which memcpy does not allow.
    std::memmove(m_buffer.data(), m_buffer.data() + pos, size_t(m_size - pos));
    m_size -= pos;
    return frames;
}

// The template body is visible only here, so each frame size used elsewhere must be instantiated
// here to link.
template class FrameBuffer<kReplyFrameSize>;
template class FrameBuffer<kCommandFrameSize>;

std::vector<ReplyFrame> ReplyParser::Feed(const QByteArray& bytes) {
    std::vector<ReplyFrame> replies;
    for (const auto& raw : m_buffer.Feed(bytes.constData(), bytes.size())) {
        ReplyFrame reply;
        reply.type = raw[1];
        std::copy(raw.begin() + 2, raw.begin() + 6, reply.data.begin());
        replies.push_back(reply);
    }
    return replies;
}

std::vector<CommandFrame> CommandParser::Feed(const QByteArray& bytes) {
    std::vector<CommandFrame> commands;
    for (const auto& raw : m_buffer.Feed(bytes.constData(), bytes.size())) {
        commands.push_back(CommandFrame{raw[1], uint16_t(raw[2] | (raw[3] << 8))});
    }
    return commands;
}

PollSession::PassResult PollSession::Receive(const QByteArray& bytes, uint32_t wantedOutputs) {
    PassResult result;
    for (const ReplyFrame& reply : m_parser.Feed(bytes)) {
        switch (reply.type) {
            case kStatusReply:
                ++result.statusFrames;
                result.inputWords.push_back(reply.InputWord());
                // The wanted word can carry set bits above the ten signals (the port starts it at
                // -1); unmasked, it would never match a reply.
                if (reply.OutputWord() != (wantedOutputs & kSignalMask)) {
                    result.outputsDiffer = true;
                }
                break;
            case kAuxReply3:
            case kAuxReply4:
                ++result.auxFrames;
                // The slot follows from arrival order since the last query, not from the reply
                // type. Surplus replies advance the index but are not stored.
                if (m_auxIndex >= 0 && m_auxIndex < int(m_auxTable.size())) {
                    m_auxTable[size_t(m_auxIndex)] = reply.AuxValue();
                }
                ++m_auxIndex;
                break;
            default:
                break;
        }
    }
    return result;
}

QByteArray PollSession::NextPollFrame() {
    ++m_passCounter;
    if (m_passCounter == 200) {
        m_auxIndex = 0;
        return BuildCommandFrame(kAuxQuery3, 0);
    }
    if (m_passCounter == 210) {
        m_auxIndex = 8;
        // The cycle is 210 passes long; passes 201 to 209 send status polls, leaving time for the
        // replies to query 3 before the index jumps to 8.
        m_passCounter = 0;
        return BuildCommandFrame(kAuxQuery4, 0);
    }
    return BuildCommandFrame(kStatusPoll, 0);
}

QByteArray PollSession::SetOutputsFrame(uint32_t wantedOutputs) {
    return BuildCommandFrame(kSetOutputs, uint16_t(wantedOutputs & kSignalMask));
}

}  // namespace BoardProtocol
