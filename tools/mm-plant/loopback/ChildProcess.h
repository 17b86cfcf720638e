#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plant {

// A program started with an argument list (no shell), its standard output and error going to
// files. Stopped with SIGTERM, then SIGKILL after a bounded wait; never outlives its owner.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, const std::string& stdout_file,
               const std::string& stderr_file);
    // True while the process runs; reaps it once it has ended.
    bool running();
    // SIGTERM, up to wait_ms for the end, then SIGKILL. The exit status, or -1 when killed.
    int stop(int wait_ms = 5000);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// Waits (bounded) until something accepts connections on 127.0.0.1:port.
bool waitForLoopbackPort(int port, int timeout_ms);

// Waits (bounded) for the file's first complete line.
bool waitForFirstLine(const std::string& file, std::string* line, int timeout_ms);

// A new empty directory under TMPDIR (or /tmp), removed with its contents by removeTree.
std::string makeTempDir(const std::string& tag);
void removeTree(const std::string& dir);

}  // namespace plant
