#pragma once

#include <QMutex>
#include <QtGlobal>

// The two words the GUI thread and the IO thread exchange, each copied under the words' own
// lock. The control port owns them and hands them to its IO thread:
//   published output word  the physical output bits the IO thread sends to the board
//   latest input word      the input word of the board's last status frame, with the moment
//                          (SteadyMs) the IO thread first saw it
class IoWords {
  public:
    qint32 publishedOutput() const;
    void setPublishedOutput(qint32 word);
    qint32 latestInput() const;
    // The latest input word and when it was first seen (-1: not known), copied together.
    qint32 latestInput(qint64* seenAtMs) const;
    // seenAtMs: when the board first reported the word (SteadyMs); -1 when not known.
    void storeLatestInput(qint32 word, qint64 seenAtMs = -1);

  private:
    mutable QMutex m_lock;
    qint32 m_publishedOutput = 0;
    qint32 m_latestInput = 0;
    qint64 m_latestInputSeenMs = -1;
};

// Milliseconds of the monotonic clock both threads read.
qint64 SteadyMs();
