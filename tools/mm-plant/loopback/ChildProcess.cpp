/*
 * Starts a program with fork and execv, follows it with waitpid and ends it with signals, and
 * offers the small helpers a test rig needs around that: a free port, waiting for a port or for a
 * line of output, and a temporary directory. The waits and the grace period of stop() share one
 * polling loop. pid_ is positive just while there is a child still to be reaped, and running() is
 * what clears it, so stop() asks running() before it sends a signal.
 */
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace plant {
namespace {

using Clock = std::chrono::steady_clock;

// Tests the condition before the clock, so done() runs at least once even with a timeout of 0. A
// false return means that done() had just said no; the wait can overrun by about one 20 ms sleep.
bool waitUntil(int timeout_ms, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

ChildProcess::~ChildProcess() {
    stop();
}

// argv needs at least the program's path, which execv takes as it stands without searching PATH.
// True means that the fork worked: a program that cannot be executed shows up later as a child
// that ended with status 127. Call it again only after the previous child has ended, since pid_ is
// overwritten.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& stdout_file,
                         const std::string& stderr_file) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // execv wants char* but does not change the strings; argv keeps them alive until the call.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        const int out = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
        }
        if (err >= 0) {
            dup2(err, STDERR_FILENO);
        }
        // A fresh signal mask: the parent may block signals for its own signal thread.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    pid_ = pid;
    status_ = -1;
    return true;
}

bool ChildProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A child ended by a signal has no exit status and is recorded as -1.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Once reaped, the number may be given to another process, and kill(-1) would address
        // every process this user may signal, so pid_ is cleared at once and checked before use.
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::stop(int wait_ms) {
    if (!running()) {
        return status_;
    }
    kill(pid_, SIGTERM);
    if (!waitUntil(wait_ms, [this] { return !running(); })) {
        // The last poll found the child still unreaped, so pid_ is still its number. SIGKILL
        // cannot be caught, so the blocking waitpid follows without a timeout.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = -1;
    }
    return status_;
}

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    // The port in address is still 0, so bind lets the kernel choose one and getsockname reads it
    // back. Closing the socket releases it, so another program may take it before the caller does.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool waitForLoopbackPort(int port, int timeout_ms) {
    return waitUntil(timeout_ms, [port] {
        // A new socket for each try, because one whose connect failed is not reliably usable
        // again. Success shows that something listens there, not which process it is.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return up;
    });
}

bool waitForFirstLine(const std::string& file, std::string* line, int timeout_ms) {
    return waitUntil(timeout_ms, [&] {
        // Reads the file afresh on each poll; a file that does not exist yet gives empty text.
        // Waiting for the newline keeps a half-written line from being returned.
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = text.find('\n');
        if (end == std::string::npos) {
            return false;
        }
        *line = text.substr(0, end);
        return true;
    });
}

std::string makeTempDir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + tag + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern then holds the real name. Failure
    // is reported as an empty string.
    if (!mkdtemp(pattern.data())) {
        return {};
    }
    return pattern;
}

void removeTree(const std::string& dir) {
    std::error_code ignored;
    if (!dir.empty()) {
        // The error_code form does not throw on file system errors, which matters because
        // destructors reach this function.
        std::filesystem::remove_all(dir, ignored);
    }
}

}  // namespace plant
