// Frames of a GenICam camera on their way to the station: which are refused, and the one-pass
// conversion (grey, colour, mirror).
#include <gtest/gtest.h>

#include <vector>

#include "camera/CameraTypes.h"
#include "camera/genicam/GenICamFrame.h"

namespace {

// Builds a complete image frame. The size is passed separately from the dimensions so that a case
// can claim more or fewer bytes than the picture needs.
GenICamFrameInfo Frame(int width, int height, quint32 format, std::size_t size) {
    GenICamFrameInfo frame;
    frame.complete = true;
    frame.image = true;
    frame.width = width;
    frame.height = height;
    frame.pixelFormat = format;
    frame.size = size;
    return frame;
}

// One frame with the format the station expects and the verdict due; the station's own size is 8 x
// 4 in each case.
struct CheckCase {
    const char* name;
    GenICamFrameInfo frame;
    quint32 expectedFormat;
    GenICamFrameCheck check;
};

}  // namespace

TEST(GenICamFrameTest, RefusesEveryFrameThatDoesNotFitTheStation) {
    // Size, format and length are all right in this frame and the next, so only the cleared flag
    // can cause the refusal.
    GenICamFrameInfo incomplete = Frame(8, 4, kPixelMono8, 32);
    incomplete.complete = false;
    GenICamFrameInfo chunk = Frame(8, 4, kPixelMono8, 32);
    chunk.image = false;
    // An 8 x 4 frame needs 32 bytes in grey, 96 in RGB and 128 in BGRA, so 31 and 127 are one byte
    // short, while a buffer of 40 for grey is accepted. The unknown format equals the expected one
    // and is still refused: matching is not enough, the format must also be one that can be
    // converted.
    const CheckCase cases[] = {
        {"exact grey", Frame(8, 4, kPixelMono8, 32), kPixelMono8, GenICamFrameCheck::Accepted},
        {"longer buffer", Frame(8, 4, kPixelMono8, 40), kPixelMono8, GenICamFrameCheck::Accepted},
        {"exact colour", Frame(8, 4, kPixelRgb8, 96), kPixelRgb8, GenICamFrameCheck::Accepted},
        {"incomplete", incomplete, kPixelMono8, GenICamFrameCheck::Incomplete},
        {"no image", chunk, kPixelMono8, GenICamFrameCheck::NotImage},
        {"wider", Frame(9, 4, kPixelMono8, 36), kPixelMono8, GenICamFrameCheck::OtherSize},
        {"lower", Frame(8, 3, kPixelMono8, 24), kPixelMono8, GenICamFrameCheck::OtherSize},
        {"other format", Frame(8, 4, kPixelRgb8, 96), kPixelMono8, GenICamFrameCheck::OtherFormat},
        {"unknown format", Frame(8, 4, 0x01100007, 64), 0x01100007, GenICamFrameCheck::OtherFormat},
        {"truncated grey", Frame(8, 4, kPixelMono8, 31), kPixelMono8, GenICamFrameCheck::Truncated},
        {"truncated colour", Frame(8, 4, kPixelBgra8, 127), kPixelBgra8,
         GenICamFrameCheck::Truncated},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckGenICamFrame(c.frame, 8, 4, c.expectedFormat), c.check)
            << GenICamFrameCheckName(CheckGenICamFrame(c.frame, 8, 4, c.expectedFormat));
    }
}

// A 3 x 2 grey picture, pixel value = 10 * row + column.
TEST(GenICamFrameTest, GreyFramesAreCopiedAndMirroredInOnePass) {
    const std::vector<uchar> source = {0, 1, 2, 10, 11, 12};
    struct Case {
        bool horizontal;
        bool vertical;
        std::vector<uchar> expected;
    };
    // Horizontal mirroring reverses each row, so 10, 11, 12 becomes 12, 11, 10; vertical mirroring
    // swaps the rows. Both together read the picture backwards from its last pixel.
    const Case cases[] = {
        {false, false, {0, 1, 2, 10, 11, 12}},
        {true, false, {2, 1, 0, 12, 11, 10}},
        {false, true, {10, 11, 12, 0, 1, 2}},
        {true, true, {12, 11, 10, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.horizontal << c.vertical);
        // The filler 0xee occurs in no expected picture, so a byte the conversion leaves unwritten
        // shows up as a difference.
        std::vector<uchar> out(FrameLength(3, 2, false), 0xee);
        ConvertGenICamFrame(source.data(), 3, 2, kPixelMono8, false, c.horizontal, c.vertical,
                            out.data());
        EXPECT_EQ(out, c.expected);
    }
}

TEST(GenICamFrameTest, ColourFramesBecomeBlueGreenRedZero) {
    // The RGB and BGRA sources describe the same two pixels and must give the same output. The
    // fourth byte, 99, must not come through: it is replaced by zero.
    const uchar grey[] = {7, 200};
    const uchar rgb[] = {1, 2, 3, 4, 5, 6};
    const uchar bgra[] = {3, 2, 1, 99, 6, 5, 4, 99};
    struct Case {
        const char* name;
        const uchar* source;
        quint32 format;
        std::vector<uchar> expected;
    };
    const Case cases[] = {
        {"grey", grey, kPixelMono8, {7, 7, 7, 0, 200, 200, 200, 0}},
        {"rgb", rgb, kPixelRgb8, {3, 2, 1, 0, 6, 5, 4, 0}},
        {"bgra", bgra, kPixelBgra8, {3, 2, 1, 0, 6, 5, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two colour pixels take eight bytes, and the filler again exposes a fourth byte that was
        // not set to zero.
        std::vector<uchar> out(FrameLength(2, 1, true), 0xee);
        ConvertGenICamFrame(c.source, 2, 1, c.format, true, false, false, out.data());
        EXPECT_EQ(out, c.expected);
    }
    // Grey output from a colour camera: luminance.
    const uchar white[] = {255, 255, 255};
    // White has to stay exactly 255, which fails if the channel weights add up to less than one or
    // the result is cut too low.
    uchar out = 0;
    ConvertGenICamFrame(white, 1, 1, kPixelRgb8, false, false, false, &out);
    EXPECT_EQ(out, 255);
}
