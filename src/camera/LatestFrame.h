#pragma once

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <vector>

// A camera's newest frame, shared between the driver's callback thread and the GUI thread.
// The lock guards the buffer, the new-frame mark and the counter, and is held only for one copy.
// Buffers are allocated once (allocate) at full frame size; nothing allocates per frame.
class LatestFrame {
  public:
    // Sizes the buffer for frames of `length` bytes (driver open, before any callback).
    void allocate(int length);
    int length() const { return m_length; }

    // Callback side: copies a converted frame in, counts it and sets the mark. A frame of another
    // length is dropped (counted as received, not delivered).
    void deliver(const uchar* data, int length);
    // Consumer side: if the mark is set, copies the frame into `destination`, clears the mark and
    // returns true; otherwise leaves `destination` untouched.
    bool copyLatest(uchar* destination);
    // Frames delivered since the previous call.
    int takeCount();

  private:
    // A standard mutex: ThreadSanitizer sees through it, while the system Qt library's lock is
    // not instrumented and makes every hand-off look like a race.
    std::mutex m_lock;
    std::vector<uchar> m_buffer;
    int m_length = 0;
    bool m_new = false;
    // Written under the lock, read without it by the watch timer.
    std::atomic<int> m_count{0};
};
