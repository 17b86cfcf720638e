#include "io/IOWords.h"

#include <QMutexLocker>

#include "app/AppGlobals.h"

namespace {
qint32 g_publishedOutputWord = 0;
qint32 g_latestInputWord = 0;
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

void StoreLatestInputWord(qint32 word) {
    QMutexLocker lock(g_ioLock);
    g_latestInputWord = word;
}
