/*
 * Starts the tool as a child process and collects what it prints, on a pseudo-terminal, through a
 * pipe or into files. The child side ends in execTool, the parent side gets the exit code from
 * reap. The terminal and pipe runs read until the output ends or a deadline passes, then hand reap
 * that same deadline; a RunningTool returns at once and leaves signalling, then waiting, to its
 * owner.
 */
#include "flow_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace velquin::testing {

namespace {

constexpr auto kBound = std::chrono::seconds(60);

// The child's side: environment of the home, working directory, exec.
[[noreturn]] void execTool(const ToolHome &home, const std::vector<std::string> &arguments) {
  if (::chdir(home.root().c_str()) != 0) ::_exit(126);
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm"};
  for (const std::string &entry : home.environment()) env.push_back(entry);
  // Pointers are taken only once env is complete, as a push_back could move the strings they point
  // into.
  std::vector<char *> envp;
  for (std::string &entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = toolBinary();
  std::vector<char *> argv{binary.data()};
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  ::execve(binary.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

// Follows the shell's convention: an exit with 2 gives 2, an end by SIGKILL gives 128 + 9 = 137.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// WNOHANG answers 0 while the child runs, so the deadline can be kept. Past it the child is killed
// and still waited for, which leaves no zombie, and -1 sets a timeout apart from real exit codes.
int reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exitCodeOf(status);
}

}  // namespace

TerminalRun runOnTerminal(const ToolHome &home, const std::vector<std::string> &arguments, int columns,
                          const std::string &prompt, const std::string &answer) {
  winsize size{};
  size.ws_row = 40;
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  // The new terminal becomes the child's standard input, output and error, so one loop on the
  // master sees both streams.
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) execTool(home, arguments);
  TerminalRun run;
  auto deadline = Clock::now() + kBound;
  bool answered = prompt.empty();
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    run.screen.append(buffer, static_cast<std::size_t>(n));
    // Searches the whole screen so far, since the prompt may arrive split over two reads.
    if (!answered && run.screen.find(prompt) != std::string::npos) {
      answered = true;
      if (::write(master, answer.data(), answer.size()) < 0) break;
    }
  }
  ::close(master);
  run.exitCode = reap(child, deadline);
  return run;
}

std::size_t widestLine(const std::string &screen) {
  std::size_t widest = 0, column = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    char c = screen[i];
    if (c == '\r' || c == '\n') {
      column = 0;
    } else if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      // Passes the escape and bracket and stops on the closing letter, which the loop's own ++i
      // steps over: "\x1b[K[##" counts 3 columns.
      i += 2;
      while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // one column per character
      widest = std::max(widest, ++column);
    }
  }
  return widest;
}

StreamedRun runStreamed(const ToolHome &home, const std::vector<std::string> &arguments) {
  int pipeFds[2];
  StreamedRun run;
  if (::pipe(pipeFds) != 0) return run;
  TempDir capture;
  std::string errPath = capture.file("err");
  pid_t child = ::fork();
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    // Errors go to a file, so only one pipe needs draining; an unread second pipe could fill and
    // block the child.
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(pipeFds[1], 1);
    ::dup2(err, 2);
    ::close(pipeFds[0]);
    execTool(home, arguments);
  }
  ::close(pipeFds[1]);
  // The parent's write end is closed by now; while it stayed open, read would never report the
  // end.
  auto deadline = Clock::now() + kBound;
  std::string pending;
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd ready{pipeFds[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    // An unfinished line stays in pending: "a\nb" yields "a" now, and "b" waits for its newline.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      run.lines.push_back({Clock::now(), pending.substr(0, end)});
  }
  ::close(pipeFds[0]);
  run.exitCode = reap(child, deadline);
  run.ended = Clock::now();
  run.err = readText(errPath);
  return run;
}

RunningTool::RunningTool(const ToolHome &home, const std::vector<std::string> &arguments) {
  std::string outPath = capture_.file("out"), errPath = capture_.file("err");
  pid_ = ::fork();
  if (pid_ == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    execTool(home, arguments);
  }
}

RunningTool::~RunningTool() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string RunningTool::out() const { return readText(capture_.file("out")); }
std::string RunningTool::err() const { return readText(capture_.file("err")); }
// Belongs before wait, which resets pid_ to -1: kill reads -1 as every process it may signal.
void RunningTool::signal(int number) const { ::kill(pid_, number); }

int RunningTool::wait(Clock::time_point since, std::chrono::milliseconds &took) {
  int code = reap(pid_, Clock::now() + kBound);
  took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  // The pid is reaped and may be reused, so the destructor must not kill it.
  pid_ = -1;
  return code;
}

}  // namespace velquin::testing
