/*
 * Turns SIGINT and SIGTERM into an ordinary quit of the event loop. The handler passes the signal
 * number through a socket pair to a notifier, which logs it and calls quit() outside signal
 * context. The application object must exist before the install call.
 */
#include "app/QuitOnSignal.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtDebug>

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int number) {
    // One byte is enough for both numbers, 2 for SIGINT and 15 for SIGTERM.
    const char byte = static_cast<char>(number);
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

void InstallQuitOnSignals() {
    // A second call finds the descriptor set and leaves the first installation alone.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_pipe[0], &byte, 1);
        qInfo() << "stopping on signal" << int(byte);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
