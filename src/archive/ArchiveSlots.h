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
// a copy under the lock costs a reference count. Every stored image gets a serial number (rising,
// never 0), so whoever waits for a picture can tell it from the one that replaced it.
class ArchiveSlots {
  public:
    static constexpr int kNgSlot = 0;
    static constexpr int kOkSlot = 1;

    ArchiveSlots();

    // Renders land here; a new image replaces one that is still pending. Returns its serial.
    quint64 Store(int camera, int detect, int slot, const QImage& image);
    QImage Image(int camera, int detect, int slot) const;

    // Queueing by the detection cycle (see QueuesOkImage / QueuesNgImage). Flags already set
    // stay set.
    void SetPending(int camera, int detect, bool ok, bool ng);
    bool IsPending(int camera, int detect, int slot) const;
    // Serial of the image the slot held when it was last queued (0: never).
    quint64 QueuedSerial(int camera, int detect, int slot) const;

    void SetPrefixIfUnset(int camera, int detect, int regionNumber);
    int Prefix(int camera, int detect) const;

    // Used by the image-saving thread.
    struct Flags {
        bool ng = false;
        bool ok = false;
        int prefix = 0;
    };
    Flags ReadFlags(int camera, int detect) const;
    // Copies the slot's image and clears its flag (a null image when it was not pending);
    // serial, when given, receives the image's serial.
    QImage Take(int camera, int detect, int slot, quint64* serial = nullptr);
    void ResetPrefix(int camera, int detect);

  private:
    static bool Valid(int camera, int detect, int slot = 0);
    struct Slot {
        QImage image[2];
        bool pending[2] = {false, false};
        quint64 serial[2] = {0, 0};
        quint64 queued[2] = {0, 0};
        int prefix = 0;
    };
    mutable QMutex m_lock;
    quint64 m_lastSerial = 0;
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
