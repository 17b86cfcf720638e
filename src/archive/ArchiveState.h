#pragma once

// Where the result image of one camera and detection stands in the archive hand-off. The
// values are those the cycle has always used (6 is unused).
enum class ArchiveState : int {
    Idle = 0,
    Armed = 1,                // the next result of this detection is archived
    OkQueued = 2,             // OK image rendered into the OK slot, waiting to be queued
    NgHeld = 3,               // NG image rendered, held while the NG alarm lasts
    ClearedByDontDetect = 4,  // alarm cleared with "Don't Detect", caption pending
    ClearedByAddAsTemp = 5,   // alarm cleared with "Add As Temp", caption pending
    ClearedByRedetect = 7,    // alarm cleared by a re-detection that came out OK
    RedetectCaptioned = 8,    // NG image captioned "Re-detected", OK image still to render
    NgQueued = 9,             // NG image ready to be queued
    BothQueued = 10,          // NG and OK images ready to be queued
};

enum class ArchiveEvent {
    Arm,                  // a detection starts (any state)
    JudgedOk,             // armed, camera OK, OK images kept
    JudgedNgHeld,         // armed, camera NG, the alarm holds the image
    JudgedNgPulsed,       // armed, camera NG reported as a pulse: no alarm holds it
    NotArchived,          // armed, the kind's record limit is 0
    ClearedByDontDetect,  // the held NG alarm was cleared ...
    ClearedByAddAsTemp,
    ClearedByRedetect,
    Captioned,  // the clearing caption was written on the held image
    Queued,     // the images were handed to the image-saving thread
};

// The one transition table of the archive states. An event that does not apply to the state
// leaves it unchanged.
ArchiveState NextArchiveState(ArchiveState state, ArchiveEvent event);

// States that hand their OK / NG slot to the image-saving thread when queued.
bool QueuesOkImage(ArchiveState state);
bool QueuesNgImage(ArchiveState state);
