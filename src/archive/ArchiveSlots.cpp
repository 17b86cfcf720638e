/*
 * Hands result images from the code that renders them to the thread that saves them. Store puts an
 * image into its slot, SetPending marks it for saving and notes its serial, and Take fetches it
 * and clears the mark. A waiting caller can compare the serials from Store, QueuedSerial and Take
 * to see whether its picture was replaced. Calls with indices out of range change nothing and
 * return a null image, 0 or false.
 */
#include "archive/ArchiveSlots.h"

#include <QMutexLocker>

ArchiveSlots::ArchiveSlots() = default;

// Keeps the indices inside m_slots. Callers that address a detection as a whole leave out the
// slot, and its default of 0 passes.
bool ArchiveSlots::Valid(int camera, int detect, int slot) {
    return camera >= 0 && camera < kMaxCameras && detect >= 0 && detect < kMaxDetections &&
           (slot == kNgSlot || slot == kOkSlot);
}

quint64 ArchiveSlots::Store(int camera, int detect, int slot, const QImage& image) {
    if (!Valid(camera, detect, slot)) {
        return 0;
    }
    QMutexLocker locker(&m_lock);
    Slot& s = m_slots[camera][detect];
    s.image[slot] = image;
    // One counter serves all slots and is raised before use, so the first serial is 1 and 0 stays
    // free to mean none.
    s.serial[slot] = ++m_lastSerial;
    return s.serial[slot];
}

QImage ArchiveSlots::Image(int camera, int detect, int slot) const {
    if (!Valid(camera, detect, slot)) {
        return QImage();
    }
    QMutexLocker locker(&m_lock);
    return m_slots[camera][detect].image[slot];
}

void ArchiveSlots::SetPending(int camera, int detect, bool ok, bool ng) {
    if (!Valid(camera, detect)) {
        return;
    }
    QMutexLocker locker(&m_lock);
    Slot& s = m_slots[camera][detect];
    // Combined with the old flag, so a call with ng false doesn't cancel an image still waiting;
    // only Take clears a flag.
    s.pending[kNgSlot] = s.pending[kNgSlot] || ng;
    s.pending[kOkSlot] = s.pending[kOkSlot] || ok;
    if (ng) {
        // Records which image was meant. If serial 7 is queued and a new Store replaces it with 8,
        // queued stays 7 while Take delivers 8.
        s.queued[kNgSlot] = s.serial[kNgSlot];
    }
    if (ok) {
        s.queued[kOkSlot] = s.serial[kOkSlot];
    }
}

quint64 ArchiveSlots::QueuedSerial(int camera, int detect, int slot) const {
    if (!Valid(camera, detect, slot)) {
        return 0;
    }
    QMutexLocker locker(&m_lock);
    return m_slots[camera][detect].queued[slot];
}

bool ArchiveSlots::IsPending(int camera, int detect, int slot) const {
    if (!Valid(camera, detect, slot)) {
        return false;
    }
    QMutexLocker locker(&m_lock);
    return m_slots[camera][detect].pending[slot];
}

void ArchiveSlots::SetPrefixIfUnset(int camera, int detect, int regionNumber) {
    if (!Valid(camera, detect)) {
        return;
    }
    QMutexLocker locker(&m_lock);
    int& prefix = m_slots[camera][detect].prefix;
    // The first region wins until ResetPrefix: 3 followed by 5 keeps 3.
    if (prefix == 0) {
        prefix = regionNumber;
    }
}

int ArchiveSlots::Prefix(int camera, int detect) const {
    if (!Valid(camera, detect)) {
        return 0;
    }
    QMutexLocker locker(&m_lock);
    return m_slots[camera][detect].prefix;
}

ArchiveSlots::Flags ArchiveSlots::ReadFlags(int camera, int detect) const {
    if (!Valid(camera, detect)) {
        return Flags{};
    }
    QMutexLocker locker(&m_lock);
    const Slot& s = m_slots[camera][detect];
    // Read under one lock, so the three values belong to the same moment; separate IsPending and
    // Prefix calls could straddle a change.
    return Flags{s.pending[kNgSlot], s.pending[kOkSlot], s.prefix};
}

QImage ArchiveSlots::Take(int camera, int detect, int slot, quint64* serial) {
    if (!Valid(camera, detect, slot)) {
        return QImage();
    }
    QMutexLocker locker(&m_lock);
    Slot& s = m_slots[camera][detect];
    // In this case serial is left untouched, so the caller has to test the image first.
    if (!s.pending[slot]) {
        return QImage();
    }
    // Cleared under the same lock that copies the image, so a picture queued right afterwards sets
    // the flag again and isn't lost. The image itself stays in the slot, where Image can still
    // read it.
    s.pending[slot] = false;
    if (serial) {
        *serial = s.serial[slot];
    }
    return s.image[slot];
}

void ArchiveSlots::ResetPrefix(int camera, int detect) {
    if (!Valid(camera, detect)) {
        return;
    }
    QMutexLocker locker(&m_lock);
    m_slots[camera][detect].prefix = 0;
}
