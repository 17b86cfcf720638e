#pragma once

#include <QtGlobal>

// The two words the GUI thread and the IO thread exchange, each copied under g_ioLock:
//   published output word  the physical output bits the IO thread sends to the board
//   latest input word      the input word of the board's last status frame, with the moment
//                          (SteadyMs) the IO thread first saw it
qint32 PublishedOutputWord();
void SetPublishedOutputWord(qint32 word);
qint32 LatestInputWord();
// seenAtMs: when the board first reported the word (SteadyMs); -1 when not known.
void StoreLatestInputWord(qint32 word, qint64 seenAtMs = -1);
// The latest input word and when it was first seen (-1: not known), copied together.
qint32 LatestInputWord(qint64* seenAtMs);

// Milliseconds of the monotonic clock both threads read.
qint64 SteadyMs();
