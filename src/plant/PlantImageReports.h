#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "plant/PlantMessages.h"

// What the image-saving thread did with each picture it took, kept for the plant link's
// results that wait for their picture's path. Thread-safe: reported on the archive's thread,
// read on the link's. Bounded: only the newest reports are kept.
class PlantImageReports {
  public:
    static constexpr int kKept = 256;

    // report.settled is ignored; an empty path says the picture was not written.
    void report(const PlantImage& report);
    // Settles what can be settled: a reported serial takes its path, a serial whose slot has
    // since written a newer picture was replaced before it was taken (no path). True when
    // every image is settled.
    bool settle(QVector<PlantImage>& images) const;
    // Called after every report (any thread); cleared with an empty function.
    void setWake(std::function<void()> wake);

  private:
    mutable std::mutex m_mutex;
    std::deque<PlantImage> m_reports;  // oldest first
    std::function<void()> m_wake;
};
