#include "io/IOWords.h"

#include <QMutexLocker>

#include <chrono>

#include "app/AppGlobals.h"

namespace {
qint32 g_publishedOutputWord = 0;
qint32 g_latestInputWord = 0;
qint64 g_latestInputSeenMs = -1;
}  // namespace

qint32 PublishedOutputWord() {
    QMutexLocker lock(g_ioLock);
    return g_publishedOutputWord;
}

void SetPublishedOutputWord(qint32 word) {
    QMutexLocker lock(g_ioLock);
    g_publishedOutputWord = word;
}

qint32 LatestInputWord() {
    QMutexLocker lock(g_ioLock);
    return g_latestInputWord;
}

qint32 LatestInputWord(qint64* seenAtMs) {
    QMutexLocker lock(g_ioLock);
    *seenAtMs = g_latestInputSeenMs;
    return g_latestInputWord;
}

void StoreLatestInputWord(qint32 word, qint64 seenAtMs) {
    QMutexLocker lock(g_ioLock);
    g_latestInputWord = word;
    g_latestInputSeenMs = seenAtMs;
}

qint64 SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
