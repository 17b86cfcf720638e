/*
 * Lets SIGUSR2 put the GUI thread to sleep for a configured time. The handler writes one byte to a
 * socket pair, and a notifier in the event loop reads it and sleeps, so the blocking happens
 * outside signal context. The settings must be loaded and the application object must exist before
 * the install call.
 */
#include "app/GuiFreezeTrigger.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QtDebug>

#include "app/DeploySettings.h"

namespace {

int g_freezePipe[2] = {-1, -1};

void OnFreezeSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_freezePipe[1], &byte, 1);
}

}  // namespace

void InstallGuiFreezeTrigger() {
    const int freeze_ms = DeploySettings::Value(QStringLiteral("test/freeze_gui_ms"), 0).toInt();
    // A descriptor of 0 or more means an earlier call has already installed the trigger.
    if (freeze_ms <= 0 || g_freezePipe[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_freezePipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_freezePipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [freeze_ms] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_freezePipe[0], &byte, 1);
        qWarning().noquote()
            << QStringLiteral("GUI thread frozen for %1 ms on request").arg(freeze_ms);
        QThread::msleep(ulong(freeze_ms));
        qWarning().noquote() << "GUI thread free again";
    });
    // The handler goes in last, once the socket pair it writes to exists.
    struct sigaction action {};
    action.sa_handler = OnFreezeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &action, nullptr);
}
