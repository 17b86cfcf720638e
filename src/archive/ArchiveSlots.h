#pragma once

#include <QImage>
#include <QMutex>
#include <array>
#include <atomic>

#include "app/Limits.h"

// Per camera and detection the two result images waiting for the image-saving thread (index 0
// the NG image, 1 the OK image), their pending flags and the file-name prefix (1-based number
// of the first NG region, 0 for none). Every access takes the archive lock (a member: it guards
// these slots only) and holds it only for a copy or a flag change. Images are implicitly shared, so
// a copy under the lock costs a reference count.
class ArchiveSlots {
  public:
    static constexpr int kNgSlot = 0;
    static constexpr int kOkSlot = 1;

    ArchiveSlots();

    // Renders land here; a new image replaces one that is still pending.
    void Store(int camera, int detect, int slot, const QImage& image);
    QImage Image(int camera, int detect, int slot) const;

    // Queueing by the detection cycle (see QueuesOkImage / QueuesNgImage). Flags already set
    // stay set.
    void SetPending(int camera, int detect, bool ok, bool ng);
    bool IsPending(int camera, int detect, int slot) const;

    void SetPrefixIfUnset(int camera, int detect, int regionNumber);
    int Prefix(int camera, int detect) const;

    // Used by the image-saving thread.
    struct Flags {
        bool ng = false;
        bool ok = false;
        int prefix = 0;
    };
    Flags ReadFlags(int camera, int detect) const;
    // Copies the slot's image and clears its flag (a null image when it was not pending).
    QImage Take(int camera, int detect, int slot);
    void ResetPrefix(int camera, int detect);

  private:
    static bool Valid(int camera, int detect, int slot = 0);
    struct Slot {
        QImage image[2];
        bool pending[2] = {false, false};
        int prefix = 0;
    };
    mutable QMutex m_lock;
    Slot m_slots[kMaxCameras][kMaxDetections];
};

// Archived images per camera: total and NG, incremented by the image-saving thread and read
// (for "count.txt") by the GUI thread.
struct ArchiveCounters {
    std::array<std::atomic<int>, kMaxCameras> total{};
    std::array<std::atomic<int>, kMaxCameras> ng{};

    void Reset() {
        for (int c = 0; c < kMaxCameras; ++c) {
            total[c] = 0;
            ng[c] = 0;
        }
    }
};
