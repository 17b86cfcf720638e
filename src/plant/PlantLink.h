#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <thread>

#include "plant/PlantMessages.h"
#include "plant/PlantSettings.h"

class PlantConnection;
class PlantImageReports;

// The plant link: publishes judgements, alarms, the machine's status and the last NG picture
// on the plant's MQTT broker, from a thread of its own. The publish calls only queue in memory
// and wake that thread; it writes results and alarms to the durable outbox first and sends them
// from there in order, deleting each once the broker has acknowledged it. A broker that is down
// or refuses the login costs the caller nothing: messages wait in the outbox. A result whose
// pictures were queued for the archive is written to the outbox at once without their paths and
// held there, with everything after it, until the image-saving thread reports them (at most
// kImageWaitMs): then it goes out with the paths written, or none.
class PlantLink {
  public:
    struct Hooks {
        // Log lines (default: the program's log). Called on the link's thread.
        std::function<void(const QString&)> log;
        // Operation records of problems, once per outage. Called on the link's thread.
        std::function<void(const QString&)> record;
    };

    // settings must have no problem(); outboxPath is the SQLite file of the outbox.
    PlantLink(const PlantSettings& settings, const QString& outboxPath, Hooks hooks = {});
    // When connected, sends what the outbox holds and says Offline (bounded wait), then ends the
    // thread.
    ~PlantLink();
    PlantLink(const PlantLink&) = delete;
    PlantLink& operator=(const PlantLink&) = delete;

    static constexpr int kImageWaitMs = 2000;

    void start();

    // Thread-safe; never wait for the disk or the network.
    void publishResult(const PlantPass& pass);
    void publishAlarm(const PlantAlarm& alarm);
    // Retained; only the newest status is kept while the broker cannot be reached.
    void publishStatus(const PlantStatus& status);
    // Retained JPEG of a small BGR picture (PlantThumbnail); only the newest is kept.
    void publishNgImage(const cv::Mat& picture);

    // Read from any thread, for the status screen, tests and the benchmark.
    bool connected() const { return m_connected.load(); }
    qint64 outboxCount() const { return m_outboxCount.load(); }
    qint64 dropped() const { return m_dropped.load(); }
    // Connections tried since start.
    int connectAttempts() const { return m_attempts.load(); }
    // Results and alarms handed over and not yet written to the outbox or sent.
    qint64 queued() const;

    const PlantSettings& settings() const { return m_settings; }
    // Where the image-saving thread reports its pictures; outlives the link when held.
    std::shared_ptr<PlantImageReports> imageReports() const { return m_images; }

  private:
    struct Job;
    void enqueue(Job job);
    void run();

    PlantSettings m_settings;
    QString m_outboxPath;
    Hooks m_hooks;

    mutable std::mutex m_mutex;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    int m_wake[2] = {-1, -1};
    std::shared_ptr<PlantImageReports> m_images;

    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_outboxCount{0};
    std::atomic<qint64> m_dropped{0};
    std::atomic<int> m_attempts{0};
    std::thread m_thread;
};
