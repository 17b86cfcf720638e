// The heartbeat against a notify socket of the test's own, with the IO thread played by a
// counter the test turns: READY waits for the board, pings need the counter to move.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/ServiceHeartbeat.h"
#include "support/NotifySocket.h"
#include "support/WaitFor.h"

namespace {

// Sets environment variables for one test and puts the previous values back.
class EnvGuard {
  public:
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~EnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) {
                qunsetenv(name.constData());
            } else {
                qputenv(name.constData(), value);
            }
        }
    }

  private:
    void remember(const char* name) {
        m_saved.push_back({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    }
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// The IO thread as the heartbeat sees it.
struct FakeIo {
    bool ready = false;
    quint64 passes = 0;
    int readyChecks = 0;
    int passReads = 0;

    ServiceHeartbeat::Probe probe() {
        return {[this] {
                    ++readyChecks;
                    return ready;
                },
                [this] {
                    ++passReads;
                    return passes;
                }};
    }
};

class ServiceHeartbeatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(socket.isValid());
        env.set("NOTIFY_SOCKET", socket.path().toLocal8Bit());
        // Pings every 100 ms.
        env.set("WATCHDOG_USEC", "400000");
    }

    // Runs the event loop until the heartbeat has read the pass counter n more times.
    bool waitTicks(int n) {
        const int until = io.passReads + n;
        return WaitFor([&] { return io.passReads >= until; });
    }

    EnvGuard env;
    NotifySocket socket;
    FakeIo io;
};

}  // namespace

TEST(ServiceHeartbeat, WithoutNotifySocketItAsksNothingAndSendsNothing) {
    EnvGuard env;
    env.unset("NOTIFY_SOCKET");
    env.set("WATCHDOG_USEC", "400000");
    FakeIo io;
    io.ready = true;
    ServiceHeartbeat heartbeat(io.probe());
    EXPECT_FALSE(heartbeat.active());

    bool later = false;
    QTimer::singleShot(10 * ServiceHeartbeat::kReadyPollMs, [&] { later = true; });
    ASSERT_TRUE(WaitFor([&] { return later; }));
    EXPECT_EQ(io.readyChecks, 0);
    EXPECT_EQ(io.passReads, 0);
    EXPECT_FALSE(heartbeat.readySent());
}

TEST_F(ServiceHeartbeatTest, ReadyOnlyOnceTheBoardHoldsTheOutputs) {
    ServiceHeartbeat heartbeat(io.probe());
    ASSERT_TRUE(heartbeat.active());
    EXPECT_EQ(heartbeat.pingIntervalMs(), 100);

    ASSERT_TRUE(WaitFor([&] { return io.readyChecks >= 5; }));
    EXPECT_TRUE(socket.take().isEmpty());

    io.ready = true;
    QList<QByteArray> messages;
    ASSERT_TRUE(WaitFor([&] {
        messages += socket.take();
        return NotifySocket::count(messages, "READY=1") == 1;
    }));
    EXPECT_TRUE(messages.first().split('\n').contains("READY=1"));
    EXPECT_EQ(NotifySocket::count(messages, "WATCHDOG=1"), 0);
}

TEST_F(ServiceHeartbeatTest, PingsOnlyWhileTheIoThreadTurns) {
    io.ready = true;
    QTimer ioLoop;
    QObject::connect(&ioLoop, &QTimer::timeout, [&] { ++io.passes; });
    ioLoop.start(5);
    ServiceHeartbeat heartbeat(io.probe());

    QList<QByteArray> messages;
    ASSERT_TRUE(WaitFor([&] {
        messages += socket.take();
        return NotifySocket::count(messages, "WATCHDOG=1") >= 3;
    }));
    EXPECT_EQ(NotifySocket::count(messages, "READY=1"), 1);

    // The IO thread stops: the tick after it may still see the last turns, none after that.
    ioLoop.stop();
    ASSERT_TRUE(waitTicks(1));
    socket.take();
    ASSERT_TRUE(waitTicks(3));
    EXPECT_EQ(NotifySocket::count(socket.take(), "WATCHDOG=1"), 0);

    ioLoop.start(5);
    messages.clear();
    ASSERT_TRUE(WaitFor([&] {
        messages += socket.take();
        return NotifySocket::count(messages, "WATCHDOG=1") >= 1;
    }));
}

TEST_F(ServiceHeartbeatTest, StoppingIsSaidOnceAndEndsThePings) {
    io.ready = true;
    io.passes = 1;
    ServiceHeartbeat heartbeat(io.probe());
    ASSERT_TRUE(WaitFor([&] { return heartbeat.readySent(); }));
    socket.take();

    heartbeat.stopping();
    heartbeat.stopping();
    const int reads = io.passReads;
    ++io.passes;
    bool later = false;
    QTimer::singleShot(3 * heartbeat.pingIntervalMs(), [&] { later = true; });
    ASSERT_TRUE(WaitFor([&] { return later; }));
    const QList<QByteArray> messages = socket.take();
    EXPECT_EQ(NotifySocket::count(messages, "STOPPING=1"), 1);
    EXPECT_EQ(NotifySocket::count(messages, "WATCHDOG=1"), 0);
    EXPECT_EQ(io.passReads, reads);
}
