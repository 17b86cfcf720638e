/*
 * Checks what is drawn on and written about a detection result: limit texts, region labels, the
 * verdict, region outlines and the caption that says how an alarm was cleared. Text functions are
 * compared with literal strings. Drawn images are checked by counting red or green pixels in
 * chosen bands, so the tests do not hang on exact glyph shapes. SaveFailImage renders into an
 * archive slot, and UpdateFailImage later adds a caption there and moves the archive state on.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "app/AppGlobals.h"
#include "archive/ArchiveSlots.h"
#include "archive/ResultImage.h"
#include "support/MonitorTest.h"

namespace {

// Pixels of the rectangle whose colour is mostly red / green.
int CountColour(const QImage& image, const QRect& area, bool red) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int main = red ? c.red() : c.green();
            const int other = red ? c.green() : c.red();
            // Grey and white have equal channels and fail this test, so the frame itself is not
            // counted. The thresholds leave room for blended edges of text.
            if (main > 150 && other < 80 && c.blue() < 80) {
                ++n;
            }
        }
    }
    return n;
}

// On black, a coloured pixel can only come from drawing.
QImage BlackFrame(int width, int height) {
    QImage frame(width, height, QImage::Format_Grayscale8);
    frame.fill(0);
    return frame;
}

class EnglishTexts : public MonitorTest {
  protected:
    // The expected captions are the English ones, which index 1 selects.
    void SetUp() override { g_languageIndex = 1; }
};

struct LimitCase {
    int code;
    int paramB;
    int paramC;
    bool displayAll;
    const char* expected;
};

class LimitText : public ::testing::TestWithParam<LimitCase> {};

// Code 9 packs its limits into the 16-bit halves of each parameter. 65616 is 1 x 65536 + 80 and
// 1310840 is 20 x 65536 + 120, so the low halves give "80--120". A low half of 0xFFEC is read as
// signed, hence -20. The last argument, 100, is what code 0 shows when displayAll is off.
TEST_P(LimitText, FollowsTheRegionFunction) {
    const LimitCase& c = GetParam();
    EXPECT_EQ(RegionLimitText(c.code, c.paramB, c.paramC, c.displayAll, 100),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LimitText,
    ::testing::Values(LimitCase{6, 80, 5, false, "80"}, LimitCase{1, 10, 200, false, "10--200"},
                      LimitCase{9, 65616, 1310840, false, "80--120"},
                      LimitCase{9, 65536 + 0xFFEC, 1310840, false, "-20--120"},
                      LimitCase{0, 7, 150, true, "150"}, LimitCase{0, 7, 150, false, "100"},
                      LimitCase{4, 7, 300, false, "300"}, LimitCase{7, 7, 4, true, "4"}));

struct LabelCase {
    int regionCount;
    int rectLeft;
    const char* expected;
};

class LabelText : public ::testing::TestWithParam<LabelCase> {};

// The full label is number:limit/measured, here 2:80/37, and the short one drops the limit. Ten
// regions still get the full form and eleven do not. In an image 1280 wide, a left edge of 1115
// keeps it and 1116 (1280 - 164) shortens it.
TEST_P(LabelText, ShortensCrowdedAndRightEdgeLabels) {
    ResultRegionView region;
    region.number = 2;
    region.rect = QRect(GetParam().rectLeft, 300, 50, 50);
    region.measured = 37;
    region.limitText = QStringLiteral("80");
    EXPECT_EQ(RegionLabelText(region, GetParam().regionCount, 1280),
              QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelText,
                         ::testing::Values(LabelCase{3, 100, "2:80/37"},
                                           LabelCase{10, 100, "2:80/37"},
                                           LabelCase{11, 100, "2:37"}, LabelCase{3, 1116, "2:37"},
                                           LabelCase{3, 1115, "2:80/37"}));

// The bands are in image pixels and belong to one width: at 1280 the verdict is looked for from y
// 55, at 640 from y 5.
struct VerdictCase {
    int width;
    bool ok;
    bool door;
    QRect textBand;   // where the verdict is written
    QRect emptyBand;  // where it must not be
    QRect doorBand;   // where the safety-door caption goes
};

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, IsWrittenWhereTheImageSizeWantsIt) {
    const VerdictCase& c = GetParam();
    ResultImageInput input;
    // A 16:9 frame: 1280 gives a height of 720, 640 gives 360.
    input.frame = BlackFrame(c.width, c.width * 9 / 16);
    input.ok = c.ok;
    input.doorTriggered = c.door;
    const RenderedResultImage out = RenderResultImage(input);
    ASSERT_EQ(out.image.format(), QImage::Format_RGB32);
    // The verdict is red for NG and green for OK, so !ok picks the colour to count.
    EXPECT_GT(CountColour(out.image, c.textBand, !c.ok), 20);
    EXPECT_EQ(CountColour(out.image, c.emptyBand, !c.ok), 0);
    if (c.door) {
        // The door caption shares the colour of the verdict, so its band is kept apart from the
        // verdict's band.
        EXPECT_GT(CountColour(out.image, c.doorBand, !c.ok), 20);
    } else {
        EXPECT_EQ(CountColour(out.image, c.doorBand, !c.ok), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Verdict,
                         ::testing::Values(VerdictCase{1280, false, false, QRect(0, 55, 80, 30),
                                                       QRect(0, 0, 200, 50), QRect(0, 88, 300, 25)},
                                           VerdictCase{1280, true, true, QRect(0, 55, 80, 30),
                                                       QRect(0, 0, 200, 50), QRect(0, 88, 300, 25)},
                                           VerdictCase{640, false, true, QRect(0, 5, 50, 22),
                                                       QRect(0, 60, 200, 60),
                                                       QRect(0, 32, 300, 25)}));

TEST(ResultImage, RegionsInTheirColoursAndTheFirstNgRegionNamesTheFile) {
    ArchiveSlots archive;
    QImage frame(400, 300, QImage::Format_Grayscale8);
    frame.fill(90);
    ResultImageInput input;
    input.frame = frame;
    input.ok = false;
    int shapesDrawn = 0;
    for (int i = 1; i <= 3; ++i) {
        ResultRegionView region;
        region.number = i;
        region.ok = i == 1;
        // The left edges are 40, 140 and 240, far enough apart that an outline can be counted
        // without touching its neighbour.
        region.rect = QRect(40 + 100 * (i - 1), 150, 60, 60);
        region.anchor = region.rect.topLeft();
        // The rectangle is captured by value because region ends with this loop turn, while the
        // shape is drawn later, in SaveFailImage. The counter is captured by reference and lives
        // until the end of the test.
        region.drawShape = [&shapesDrawn, rect = region.rect](QPainter& p) {
            ++shapesDrawn;
            p.drawRect(rect);
        };
        if (!region.ok) {
            region.blobBoxes = {QRect(region.rect.left() + 10, 250, 20, 20)};
        }
        input.regions.append(region);
    }
    SaveFailImage(archive, 1, 0, false, input);
    EXPECT_EQ(shapesDrawn, 3);
    // Regions 2 and 3 are both NG; the lower one, which comes first, gives the prefix.
    EXPECT_EQ(archive.Prefix(1, 0), 2);
    const QImage image = archive.Image(1, 0, ArchiveSlots::kNgSlot);
    ASSERT_FALSE(image.isNull());
    // One column along the left edge, 60 pixels high. Asking for more than 40 leaves room for a
    // label or line that covers part of it.
    EXPECT_GT(CountColour(image, QRect(40, 150, 1, 60), false), 40);  // region 1 outline
    EXPECT_GT(CountColour(image, QRect(140, 150, 1, 60), true), 40);  // region 2 outline
    EXPECT_GT(CountColour(image, QRect(150, 250, 20, 1), true), 15);  // region 2 blob box
    // This point lies outside the shapes, so the grey value 90 must come through the conversion to
    // colour unchanged.
    EXPECT_EQ(image.pixelColor(20, 290), QColor(90, 90, 90));         // frame kept as grey
    EXPECT_TRUE(archive.Image(1, 0, ArchiveSlots::kOkSlot).isNull());

    // A later render keeps the prefix already set until the image thread resets it.
    input.regions[1].ok = true;
    // Region 3 is now the first NG region, yet the prefix stays 2.
    SaveFailImage(archive, 1, 0, false, input);
    EXPECT_EQ(archive.Prefix(1, 0), 2);
}

struct CaptionCase {
    int state;
    bool applies;
    const char* text;
    int next;
};

// WithParamInterface adds the parameter alone, since the fixture already brings its test base
// class along through MonitorTest.
class Caption : public EnglishTexts, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Caption, NamesHowTheAlarmWasCleared) {
    const CaptionCase& c = GetParam();
    const ArchiveCaption caption = CaptionForState(static_cast<ArchiveState>(c.state));
    EXPECT_EQ(caption.applies, c.applies);
    // Where no caption applies, the text and next state in the table are fillers and are not
    // compared.
    if (c.applies) {
        EXPECT_EQ(caption.text, QString::fromLatin1(c.text));
        EXPECT_EQ(static_cast<int>(caption.nextState), c.next);
    }
}

// A re-detected alarm is captioned twice, 7 to 8 for the NG image and 8 to 10 for the OK image;
// states 4 and 5 go straight to 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Caption,
    ::testing::Values(CaptionCase{4, true, "Alarm clear method:Don't Detect", 9},
                      CaptionCase{5, true, "Alarm clear method:Add As Temp", 9},
                      CaptionCase{7, true, "Alarm clear method:Re-detect", 8},
                      CaptionCase{8, true, "OK Image Re-detect", 10}, CaptionCase{3, false, "", 0},
                      CaptionCase{0, false, "", 0}));

TEST(ResultImage, UpdateFailImageCaptionsTheHeldImageOnly) {
    ArchiveSlots archive;
    // Stored as RGB32, because a grey image could not hold the red caption.
    archive.Store(0, 1, ArchiveSlots::kNgSlot,
                  BlackFrame(1280, 720).convertToFormat(QImage::Format_RGB32));
    ArchiveState state = ArchiveState::NgHeld;
    // A held image whose alarm is not yet cleared gets no caption: the call returns false and
    // leaves state and picture as they were.
    EXPECT_FALSE(UpdateFailImage(archive, 0, 1, ArchiveSlots::kNgSlot, &state));
    EXPECT_EQ(state, ArchiveState::NgHeld);
    EXPECT_EQ(CountColour(archive.Image(0, 1, ArchiveSlots::kNgSlot), QRect(55, 55, 300, 30), true),
              0);
    // Setting the cleared state by hand stands for the operator's action; the same call now draws
    // the caption and advances the state through the pointer.
    state = ArchiveState::ClearedByRedetect;
    EXPECT_TRUE(UpdateFailImage(archive, 0, 1, ArchiveSlots::kNgSlot, &state));
    EXPECT_EQ(state, ArchiveState::RedetectCaptioned);
    EXPECT_GT(CountColour(archive.Image(0, 1, ArchiveSlots::kNgSlot), QRect(55, 55, 300, 30), true),
              20);
}

}  // namespace
