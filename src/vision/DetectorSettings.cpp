/*
 * Copies the parameters into one plain value, so later parameter edits do not reach a snapshot
 * already taken.
 */
#include "vision/DetectorSettings.h"

#include "app/AppGlobals.h"
#include "params/SystemParams.h"

DetectorSettings DetectorSettingsFrom(const SystemParams& params, const RestartCopies& restart) {
    DetectorSettings s;
    s.angleCorrection = params.angle_correction != 0;
    // Compared with its named on value, unlike the other switches, which count any non-zero value
    // as on.
    s.motionCorrection = params.motion_correction == kMotionCorrectionOn;
    s.rotationAngle = params.rotation_angle;
    s.positionOffset = params.max_position_offset;
    s.matchTemplateBrightness = params.match_template_brightness != 0;
    s.displayAllParameters = params.show_all_algorithm_parameters != 0;
    s.filterSize = params.filter_size;
    s.alarmArea = params.alarm_area;
    s.minSpot = params.min_spot_size;
    s.templateIsNgImage = params.template_is_ng_image != 0;
    s.amplify = params.difference_multiplier;
    // These last three come from the restart copies, so editing params alone leaves them
    // unchanged.
    s.templateNumber = restart.maxTemplates;
    s.colourCamera = restart.colourCamera;
    s.grayChannel = restart.grayChannel;
    return s;
}
