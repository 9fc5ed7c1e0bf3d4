/*
 * Starts the test host with its standard output on a pipe, collects what it prints up to a
 * deadline, reaps it and turns its result lines into records. A process id or descriptor of -1
 * means there is nothing to signal, reap or close, and the destructors rely on that. A HostRelease
 * must exist before the hosts that read from it are spawned.
 */
#ifndef _WIN32

#include "host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

// POSIX leaves this declaration to the program. It has to stand outside the namespace, or it would
// name a different variable.
extern char **environ;

namespace velquin::testing {

HostRelease::HostRelease() {
  int ends[2];
  // Close-on-exec keeps the write end out of the hosts. A host holding a copy would keep its own
  // input from ever ending.
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
  }
}

HostRelease::~HostRelease() {
  release();
  if (readEnd_ >= 0) ::close(readEnd_);
}

void HostRelease::release() {
  if (writeEnd_ >= 0) ::close(writeEnd_);
  // Makes a second release harmless, such as the destructor's after an explicit one.
  writeEnd_ = -1;
}

HostProcess::HostProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                         HostRelease *release) {
  // The argv pointers point into these strings, so the vector must be complete before they are
  // taken and must not change until the spawn.
  std::vector<std::string> texts{VELQUIN_STARTUP_HOST};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The extra settings go ahead of the inherited ones, because getenv takes the first entry with a
  // matching name.
  std::vector<std::string> settings = environment;
  for (char **entry = environ; *entry != nullptr; ++entry) settings.emplace_back(*entry);
  std::vector<char *> envp;
  for (std::string &setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  // Close-on-exec, so that no other host holds this one's output open.
  int ends[2];
  // Leaves pid_ at -1, which finish() reports as a host that did not finish.
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not inherit close-on-exec, so the host keeps its standard output while the
  // original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  if (release != nullptr) posix_spawn_file_actions_adddup2(&actions, release->readEnd(), STDIN_FILENO);
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // With the parent's write end closed above, reading reaches the end once the host's side is
  // closed.
  output_ = ends[0];
}

HostProcess::~HostProcess() {
  // Covers a host that finish() never waited for; reaping it after the kill leaves no zombie.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}

HostOutcome HostProcess::finish(std::chrono::seconds bound) {
  HostOutcome outcome;
  if (pid_ <= 0) return outcome;
  auto deadline = std::chrono::steady_clock::now() + bound;
  char buffer[4096];
  while (true) {
    // Worked out anew each round, so the bound covers the whole run and not each read.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{output_, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    ssize_t n = ::read(output_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.output.append(buffer, static_cast<std::size_t>(n));
  }
  // Ended output and a clean exit, or a kill for a host past its bound.
  if (std::chrono::steady_clock::now() >= deadline) ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // The process is reaped and its id may be reused, so the destructor must not signal it.
  pid_ = -1;
  outcome.finished = std::chrono::steady_clock::now() < deadline && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::istringstream lines(outcome.output);
  std::string line;
  while (std::getline(lines, line)) {
    HostStart start{};
    // Only lines giving both numbers count, which skips the framework's log. For example, "result
    // 15 -1" yields started 15 and ran -1.
    if (std::sscanf(line.c_str(), "result %d %d", &start.started, &start.ran) == 2) outcome.starts.push_back(start);
  }
  return outcome;
}

HostOutcome runHost(const std::vector<std::string> &arguments, const std::vector<std::string> &environment) {
  return HostProcess(arguments, environment).finish();
}

}  // namespace velquin::testing

#endif  // _WIN32
