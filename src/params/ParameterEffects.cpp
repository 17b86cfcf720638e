/*
 * Compares the records before and after a save and derives which running models and region tables
 * must be redone.
 */
#include "params/ParameterEffects.h"

ParameterEffects EffectsOfChange(const SystemParams& before, const SystemParams& now) {
    ParameterEffects effects;
    effects.prepareAlignment = before.motion_correction != now.motion_correction ||
                               before.angle_correction != now.angle_correction ||
                               before.rotation_angle != now.rotation_angle ||
                               before.mould_selection != now.mould_selection ||
                               before.max_position_offset != now.max_position_offset;
    const bool pairingChanged = before.product_detection_enabled != now.product_detection_enabled ||
                                before.mould_follows_product != now.mould_follows_product ||
                                before.mould_selection != now.mould_selection;
    const bool twoStations = now.running_machine_type != kMachineStandard;
    // A pairing change alone is not enough: mould_follows_product must be on now, and a standard
    // machine must also have product detection on. Switching mould_follows_product off therefore
    // copies nothing but still rebuilds.
    effects.copyProductToMould = pairingChanged && now.mould_follows_product &&
                                 (twoStations || now.product_detection_enabled);
    effects.rebuildDetections =
        pairingChanged || before.difference_multiplier != now.difference_multiplier;
    return effects;
}
