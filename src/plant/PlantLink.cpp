/*
 * Takes judgements, alarms, status and pictures from other threads and lets one thread store and
 * send them. The publish calls push a Job under m_mutex and write a byte to a pipe; run() wakes in
 * select(), takes the whole queue, turns results and alarms into outbox rows and hands those to
 * the session in id order. A row is deleted only after its acknowledgement, so after a lost
 * connection it is sent again. Status and picture bypass the outbox: run() holds just the newest
 * of each in local variables.
 */
#include "plant/PlantLink.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <QDateTime>
#include <QHash>
#include <QtDebug>
#include <algorithm>
#include <limits>
#include <opencv2/imgcodecs.hpp>

#include "plant/PlantConnection.h"
#include "plant/PlantImageReports.h"
#include "plant/PlantOutbox.h"

namespace {
using Clock = std::chrono::steady_clock;
// Outbox messages handed to the session ahead of their acknowledgements.
constexpr int kWindow = 200;
// The wait before a new connection doubles with each loss, 1, 2, 4, 8 and then 8 seconds again,
// until a connection succeeds.
constexpr auto kRetryMin = std::chrono::seconds(1);
constexpr auto kRetryMax = std::chrono::seconds(8);
constexpr auto kOutboxRetry = std::chrono::seconds(1);
constexpr auto kOfflineWait = std::chrono::seconds(1);
// Must stay below 1000, because select() gets it in the microseconds field alone.
constexpr int kIdleWaitMs = 250;
}  // namespace

struct PlantLink::Job {
    enum class Kind { Result, Alarm, Status, Image } kind = Kind::Result;
    PlantPass pass;
    PlantAlarm alarm;
    PlantStatus status;
    cv::Mat image;
};

namespace {
// A result in the outbox (or still in memory) waiting for its pictures' paths.
struct AwaitedResult {
    QString id;
    PlantPass pass;
    Clock::time_point deadline;
    // An entry is in one place at a time: outboxId is 0 while unwrittenIndex points into run()'s
    // unwritten list, and the index goes back to -1 once the row has its id.
    qint64 outboxId = 0;      // once in the outbox
    int unwrittenIndex = -1;  // while not
};
}  // namespace

PlantLink::PlantLink(const PlantSettings& settings, const QString& outboxPath, Hooks hooks)
    : m_settings(settings),
      m_outboxPath(outboxPath),
      m_hooks(std::move(hooks)),
      m_images(std::make_shared<PlantImageReports>()) {
    if (!m_hooks.log) {
        m_hooks.log = [](const QString& line) { qWarning().noquote() << line; };
    }
    if (!m_hooks.record) {
        m_hooks.record = [](const QString&) {};
    }
    // Both ends are non-blocking: a publish call must not stall on a full pipe, and the draining
    // loop in run() must end when the pipe is empty. Without a pipe run() still notices jobs when
    // its select() times out.
    if (pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_wake[0] = m_wake[1] = -1;
    }
    // The callback holds the descriptor's number and not this object, since the reports are shared
    // and may outlive the link.
    const int wake = m_wake[1];
    m_images->setWake([wake] {
        const char byte = 1;
        (void)!write(wake, &byte, 1);
    });
}

PlantLink::~PlantLink() {
    // The callback goes first: a report arriving after the close below would otherwise write to a
    // descriptor number that may by then belong to something else.
    m_images->setWake({});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    if (m_wake[1] >= 0) {
        const char byte = 1;
        (void)!write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (int fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void PlantLink::start() {
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); });
    }
}

// The byte is written after the job is queued, so the woken thread finds it. A write that fails on
// a full pipe loses nothing, as the unread bytes already wake the thread.
void PlantLink::enqueue(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    if (m_wake[1] >= 0) {
        const char byte = 1;
        (void)!write(m_wake[1], &byte, 1);
    }
}

void PlantLink::publishResult(const PlantPass& pass) {
    Job job;
    job.kind = Job::Kind::Result;
    job.pass = pass;
    enqueue(std::move(job));
}

void PlantLink::publishAlarm(const PlantAlarm& alarm) {
    Job job;
    job.kind = Job::Kind::Alarm;
    job.alarm = alarm;
    enqueue(std::move(job));
}

void PlantLink::publishStatus(const PlantStatus& status) {
    Job job;
    job.kind = Job::Kind::Status;
    job.status = status;
    enqueue(std::move(job));
}

void PlantLink::publishNgImage(const cv::Mat& picture) {
    Job job;
    job.kind = Job::Kind::Image;
    // Copying a cv::Mat shares its pixels; the clone lets the caller reuse its buffer while the
    // job waits.
    job.image = picture.clone();
    enqueue(std::move(job));
}

qint64 PlantLink::queued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<qint64>(m_jobs.size());
}

// The link's thread: jobs into the outbox, the outbox out to the broker, acknowledgements back
// out of the outbox.
void PlantLink::run() {
    // Created here and not in the constructor because a Qt SQL connection may be used only from
    // the thread that made it.
    PlantOutbox outbox(m_outboxPath, m_settings.outboxLimit);
    QString problem;  // reported once until the link works again
    auto report = [this, &problem](const QString& text) {
        if (text != problem) {
            problem = text;
            m_hooks.log(QStringLiteral("plant link: ") + text);
            m_hooks.record(QStringLiteral("plant link: ") + text);
        }
    };
    bool outboxFailing = false;
    auto outboxFailed = [&] {
        if (!outboxFailing) {
            outboxFailing = true;
            report(QStringLiteral("the outbox %1 cannot be written, messages wait in memory (%2)")
                       .arg(m_outboxPath, outbox.lastError()));
        }
    };
    if (!outbox.open()) {
        outboxFailed();
    }

    QVector<PlantOutbox::Message> unwritten;  // made but not yet in the outbox
    // Counts up in memory and is stored by append() together with the messages that used the
    // numbers.
    qint64 sequence = outbox.sequence();
    qint64 memoryDropped = 0;
    PlantStatus status;
    bool haveStatus = false;
    bool statusDirty = false;
    QByteArray image;
    bool imageDirty = false;
    qint64 lastSent = 0;          // highest outbox id handed to the session
    QHash<int, qint64> inflight;  // message id -> outbox id
    std::deque<AwaitedResult> awaited;
    QVector<qint64> acknowledged;  // outbox ids to delete
    int offlineMid = -1;
    bool offlineAcked = false;
    auto retryDelay = kRetryMin;
    Clock::time_point nextAttempt = Clock::now();
    Clock::time_point nextOutboxTry = Clock::now();
    bool stopping = false;

    PlantConnection::Events events;
    events.connected = [&] {
        m_connected = true;
        // Reading starts again from the first row: what was in flight when the old connection
        // ended is still in the outbox and goes out again with the same result id. Status and
        // picture are resent too, if there are any.
        lastSent = 0;
        inflight.clear();
        statusDirty = haveStatus;
        imageDirty = !image.isEmpty();
        retryDelay = kRetryMin;
        m_hooks.log(QStringLiteral("plant link: connected, ") + m_settings.describe());
        problem.clear();
    };
    events.lost = [&](const QString& why) {
        m_connected = false;
        // Message ids of the ended connection must not be matched against acknowledgements of the
        // next one.
        inflight.clear();
        report(why);
        nextAttempt = Clock::now() + retryDelay;
        retryDelay = std::min(retryDelay * 2, kRetryMax);
    };
    events.acknowledged = [&](int mid) {
        const auto it = inflight.find(mid);
        if (it != inflight.end()) {
            acknowledged.append(it.value());
            inflight.erase(it);
        } else if (mid == offlineMid) {
            offlineAcked = true;
        }
    };
    PlantConnection session(m_settings, events);
    // Hands the outbox's next messages below the id held to the session.
    auto send = [&](qint64 held) {
        // With 200 in flight nothing more is read; with 150, up to 50 rows after lastSent are.
        if (inflight.size() >= kWindow) {
            return;
        }
        for (const PlantOutbox::Message& m : outbox.after(lastSent, kWindow - inflight.size())) {
            if (m.id >= held) {
                break;
            }
            const int mid = session.publish(m.topic, m.payload, false);
            // lastSent stays at the last message taken, so the refused one is tried first next
            // time.
            if (mid < 0) {
                break;
            }
            inflight.insert(mid, m.id);
            lastSent = m.id;
        }
    };
    m_hooks.log(QStringLiteral("plant link: starting, ") + m_settings.describe());

    for (;;) {
        std::deque<Job> jobs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Queue and stop flag are read under one lock: jobs queued before the destructor set
            // the flag are in this batch and still reach the storing step.
            jobs.swap(m_jobs);
            stopping = m_stop;
        }
        for (Job& job : jobs) {
            switch (job.kind) {
                case Job::Kind::Result: {
                    const QString id = PlantMessages::resultId(m_settings.machine, ++sequence);
                    const bool settled = m_images->settle(job.pass.images);
                    unwritten.append({0, m_settings.topic(QStringLiteral("result")),
                                      PlantMessages::result(m_settings.machine, id, job.pass)});
                    // The payload just appended lacks the paths not reported yet; this entry
                    // remembers where it is and under which id, so that it can be rewritten.
                    if (!settled) {
                        awaited.push_back({id, job.pass,
                                           Clock::now() + std::chrono::milliseconds(kImageWaitMs),
                                           0, unwritten.size() - 1});
                    }
                    break;
                }
                case Job::Kind::Alarm:
                    unwritten.append({0, m_settings.topic(QStringLiteral("alarm")),
                                      PlantMessages::alarm(m_settings.machine, job.alarm)});
                    break;
                case Job::Kind::Status:
                    status = job.status;
                    haveStatus = statusDirty = true;
                    break;
                case Job::Kind::Image: {
                    std::vector<uchar> jpeg;
                    if (!job.image.empty() &&
                        cv::imencode(".jpg", job.image, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80})) {
                        image = QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                                           static_cast<int>(jpeg.size()));
                        imageDirty = true;
                    }
                    break;
                }
            }
        }
        const Clock::time_point now = Clock::now();
        // While the outbox fails, one attempt per second is made; append() itself tries to open
        // the file again.
        if (!unwritten.isEmpty() && (!outboxFailing || now >= nextOutboxTry)) {
            if (outbox.append(unwritten, sequence)) {
                for (AwaitedResult& a : awaited) {
                    if (a.unwrittenIndex >= 0) {
                        a.outboxId = unwritten[a.unwrittenIndex].id;
                        a.unwrittenIndex = -1;
                    }
                }
                unwritten.clear();
                if (outboxFailing) {
                    outboxFailing = false;
                    m_hooks.log(QStringLiteral("plant link: the outbox is written again"));
                }
            } else {
                outboxFailed();
                nextOutboxTry = now + kOutboxRetry;
                // Memory holds no more than the outbox would.
                const int excess = unwritten.size() - m_settings.outboxLimit;
                // The oldest go first. With a limit of 1000 and 1003 waiting, 3 are removed; an
                // awaited index of 5 becomes 2, while an index of 1 becomes -2 and its entry is
                // erased below. Entries already in the outbox are kept by their id.
                if (excess > 0) {
                    unwritten.remove(0, excess);
                    memoryDropped += excess;
                    for (AwaitedResult& a : awaited) {
                        a.unwrittenIndex = a.unwrittenIndex >= 0 ? a.unwrittenIndex - excess : -1;
                    }
                    awaited.erase(std::remove_if(awaited.begin(), awaited.end(),
                                                 [](const AwaitedResult& a) {
                                                     return a.outboxId == 0 && a.unwrittenIndex < 0;
                                                 }),
                                  awaited.end());
                }
            }
        }
        // Results whose pictures are reported, or that waited long enough, take their paths.
        for (auto it = awaited.begin(); it != awaited.end();) {
            // settle() runs before the deadline is looked at, so an overdue result still takes the
            // paths known by then.
            if (!m_images->settle(it->pass.images) && now < it->deadline) {
                ++it;
                continue;
            }
            const QByteArray payload = PlantMessages::result(m_settings.machine, it->id, it->pass);
            if (it->unwrittenIndex >= 0) {
                unwritten[it->unwrittenIndex].payload = payload;
            } else if (!outbox.replace(it->outboxId, payload)) {
                // It goes out as written: without a path, which says nothing false.
                outboxFailed();
            }
            it = awaited.erase(it);
        }
        // If the deletion fails, the ids stay in the list and are tried again in the next round.
        if (!acknowledged.isEmpty() && outbox.remove(acknowledged)) {
            acknowledged.clear();
        }
        // Losses on disk and in memory add up to one number, and a change sends the status again
        // because its payload carries it.
        const qint64 dropped = outbox.dropped() + memoryDropped;
        if (dropped != m_dropped.load()) {
            m_dropped = dropped;
            statusDirty = haveStatus;
        }
        m_outboxCount = outbox.count();

        // The stop is acted on here, after the last jobs went to the outbox and before a new
        // connection is tried.
        if (stopping) {
            break;
        }
        if (!session.isOpen() && now >= nextAttempt) {
            ++m_attempts;
            session.open();
        } else if (session.connectOverdue(now)) {
            session.close();
            events.lost(QStringLiteral("the broker at %1:%2 does not answer")
                            .arg(m_settings.host)
                            .arg(m_settings.port));
        }
        if (session.isConnected()) {
            if (statusDirty) {
                session.publish(m_settings.topic(QStringLiteral("status")),
                                PlantMessages::status(m_settings.machine, status, dropped,
                                                      QDateTime::currentDateTime()),
                                true);
                statusDirty = false;
            }
            if (imageDirty) {
                session.publish(m_settings.topic(QStringLiteral("ngimage")), image, true);
                imageDirty = false;
            }
            // Nothing passes a result still waiting for its pictures: results keep their order.
            qint64 held = std::numeric_limits<qint64>::max();
            // With rows 7, 8 and 9 and a result waiting in row 8, held is 8: row 7 may go, 8 and 9
            // stay. Entries without a row need no limit, as they and what follows them are not in
            // the outbox yet.
            for (const AwaitedResult& a : awaited) {
                if (a.outboxId > 0) {
                    held = std::min(held, a.outboxId);
                }
            }
            send(held);
        }

        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        int maxFd = m_wake[0];
        if (m_wake[0] >= 0) {
            FD_SET(m_wake[0], &readable);
        }
        const int sock = session.socket();
        if (sock >= 0) {
            FD_SET(sock, &readable);
            if (session.wantWrite()) {
                FD_SET(sock, &writable);
            }
            maxFd = std::max(maxFd, sock);
        }
        int waitMs = kIdleWaitMs;
        // Deadlines lie a fixed time after queueing, so the front entry has the earliest. The cast
        // cuts fractions off: 0.4 ms left becomes 0, and the added 1 avoids spinning until the
        // deadline. One 5 ms past is clamped to 0.
        if (!awaited.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                awaited.front().deadline - Clock::now());
            waitMs = int(std::clamp<qint64>(left.count() + 1, 0, kIdleWaitMs));
        }
        timeval timeout{0, waitMs * 1000};
        const int ready = select(maxFd + 1, &readable, &writable, nullptr, &timeout);
        if (ready > 0 && m_wake[0] >= 0 && FD_ISSET(m_wake[0], &readable)) {
            char drain[256];
            // Many wakes collapse into one round, since the next round takes the whole queue.
            while (read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        const bool canRead = ready > 0 && sock >= 0 && FD_ISSET(sock, &readable);
        const bool canWrite = ready > 0 && sock >= 0 && FD_ISSET(sock, &writable);
        session.pump(canRead, canWrite);
    }

    // Stopping: say Offline ourselves (a clean end sends no last will) and wait a moment for it.
    // What is not sent yet goes ahead of it, results still waiting for pictures as they are.
    if (session.isConnected()) {
        // The hold is lifted, but the window still applies: rows beyond it stay in the outbox for
        // the next start.
        send(std::numeric_limits<qint64>::max());
        offlineMid = session.publish(m_settings.topic(QStringLiteral("status")),
                                     PlantMessages::offline(m_settings.machine), true);
        const Clock::time_point until = Clock::now() + kOfflineWait;
        while (offlineMid >= 0 && !offlineAcked && session.isConnected() && Clock::now() < until) {
            const int sock = session.socket();
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(sock, &readable);
            timeval timeout{0, 20 * 1000};
            const int ready = select(sock + 1, &readable, nullptr, nullptr, &timeout);
            session.pump(ready > 0, true);
        }
        if (!acknowledged.isEmpty()) {
            // Rows acknowledged during the wait must go now, or they would be sent again by the
            // next run.
            outbox.remove(acknowledged);
        }
        session.disconnect();
    }
    m_connected = false;
    if (!unwritten.isEmpty()) {
        m_hooks.log(QStringLiteral("plant link: %1 messages could not be kept in the outbox")
                        .arg(unwritten.size()));
    }
}
