// The interlock rules as a table: event, stage, settings and situation in, the outputs set and
// released out. Then the safety property over every event and a grid of settings: nothing that
// follows an NG or a hold ever releases the clamp.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "detection/InterlockRules.h"
#include "io/Signals.h"

namespace {

using E = InterlockEvent;
using Tweak = std::function<void(CycleSettings&, InterlockSituation&)>;

// Each row is run from default-constructed settings and a default situation, so it lists just what
// differs from those defaults. The initialisers below are positional, so the field order must stay
// as it is.
struct Row {
    const char* name;
    E event;
    // By the row names, 1 is the mould stage and 0 the product stage. Rows whose name mentions
    // neither still have to pass one.
    int stage;
    // Called without a null check, and an empty std::function throws when called, so a row with
    // nothing to change passes kPlain.
    Tweak tweak;
    // Outputs 1 to 10: '1' set, '0' released, '.' left alone.
    const char* outputs;
};

// Turns the changes into the same ten-character picture the rows use, so a mismatch prints both
// patterns and the differing output can be counted off. Set clamp plus set output 3, for example,
// reads "1.1.......".
std::string Shown(const OutputChanges& changes) {
    std::string text;
    // Outputs are numbered from 1, so output n ends up at text[n - 1].
    for (int signal = 1; signal <= 10; ++signal) {
        // Sets is asked first, so an output reported as both set and released would show as '1'.
        // An output reported as neither shows as '.', which keeps "left alone" distinct from
        // "released".
        text += changes.Sets(signal) ? '1' : changes.Releases(signal) ? '0' : '.';
    }
    return text;
}

// The do-nothing tweak. The rows copy it while kRows is initialised, so it has to be defined above
// the table.
const Tweak kPlain = [](CycleSettings&, InterlockSituation&) {};

// Neighbouring rows often differ in one setting or one fact, so a pair shows what that one thing
// changes. When a rule changes, look at the neighbours of the failing row too.
const Row kRows[] = {
    {"start holds the clamp", E::CycleStart, 0, kPlain, "1........."},
    {"start with a product stage holds the ejector too", E::CycleStart, 0,
     [](CycleSettings&, InterlockSituation& x) { x.productPending = true; }, "11........"},
    {"start with pre-cut leaves the clamp to the delay", E::CycleStart, 0,
     [](CycleSettings& s, InterlockSituation&) { s.preCut_tenths = 5; }, ".........."},
    {"start on input 1 with signal separation: the ejector, not the clamp", E::CycleStart, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         // The same pending product without separation answers "11........" above. Separation
         // splits that pair by input: this input holds just the ejector, the next row's input just
         // the clamp.
         s.signalSeparation = true;
         x.input = kInputMouldOpen;
         x.productPending = true;
     },
     ".1........"},
    {"start on input 3 with signal separation: the clamp, not the ejector", E::CycleStart, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         // Identical to the row before except for the input, so the input alone decides which of
         // the two outputs is held.
         s.signalSeparation = true;
         x.input = kInputEjectorBack;
         x.productPending = true;
     },
     "1........."},
    {"start in ejector-pulse mode ends the pulses but keeps the clamp held", E::CycleStart, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         // Outputs 2 and 4 to 10 are released, while output 3 stays '.', so a start in this mode
         // leaves output 3 as it was.
         s.ejectorPulseMode = true;
         x.productPending = true;
     },
     "10.0000000"},
    {"start in ejector-pulse mode with pre-cut ends every pulse", E::CycleStart, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         s.ejectorPulseMode = true;
         // Pre-cut turns output 1 from '1' in the row before to '0'. A plain start with pre-cut
         // leaves the clamp alone instead, so the release here comes from pre-cut and
         // ejector-pulse mode together.
         s.preCut_tenths = 5;
         x.productPending = true;
     },
     "00.0000000"},
    {"start in pulse mode changes nothing", E::CycleStart, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         // The product is pending on purpose: outside pulse mode that would hold clamp and
         // ejector, so the empty answer shows that pulse mode suppresses both.
         s.pulseMode = true;
         x.productPending = true;
     },
     ".........."},
    {"mould NG, no re-detection left: clamp and alarm", E::CameraNg, 1, kPlain, "1.1......."},
    {"mould NG, re-detection left, pre-cut: the delay holds the clamp", E::CameraNg, 1,
     [](CycleSettings& s, InterlockSituation& x) {
         // Both conditions are needed for the empty answer. The next row has the re-detection
         // without pre-cut and sets the clamp at once.
         s.preCut_tenths = 5;
         x.redetectLeft = 1;
     },
     ".........."},
    {"mould NG, re-detection left: clamp, no alarm yet", E::CameraNg, 1,
     [](CycleSettings&, InterlockSituation& x) { x.redetectLeft = 1; }, "1........."},
    {"product NG: ejector, clamp and alarm", E::CameraNg, 0, kPlain, "111......."},
    {"product NG without ejector control", E::CameraNg, 0,
     [](CycleSettings& s, InterlockSituation&) { s.noEjectorControlInProduct = true; },
     "1.1......."},
    {"product NG with signal separation leaves the clamp to the mould stage", E::CameraNg, 0,
     [](CycleSettings& s, InterlockSituation&) { s.signalSeparation = true; }, ".11......."},
    {"product NG in ejector-pulse mode: pulses later, no alarm", E::CameraNg, 0,
     [](CycleSettings& s, InterlockSituation&) { s.ejectorPulseMode = true; }, ".........."},
    {"NG in pulse mode: the verdict pulses later", E::CameraNg, 1,
     [](CycleSettings& s, InterlockSituation&) { s.pulseMode = true; }, ".........."},
    {"mould OK releases the clamp and output 5", E::StageOk, 1, kPlain, "0...0....."},
    {"mould OK with templates reloading keeps the clamp", E::StageOk, 1,
     [](CycleSettings&, InterlockSituation& x) { x.templatesReloading = true; }, "....0....."},
    {"product OK releases the ejector", E::StageOk, 0, kPlain, ".0..0....."},
    {"product OK in ejector-pulse mode leaves the ejector to its pulse", E::StageOk, 0,
     [](CycleSettings& s, InterlockSituation&) { s.ejectorPulseMode = true; }, "....0....."},
    {"OK in pulse mode releases output 5 only", E::StageOk, 1,
     [](CycleSettings& s, InterlockSituation&) { s.pulseMode = true; }, "....0....."},
    {"pulse verdict NG", E::PulseVerdict, 1,
     [](CycleSettings&, InterlockSituation& x) { x.ng = true; }, "101......."},
    {"pulse verdict OK", E::PulseVerdict, 1, kPlain, "010......."},
    {"NG alarm holds the clamp", E::StageNgAlarm, 1, kPlain, "1........."},
    {"product alarm cleared: the mould is still unjudged", E::ProductAlarmCleared, 0, kPlain,
     "100......."},
    {"mould OK shown holds the ejector for the next product", E::StageOkShown, 1,
     [](CycleSettings& s, InterlockSituation& x) {
         // Both facts are needed: the next row keeps this setting but has no product stage, and
         // the ejector is left alone.
         s.cutEjectorWhenClamping = true;
         x.productStageEnabled = true;
     },
     ".1........"},
    {"mould OK shown without a product stage", E::StageOkShown, 1,
     [](CycleSettings& s, InterlockSituation&) { s.cutEjectorWhenClamping = true; }, ".........."},
    {"product pulse NG sets its groups and the ejector", E::ProductPulseNg, 0,
     [](CycleSettings&, InterlockSituation& x) { x.ngGroups = 0b101; }, "11.1......"},
    {"ejector pulse ends, mould unjudged: group N1 keeps the clamp", E::EjectorPulseEnded, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         // Bits 0 and 2 of ngGroups belong to outputs 1 and 4, as the product pulse row above
         // shows. Output 4 is released with the ejector, but output 1 is also the clamp and stays
         // untouched while the mould is pending.
         s.ejectorPulseMode = true;
         x.ngGroups = 0b101;
         x.mouldPending = true;
     },
     ".0.0......"},
    {"ejector pulse ends, mould judged", E::EjectorPulseEnded, 0,
     [](CycleSettings& s, InterlockSituation& x) {
         // The same groups without mouldPending: nothing needs the clamp any more, so output 1 is
         // released along with outputs 2 and 4.
         s.ejectorPulseMode = true;
         x.ngGroups = 0b101;
     },
     "00.0......"},
    {"manual product stage in an alarm", E::ManualStageInAlarm, 0, kPlain, "11........"},
    {"manual mould stage in an alarm, pulse mode", E::ManualStageInAlarm, 1,
     [](CycleSettings& s, InterlockSituation&) { s.pulseMode = true; }, ".........."},
    {"detection started holding the clamp", E::DetectionStarted, 0,
     [](CycleSettings&, InterlockSituation& x) { x.holdClamp = true; }, "1........."},
    {"detection started, ejector cut when clamping", E::DetectionStarted, 0,
     [](CycleSettings& s, InterlockSituation&) { s.cutEjectorWhenClamping = true; }, ".1........"},
    {"detection stopped", E::DetectionStopped, 0, kPlain, ".........."},
    {"detection stopped, clamp held on stop", E::DetectionStopped, 0,
     [](CycleSettings& s, InterlockSituation&) { s.stopClampOnStop = true; }, "1........."},
    {"area review ended", E::AreaReviewEnded, 1, kPlain, "0........."},
    {"area review ended, ejector cut when clamping", E::AreaReviewEnded, 1,
     [](CycleSettings& s, InterlockSituation& x) {
         // The clamp is released and the ejector set in the same answer. Without these two facts
         // the row before releases the clamp alone.
         s.cutEjectorWhenClamping = true;
         x.productStageEnabled = true;
     },
     "01........"},
    {"clamp pulse ends in pulse mode", E::ClampPulseEnded, 1,
     [](CycleSettings& s, InterlockSituation&) { s.pulseMode = true; }, "000......."},
    {"clamp cut after mould OK ends", E::ClampPulseEnded, 1, kPlain, "1........."},
    {"clamp cut ends while stopped", E::ClampPulseEnded, 1,
     [](CycleSettings&, InterlockSituation& x) { x.stopped = true; }, ".........."},
    {"ejector pulse ends in pulse mode", E::EjectorCutEnded, 0,
     [](CycleSettings& s, InterlockSituation&) { s.pulseMode = true; }, "00........"},
    {"ejector cut after product OK ends", E::EjectorCutEnded, 0, kPlain, ".1........"},
    {"re-check of the mould, pre-cut, re-detection left", E::ReCheckStarted, 1,
     [](CycleSettings& s, InterlockSituation& x) {
         // With a re-detection left, pre-cut leaves the clamp alone. The next row has neither and
         // sets it at once.
         s.preCut_tenths = 5;
         x.redetectLeft = 1;
     },
     ".........."},
    {"re-check of the mould, last re-detection", E::ReCheckStarted, 1, kPlain, "1........."},
    {"re-check of the product", E::ReCheckStarted, 0, kPlain, ".........."},
    {"mould stage re-armed", E::MouldStageRearmed, 1, kPlain, "1........."},
    {"mould stage re-armed, pre-cut", E::MouldStageRearmed, 1,
     [](CycleSettings& s, InterlockSituation&) { s.preCut_tenths = 5; }, ".........."},
    {"pre-cut reached", E::PreCutReached, 1, kPlain, "1........."},
    {"output 5 due", E::AuxDue, 0, kPlain, "....1....."},
    {"hold", E::Hold, 0, kPlain, "1........."},
};

// Settings and situation are built anew for every row, so no tweak leaks into the next one.
TEST(InterlockRulesTest, EveryRowAnswersItsOutputs) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        CycleSettings settings;
        InterlockSituation situation;
        situation.event = row.event;
        situation.stage = row.stage;
        // Runs after event and stage are filled in, so a tweak sees the row's values and could
        // override them.
        row.tweak(settings, situation);
        // The rules take the situation first, the reverse of the tweak's parameter order. Shown
        // returns a std::string, so the comparison with row.outputs is by content, not by pointer.
        EXPECT_EQ(Shown(InterlockRules(situation, settings)), row.outputs);
    }
}

// Shown asks Sets before Releases, so the clamp reads '0' here only if the later Release has
// removed the earlier Set.
TEST(InterlockRulesTest, ALaterChangeOfAnOutputOverridesTheEarlierOne) {
    OutputChanges changes;
    changes.Set(kOutputClamp);
    changes.Release(kOutputClamp);
    changes.Release(kOutputEjector);
    changes.Set(kOutputEjector);
    EXPECT_EQ(Shown(changes), "01........");
}

// Settings that change an output rule, each on or off: 2^9 combinations.
CycleSettings Combination(unsigned bits) {
    // Settings not listed here keep their defaults. Bits = 5, for example, turns on pulse mode (1)
    // and a pre-cut of 5 tenths (4) and leaves the other seven off.
    CycleSettings s;
    s.pulseMode = bits & 1u;
    s.ejectorPulseMode = bits & 2u;
    s.preCut_tenths = (bits & 4u) ? 5 : 0;
    s.signalSeparation = bits & 8u;
    s.cutClampWhenMouldAlarm = bits & 16u;
    s.cutEjectorWhenProductAlarm = bits & 32u;
    s.noEjectorControlInProduct = bits & 64u;
    s.cutEjectorWhenClamping = bits & 128u;
    s.stopClampOnStop = bits & 256u;
    return s;
}

TEST(InterlockRulesTest, NothingAfterAnNgOrAHoldReleasesTheClamp) {
    // The events that release output 1 in some row of the table are left out. Two of those,
    // PulseVerdict and EjectorPulseEnded, are checked further down in the situation where the
    // clamp must stay held.
    const E kNeverReleasing[] = {E::MouldStageRearmed,
                                 E::PreCutReached,
                                 E::ReCheckStarted,
                                 E::CameraNg,
                                 E::StageNgAlarm,
                                 E::ProductAlarmCleared,
                                 E::StageOkShown,
                                 E::ProductPulseNg,
                                 E::ManualStageInAlarm,
                                 E::DetectionStarted,
                                 E::DetectionStopped,
                                 E::AuxDue,
                                 E::Hold};
    // 512 is 2^9, one value per combination. A tenth bit in Combination needs this limit doubled,
    // or its "on" half goes untested.
    for (unsigned bits = 0; bits < 512; ++bits) {
        const CycleSettings settings = Combination(bits);
        for (int stage = 0; stage < 2; ++stage) {
            for (int redetect = 0; redetect < 2; ++redetect) {
                InterlockSituation x;
                x.stage = stage;
                x.redetectLeft = redetect;
                // mouldPending matters most: with the mould already judged, EjectorPulseEnded may
                // release the clamp, as the table shows, and the check below would fail.
                x.productPending = x.mouldPending = x.productStageEnabled = true;
                // All nine group bits are set, including bit 0, whose output is the clamp, so the
                // rules have every group to act on.
                x.ngGroups = 0x1ff;
                for (E event : kNeverReleasing) {
                    x.event = event;
                    // The message prints the settings as a decimal number; pass it to Combination
                    // to get the failing settings back.
                    EXPECT_FALSE(InterlockRules(x, settings).Releases(kOutputClamp))
                        << "event " << int(event) << " settings " << bits << " stage " << stage;
                }
                // An NG verdict as pulses sets the clamp output, never releases it.
                x.event = E::PulseVerdict;
                // Stays true for the checks that follow, whereas the events in the loop above ran
                // with the default.
                x.ng = true;
                EXPECT_FALSE(InterlockRules(x, settings).Releases(kOutputClamp)) << bits;
                // The mould is judged NG or still pending: its held clamp stays held.
                x.event = E::EjectorPulseEnded;
                EXPECT_FALSE(InterlockRules(x, settings).Releases(kOutputClamp)) << bits;
                // A mould NG with no re-detection left always holds the clamp, pulse mode aside.
                if (stage == 1 && redetect == 0 && !settings.pulseMode) {
                    // The stronger check needs its three conditions. The table leaves the clamp
                    // alone for an NG in pulse mode, for a product NG with signal separation, and
                    // for a mould NG with pre-cut and a re-detection left.
                    x.event = E::CameraNg;
                    EXPECT_TRUE(InterlockRules(x, settings).Sets(kOutputClamp)) << bits;
                }
            }
        }
    }
}

}  // namespace
