// The IO board's byte stream, as the monitor (replies) and the simulator (commands) parse it,
// cut into reads of the sizes the first bytes give.
#include <algorithm>

#include "FuzzSupport.h"
#include "io/BoardProtocol.h"

using namespace BoardProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint32_t wanted = data[0] | (uint32_t(size > 1 ? data[1] : 0) << 8);
    PollSession session;
    ReplyParser replies;
    CommandParser commands;
    size_t pos = 0;
    size_t cut = 0;
    while (pos < size) {
        // Read sizes from the input itself: 1..64 bytes, or an oversized read now and then.
        const uint8_t c = data[cut++ % size];
        const size_t n = std::min(size - pos, c == 0xFF ? size_t(4096) : size_t(c % 64) + 1);
        const QByteArray chunk = FuzzBytes(data + pos, n);
        pos += n;

        const int before = replies.Pending();
        const auto frames = replies.Feed(chunk);
        FUZZ_CHECK(replies.Pending() >= 0 && replies.Pending() <= kReceiveBufferSize);
        FUZZ_CHECK(int(frames.size()) * kReplyFrameSize <= before + int(n));
        for (const ReplyFrame& f : frames) {
            // A frame taken out must be one the board could have sent.
            const QByteArray again = BuildReplyFrame(f.type, f.data);
            FUZZ_CHECK(again.size() == kReplyFrameSize);
            FUZZ_CHECK(f.InputWord() <= kSignalMask && f.OutputWord() <= kSignalMask);
        }
        for (const CommandFrame& f : commands.Feed(chunk)) {
            const QByteArray again = BuildCommandFrame(f.command, f.data);
            FUZZ_CHECK(again.size() == kCommandFrameSize);
        }
        FUZZ_CHECK(commands.Pending() >= 0 && commands.Pending() <= kReceiveBufferSize);

        const PollSession::PassResult pass = session.Receive(chunk, wanted);
        FUZZ_CHECK(int(pass.inputWords.size()) == pass.statusFrames);
        for (uint32_t word : pass.inputWords) {
            FUZZ_CHECK(word <= kSignalMask);
        }
        FUZZ_CHECK(session.NextPollFrame().size() == kCommandFrameSize);
    }
    return 0;
}
