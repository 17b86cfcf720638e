/*
 * Checks which follow-up work a parameter change calls for. Each table row alters a copy of a
 * baseline record, and the before and after records go to EffectsOfChange, whose three flags must
 * match the row.
 */
#include <gtest/gtest.h>

#include "params/ParameterEffects.h"

// Which saved changes retrain what; settings read at every judgement need nothing.
TEST(ParameterEffects, ChangesAndWhatTheyRedo) {
    struct Case {
        const char* name;
        int sameBefore;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(SystemParams&);
        bool alignment, copy, rebuild;
    };
    const Case cases[] = {
        {"filter size", 0, [](SystemParams& p) { p.filter_size += 1; }, false, false, false},
        {"amplify", 0, [](SystemParams& p) { p.difference_multiplier = 4; }, false, false, true},
        {"motion correction", 0, [](SystemParams& p) { p.motion_correction = kMotionCorrectionOn; },
         true, false, false},
        {"angle", 0, [](SystemParams& p) { p.rotation_angle = 30; }, true, false, false},
        {"offset", 0, [](SystemParams& p) { p.max_position_offset = 50; }, true, false, false},
        {"angle correction", 0, [](SystemParams& p) { p.angle_correction = 1; }, true, false,
         false},
        {"same parameters", 0, [](SystemParams& p) { p.mould_follows_product = 1; }, false, true,
         true},
        {"same parameters, no product detection", 0,
         [](SystemParams& p) {
             p.mould_follows_product = 1;
             // With product detection off there is nothing to copy to the mould, yet the
             // detections are still rebuilt.
             p.product_detection_enabled = 0;
         },
         false, false, true},
        {"same parameters, two-colour machine", 0,
         [](SystemParams& p) {
             p.mould_follows_product = 1;
             p.product_detection_enabled = 0;
             // On a running two-colour machine the copy happens even though product detection is
             // off.
             p.running_machine_type = kMachineTwoColour;
         },
         false, true, true},
        {"mould selection with same parameters on", 1,
         [](SystemParams& p) {
             // Here sameBefore is 1, so the mould already followed the product and the flags come
             // from the machine type and selection alone.
             p.running_machine_type = kMachineTwoColour;
             p.mould_selection = 2;
         },
         true, true, true},
    };
    for (const Case& c : cases) {
        SystemParams before;
        before.product_detection_enabled = 1;
        before.mould_follows_product = c.sameBefore;
        // Copied after the baseline is complete, so the two records differ only by what the row
        // changes.
        SystemParams now = before;
        c.change(now);
        const ParameterEffects effects = EffectsOfChange(before, now);
        EXPECT_EQ(effects.prepareAlignment, c.alignment) << c.name;
        EXPECT_EQ(effects.copyProductToMould, c.copy) << c.name;
        EXPECT_EQ(effects.rebuildDetections, c.rebuild) << c.name;
    }
}
