/*
 * Translates the stored parameter record into the settings the detection cycle runs on, turning
 * integer flags into bools and leaving durations in their stored units. Values are copied as they
 * stand; the closing Derive call bounds the durations and builds the trigger masks.
 */
#include "app/AppGlobals.h"
#include "detection/CycleSettings.h"
#include "params/SystemParams.h"

CycleSettings CycleSettingsFrom(const SystemParams& p, const RestartCopies& restart) {
    CycleSettings s;
    s.detector = DetectorSettingsFrom(p, restart);
    // Derive sends any type other than two-colour and turntable through its default case.
    s.machineType = static_cast<MachineType>(p.running_machine_type);
    s.sideMode = p.mould_selection;
    s.stageDelay_tenths = {p.trigger_delay_tenths[0], p.trigger_delay_tenths[1]};
    s.semiauto = p.semi_auto != 0;
    s.productEnabled = p.product_detection_enabled != 0;
    s.stopClampOnStop = p.stop_clamping_when_stopped != 0;
    s.preCut_tenths = p.pre_cut_tenths;
    s.ngRedetectTimes = p.ng_redetect_times;
    // Taken from the restart copies, as are the NG count and the statistics switch, so a change in
    // the record alone does not reach the cycle.
    s.okRecords = restart.okImageRecords;
    s.ngRecords = restart.ngImageRecords;
    s.cutEjectorWhenClamping = p.cut_ejector_when_clamping != 0;
    s.ejectorPulse_tenths = p.ejector_pulse_tenths;
    s.clampPulse_tenths = p.clamp_pulse_tenths;
    s.ejectorPulseMode = p.ejector_pulse_on_product_ng != 0;
    s.cutClampFixedAfterMouldOk = p.cut_clamp_after_mould_ok != 0;
    s.noEjectorControlInProduct = p.no_ejector_control_by_product != 0;
    s.screenOff_seconds = p.screen_off_seconds;
    s.noInput_seconds = p.input_timeout_seconds;
    s.doorTrigger = p.safety_door_triggers_detection != 0;
    s.alarmClearedByDoor = p.alarm_cleared_by_safety_door != 0;
    s.templateAutoUpdate = p.template_auto_update != 0;
    s.pulseMode = p.ok_ng_output_pulses != 0;
    s.cutEjectorWhenProductAlarm = p.cut_ejector_on_product_alarm != 0;
    s.externalTrigger = p.external_trigger != 0;
    s.cutClampWhenMouldAlarm = p.cut_clamp_on_mould_alarm != 0;
    s.debounce_tenths = p.debounce_tenths;
    s.resultStatistics = restart.resultStatisticsEnabled;
    s.auxDelay_tenths = {p.output5_delay_after_input4_tenths, p.output5_delay_after_input5_tenths};
    s.signalSeparation = p.detection_signal_separation != 0;
    s.cutEjectorFixedAfterProductOk = p.cut_ejector_after_product_ok != 0;
    s.passwordUsed = p.password_enabled != 0;
    s.stopNeedsPassword = p.password_for_stop_detection != 0;
    // The record fills only the first four of the eight slots; clearing all of them first keeps 4
    // to 7 off whatever the struct's defaults are.
    s.detectionEnabled.fill(false);
    for (int d = 0; d < 4; ++d) {
        s.detectionEnabled[d] = p.detection_enabled[d] != 0;
    }
    // Has to follow the assignments, since it reads them: a stored delay of 250000 tenths becomes
    // 100000 and -3 becomes 0, and a standard machine with semiauto gets ejector-back as its stage
    // 1 trigger.
    s.Derive();
    return s;
}
