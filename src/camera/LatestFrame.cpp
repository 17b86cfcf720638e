#include "camera/LatestFrame.h"

#include <cstring>

void LatestFrame::allocate(int length) {
    std::lock_guard<std::mutex> locker(m_lock);
    m_length = qMax(0, length);
    m_buffer.assign(m_length, 0);
    m_new = false;
}

void LatestFrame::deliver(const uchar* data, int length) {
    std::lock_guard<std::mutex> locker(m_lock);
    m_count.fetch_add(1, std::memory_order_relaxed);
    if (length != m_length || m_length == 0) {
        return;
    }
    std::memcpy(m_buffer.data(), data, m_length);
    m_new = true;
}

bool LatestFrame::copyLatest(uchar* destination) {
    std::lock_guard<std::mutex> locker(m_lock);
    if (!m_new) {
        return false;
    }
    std::memcpy(destination, m_buffer.data(), m_length);
    m_new = false;
    return true;
}

int LatestFrame::takeCount() {
    return m_count.exchange(0, std::memory_order_relaxed);
}
