/*
 * Sends mouse presses through the application object and checks how its touch gate treats them:
 * delivered to the button or swallowed, logged or not, timers restarted or left alone. A fake
 * target supplies the settings and records the gate's calls, the fixture's own clock moves only
 * when a test adds to it, and a message handler collects the log lines. The application must be an
 * MApplication, since the fixture casts qApp to it.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QMouseEvent>
#include <QPushButton>

#include "app/SystemCommands.h"
#include "ui/MApplication.h"

namespace {

QStringList g_lines;

// Keeps the gate's touch lines and drops every other message while installed, so a test can count
// g_lines directly.
void Capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("MApplication::notify touch once!"))) {
        g_lines << text;
    }
}

class FakeTarget : public TouchTarget {
  public:
    int logoutSeconds = 0;
    int screenOffSeconds = 0;
    bool screenOff = false;
    QList<int> logoutRestarts, screenOffRestarts;
    int wakes = 0;

    int AutoLogoutSeconds() const override { return logoutSeconds; }
    int ScreenOffSeconds() const override { return screenOffSeconds; }
    void RestartLogoutTimer(int ms) override { logoutRestarts << ms; }
    void RestartScreenOffTimer(int ms) override { screenOffRestarts << ms; }
    bool ScreenIsOff() const override { return screenOff; }
    // Clears screenOff as a real wake would, so the next touch finds the screen on.
    void WakeScreen() override {
        ++wakes;
        screenOff = false;
    }
};

class TouchHandling : public ::testing::Test {
  protected:
    void SetUp() override {
        g_lines.clear();
        // Each test starts well past whatever clock the gate saw before, so the first touch of
        // a test always logs, whichever tests ran earlier in the same process.
        static qint64 start = QDateTime::currentMSecsSinceEpoch() + 10'000'000;
        start += 100'000;
        now = start;
        previous = qInstallMessageHandler(Capture);
        gate().SetTarget(&target);
        gate().SetClock([this] { return now; });
        connect();
    }
    void TearDown() override {
        qInstallMessageHandler(previous);
        // The gate outlives the fixture, and the target and the clock both point into it, so both
        // are replaced before the fixture goes.
        gate().SetTarget(nullptr);
        gate().SetClock([] { return QDateTime::currentMSecsSinceEpoch(); });
    }
    static TouchGate& gate() { return static_cast<MApplication*>(qApp)->touchGate(); }
    void connect() {
        QObject::connect(&button, &QPushButton::pressed, [this] { ++presses; });
    }
    // A touch delivered through the application object, as the platform delivers it.
    void touch() {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the results straight after
        // touch().
        QApplication::sendEvent(&button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&button, &release);
    }

    QtMessageHandler previous = nullptr;
    FakeTarget target;
    QPushButton button;
    qint64 now = 1'000'000;
    int presses = 0;
};

}  // namespace

TEST_F(TouchHandling, WakeTouchIsSwallowed) {
    target.screenOff = true;
    touch();
    EXPECT_EQ(target.wakes, 1);
    EXPECT_EQ(presses, 0);
    now += 2000;
    touch();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(target.wakes, 1);
}

TEST_F(TouchHandling, LogLineIsRateLimitedToOnePerSecond) {
    touch();
    now += 200;
    touch();
    EXPECT_EQ(g_lines.size(), 1);
    // The third touch comes 1700 ms after the logged one and logs again; the second, at 200 ms,
    // did not. The limit concerns the log alone: all three presses reach the button.
    now += 1500;
    touch();
    EXPECT_EQ(g_lines.size(), 2);
    EXPECT_EQ(presses, 3);
}

TEST_F(TouchHandling, TimersRestartOnlyWhenConfigured) {
    touch();
    EXPECT_TRUE(target.logoutRestarts.isEmpty());
    EXPECT_TRUE(target.screenOffRestarts.isEmpty());
    target.logoutSeconds = 30;
    target.screenOffSeconds = 600;
    // The clock has not moved since the first touch, so the restart does not depend on the log's
    // limit. Seconds become milliseconds, 30 to 30000, and press and release together give one
    // restart.
    touch();
    EXPECT_EQ(target.logoutRestarts, QList<int>{30000});
    EXPECT_EQ(target.screenOffRestarts, QList<int>{600000});
}
