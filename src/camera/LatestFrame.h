#pragma once

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <vector>

// A camera's newest frame, shared between the driver's callback thread and the GUI thread.
// Two buffers: the callback side writes the next frame into the back one without blocking the
// GUI thread, then swaps it to the front; the GUI thread copies the front one out. The lock guards
// the front buffer, the new-frame mark and the swap, and is held only for one copy.
// Buffers are allocated once (allocate) at full frame size; nothing allocates per frame.
class LatestFrame {
  public:
    // Callback side: writes one frame in place into the back buffer, so a driver whose SDK
    // converts into a buffer of ours (or that converts pixels itself) needs no extra copy.
    // Held for the whole write: a second producer waits.
    class Writer {
      public:
        // `length` is the frame length the driver writes; another length gets no buffer.
        Writer(LatestFrame& frame, int length);
        // Where the frame goes, or nullptr when `length` is not the allocated length.
        uchar* data() const { return m_data; }
        // Counts the frame and, when written into data(), makes it the newest one.
        void publish();

      private:
        LatestFrame& m_frame;
        std::lock_guard<std::mutex> m_producer;
        uchar* m_data;
    };

    // Sizes the buffers for frames of `length` bytes (driver open, before any callback).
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
    // Standard mutexes: ThreadSanitizer sees through them, while the system Qt library's lock is
    // not instrumented and makes every hand-off look like a race. m_producer is taken before
    // m_lock, never the other way round.
    std::mutex m_producer;
    std::mutex m_lock;
    std::vector<uchar> m_front;
    std::vector<uchar> m_back;
    int m_length = 0;
    bool m_new = false;
    // Written under the lock, read without it by the watch timer.
    std::atomic<int> m_count{0};
};
