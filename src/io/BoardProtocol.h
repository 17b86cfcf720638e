#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

// Byte-level protocol of the IO board: 6-byte command frames to the board, 8-byte reply frames
// from it. Everything here is pure: no port, no lock, no clock, so it is tested byte for byte and
// shared with the board simulator.
namespace BoardProtocol {

constexpr uint8_t kHeader = 0x5F;
constexpr uint8_t kTrailer = 0xF5;
constexpr int kCommandFrameSize = 6;
constexpr int kReplyFrameSize = 8;
constexpr int kReceiveBufferSize = 1024;
// Ten inputs and ten outputs: bits 0..9 of a word, bit n-1 = signal n.
constexpr uint32_t kSignalMask = 0x3FF;

enum Command : uint8_t {
    kSetOutputs = 1,
    kStatusPoll = 2,
    kAuxQuery3 = 3,
    kAuxQuery4 = 4,
};

enum ReplyType : uint8_t {
    kStatusReply = 2,
    kAuxReply3 = 3,
    kAuxReply4 = 4,
};

struct CommandFrame {
    uint8_t command = 0;
    uint16_t data = 0;
};

struct ReplyFrame {
    uint8_t type = 0;
    std::array<uint8_t, 4> data{};

    // Status frames: ten-bit words; the upper six bits of d1 and d3 are not signals.
    uint32_t InputWord() const { return data[0] | ((data[1] & 0x03u) << 8); }
    uint32_t OutputWord() const { return data[2] | ((data[3] & 0x03u) << 8); }
    // Auxiliary frames: 32-bit value, little-endian.
    uint32_t AuxValue() const {
        return uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
               (uint32_t(data[3]) << 24);
    }
};

// Sum of the bytes modulo 256.
uint8_t Checksum(const uint8_t* bytes, int count);

QByteArray BuildCommandFrame(uint8_t command, uint16_t data);
QByteArray BuildReplyFrame(uint8_t type, const std::array<uint8_t, 4>& data);
// Status reply as the board sends it: the input word and the outputs it has applied.
QByteArray BuildStatusReply(uint32_t inputWord, uint32_t outputWord);
QByteArray BuildAuxReply(uint8_t type, uint32_t value);

// Bytes not yet consumed, at most kReceiveBufferSize of them. Feed appends what fits (the rest
// is dropped) and takes out every frame that checks; bytes that cannot start a valid frame are
// skipped one at a time, so a valid frame inside garbage is still found. Fewer than a frame's
// worth of bytes stay for the next feed.
template <int FrameSize>
class FrameBuffer {
  public:
    // Returns the frames found, in order, as raw FrameSize-byte arrays.
    std::vector<std::array<uint8_t, FrameSize>> Feed(const char* bytes, int count);
    int Pending() const { return m_size; }
    // Bytes dropped because the buffer was full, since construction.
    long long Overflowed() const { return m_overflowed; }

  private:
    std::array<uint8_t, kReceiveBufferSize> m_buffer{};
    int m_size = 0;
    long long m_overflowed = 0;
};

// Replies from the board, as the IO thread parses them.
class ReplyParser {
  public:
    std::vector<ReplyFrame> Feed(const QByteArray& bytes);
    int Pending() const { return m_buffer.Pending(); }
    long long Overflowed() const { return m_buffer.Overflowed(); }

  private:
    FrameBuffer<kReplyFrameSize> m_buffer;
};

// Commands to the board, as a board (the simulator) parses them.
class CommandParser {
  public:
    std::vector<CommandFrame> Feed(const QByteArray& bytes);
    int Pending() const { return m_buffer.Pending(); }

  private:
    FrameBuffer<kCommandFrameSize> m_buffer;
};

// The IO thread's side of the protocol, one pass at a time: which command to send, how the
// replies of the pass are handled, and whether the outputs need rewriting.
class PollSession {
  public:
    struct PassResult {
        // Input words of the status frames of this pass, in arrival order.
        std::vector<uint32_t> inputWords;
        // A status frame showed outputs other than the wanted ones: send SetOutputsFrame once.
        bool outputsDiffer = false;
        int statusFrames = 0;
        int auxFrames = 0;
    };

    // Parses the bytes received since the last pass against the wanted output word.
    PassResult Receive(const QByteArray& bytes, uint32_t wantedOutputs);
    // Counts the pass and returns its command frame: auxiliary query 3 on the 200th pass,
    // query 4 on the 210th (which restarts the count), the status poll otherwise.
    QByteArray NextPollFrame();

    static QByteArray SetOutputsFrame(uint32_t wantedOutputs);

    int passCounter() const { return m_passCounter; }
    const std::array<uint32_t, 16>& auxTable() const { return m_auxTable; }
    int auxIndex() const { return m_auxIndex; }

  private:
    ReplyParser m_parser;
    int m_passCounter = 0;
    int m_auxIndex = 0;
    std::array<uint32_t, 16> m_auxTable{};
};

}  // namespace BoardProtocol
