/*
 * Passes two integer words between threads by value, holding one mutex for the whole of each
 * member call, so no caller keeps a reference into the shared state.
 */
#include "io/IOWords.h"

#include <QMutexLocker>

#include <chrono>

qint32 IoWords::publishedOutput() const {
    QMutexLocker lock(&m_lock);
    return m_publishedOutput;
}

void IoWords::setPublishedOutput(qint32 word) {
    QMutexLocker lock(&m_lock);
    m_publishedOutput = word;
}

qint32 IoWords::latestInput() const {
    QMutexLocker lock(&m_lock);
    return m_latestInput;
}

qint32 IoWords::latestInput(qint64* seenAtMs) const {
    QMutexLocker lock(&m_lock);
    *seenAtMs = m_latestInputSeenMs;
    return m_latestInput;
}

void IoWords::storeLatestInput(qint32 word, qint64 seenAtMs) {
    QMutexLocker lock(&m_lock);
    // Word and time change under one lock, so a reader never pairs a new word with an old time.
    m_latestInput = word;
    m_latestInputSeenMs = seenAtMs;
}

qint64 SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
