/*
 * Decides how a detection's archive state changes, as a pure function: the caller keeps the state
 * and stores the result. An armed detection goes straight to a queued state, or is held as NG
 * until it is cleared and captioned. The two Queues functions tell which slots a state hands over,
 * and the Queued event relies on them.
 */
#include "archive/ArchiveState.h"

ArchiveState NextArchiveState(ArchiveState state, ArchiveEvent event) {
    using S = ArchiveState;
    switch (event) {
        case ArchiveEvent::Arm:
            // Accepted in any state, so a new detection also drops a held or not yet queued
            // result.
            return S::Armed;
        case ArchiveEvent::JudgedOk:
            return state == S::Armed ? S::OkQueued : state;
        case ArchiveEvent::JudgedNgHeld:
            return state == S::Armed ? S::NgHeld : state;
        case ArchiveEvent::JudgedNgPulsed:
            return state == S::Armed ? S::NgQueued : state;
        case ArchiveEvent::NotArchived:
            return state == S::Armed ? S::Idle : state;
        case ArchiveEvent::ClearedByDontDetect:
            return state == S::NgHeld ? S::ClearedByDontDetect : state;
        case ArchiveEvent::ClearedByAddAsTemp:
            return state == S::NgHeld ? S::ClearedByAddAsTemp : state;
        case ArchiveEvent::ClearedByRedetect:
            return state == S::NgHeld ? S::ClearedByRedetect : state;
        case ArchiveEvent::Captioned:
            switch (state) {
                case S::ClearedByDontDetect:
                case S::ClearedByAddAsTemp:
                    return S::NgQueued;
                // A re-detection needs two Captioned events, 7 to 8 to 10, because the OK image
                // has to be rendered as well before both can be queued.
                case S::ClearedByRedetect:
                    return S::RedetectCaptioned;
                case S::RedetectCaptioned:
                    return S::BothQueued;
                default:
                    return state;
            }
        case ArchiveEvent::Queued:
            // States 2, 9 and 10 return to Idle; a held NG (3) stays held.
            return QueuesOkImage(state) || QueuesNgImage(state) ? S::Idle : state;
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return state;
}

bool QueuesOkImage(ArchiveState state) {
    return state == ArchiveState::OkQueued || state == ArchiveState::BothQueued;
}

bool QueuesNgImage(ArchiveState state) {
    return state == ArchiveState::NgQueued || state == ArchiveState::BothQueued;
}
