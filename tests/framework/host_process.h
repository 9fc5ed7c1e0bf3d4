// Runs the start-up test host (host/startup_host.c) as a child process: with
// extra environment settings (the faults it injects), optionally held until
// the test releases it, and with a bound on how long it may take.
#ifndef VELQUIN_TESTS_FRAMEWORK_HOST_PROCESS_H
#define VELQUIN_TESTS_FRAMEWORK_HOST_PROCESS_H

#ifndef _WIN32

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velquin::testing {

struct HostStart {
  int started;  // VelquinInit's answer
  int ran;      // the SQL's answer, -1 when none ran
};

struct HostOutcome {
  bool finished = false;         // exited by itself within the bound, with status 0
  std::string output;            // everything it printed, the framework's log included
  std::vector<HostStart> starts; // one per start, in order
};

// A started host whose standard input is a pipe held by a HostRelease.
class HostRelease;

class HostProcess {
 public:
  // `environment`: "NAME=value" settings added to this process's own.
  HostProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
              HostRelease *release = nullptr);
  ~HostProcess();
  HostProcess(const HostProcess &) = delete;
  HostProcess &operator=(const HostProcess &) = delete;

  // Reads its output until it ends and waits for it; a host still running
  // after `bound` is killed and reported as not finished.
  HostOutcome finish(std::chrono::seconds bound = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// The read end of one pipe becomes the standard input of every host given
// it; release() closes the write end, and each host that waits for the end
// of its input (VELQUIN_HOST_WAIT_FOR_EOF) goes on at that same moment.
class HostRelease {
 public:
  HostRelease();
  ~HostRelease();
  HostRelease(const HostRelease &) = delete;
  HostRelease &operator=(const HostRelease &) = delete;
  void release();
  int readEnd() const { return readEnd_; }

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

// One host run to its end.
HostOutcome runHost(const std::vector<std::string> &arguments, const std::vector<std::string> &environment);

}  // namespace velquin::testing

#endif  // _WIN32
#endif  // VELQUIN_TESTS_FRAMEWORK_HOST_PROCESS_H
