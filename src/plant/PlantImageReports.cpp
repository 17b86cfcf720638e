/*
 * Keeps a bounded queue of archived-picture reports under a mutex, so one thread can add them
 * while another matches them to the images it waits for.
 */
#include "plant/PlantImageReports.h"

void PlantImageReports::report(const PlantImage& report) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.push_back(report);
    if (m_reports.size() > size_t(kKept)) {
        m_reports.pop_front();
    }
    // Called with the mutex held, so the wake function must not call back into this object.
    if (m_wake) {
        m_wake();
    }
}

bool PlantImageReports::settle(QVector<PlantImage>& images) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool all = true;
    for (PlantImage& image : images) {
        if (image.settled) {
            continue;
        }
        const PlantImage* written = nullptr;
        bool replaced = false;
        for (const PlantImage& r : m_reports) {
            if (r.camera == image.camera && r.detect == image.detect && r.ng == image.ng) {
                written = r.serial == image.serial ? &r : written;
                // Waiting for serial 5, a report of 6 alone settles the image with an empty path;
                // if 5 is there too, its path is used.
                replaced = replaced || r.serial > image.serial;
            }
        }
        if (written || replaced) {
            image.path = written ? written->path : QString();
            image.settled = true;
        }
        all = all && image.settled;
    }
    return all;
}

void PlantImageReports::setWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = std::move(wake);
}
