/*
 * Hands the newest frame from a producer to a consumer: a Writer fills the back buffer, publish()
 * swaps it to the front, and copyLatest() takes it out at most once. A frame not fetched in time
 * is replaced by the next, but takeCount() still counts it.
 */
#include "camera/LatestFrame.h"

#include <cstring>

// Members are initialised in declaration order, so the producer lock is held before the length and
// the back buffer are read.
LatestFrame::Writer::Writer(LatestFrame& frame, int length)
    : m_frame(frame),
      m_producer(frame.m_producer),
      m_data(length == frame.m_length && length > 0 ? frame.m_back.data() : nullptr) {}

void LatestFrame::Writer::publish() {
    std::lock_guard<std::mutex> locker(m_frame.m_lock);
    m_frame.m_count.fetch_add(1, std::memory_order_relaxed);
    if (m_data == nullptr) {
        return;
    }
    // Swapping the vectors swaps their storage: no copy, and both stay allocated.
    m_frame.m_front.swap(m_frame.m_back);
    m_frame.m_new = true;
    m_data = nullptr;
}

void LatestFrame::allocate(int length) {
    std::lock_guard<std::mutex> producer(m_producer);
    std::lock_guard<std::mutex> locker(m_lock);
    m_length = qMax(0, length);
    m_front.assign(m_length, 0);
    m_back.assign(m_length, 0);
    m_new = false;
}

void LatestFrame::deliver(const uchar* data, int length) {
    Writer writer(*this, length);
    if (writer.data() != nullptr) {
        std::memcpy(writer.data(), data, size_t(length));
    }
    writer.publish();
}

bool LatestFrame::copyLatest(uchar* destination) {
    std::lock_guard<std::mutex> locker(m_lock);
    if (!m_new) {
        return false;
    }
    std::memcpy(destination, m_front.data(), m_length);
    m_new = false;
    return true;
}

int LatestFrame::takeCount() {
    return m_count.exchange(0, std::memory_order_relaxed);
}
