#pragma once

#include "params/SystemParams.h"

// What a saved parameter change must redo in the running detection, so that the next detection
// judges by the new values without a restart. Settings read at every judgement (filter size,
// area, minimum spot, ...) need nothing; these are held in trained models or region tables.
struct ParameterEffects {
    // Alignment models (registration, position) trained again: motion correction, angle
    // correction, angle, mould selection or offset changed.
    bool prepareAlignment = false;
    // "Two same parameters" applies: the product detection's regions are copied onto the mould
    // detection (standard machine), or left onto right (two stations), and saved.
    bool copyProductToMould = false;
    // Every enabled detection trained again (all steps): product detection, same parameters or
    // mould selection changed, or the amplify value.
    bool rebuildDetections = false;
};

// `now` is the saved record (its running machine type decides the pairing).
ParameterEffects EffectsOfChange(const SystemParams& before, const SystemParams& now);
