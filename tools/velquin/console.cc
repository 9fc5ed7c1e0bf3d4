/*
 * Keeps the tool's output apart from the log: setUp saves the real standard output as a private
 * stream and points stdout at a log file, standard error or a temporary file. The state belongs to
 * the whole process, so setUp has to run before output begins; until then out gives plain stdout.
 * A caller takes logMark before an operation and hands it to logSince to get what was logged after
 * it.
 */
#include "console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include <sstream>

namespace velquin::tool {

namespace {
FILE *userOut = nullptr;
int logFd = -1;        // readable log (file or temporary), or -1
bool outTerminal = false;
Verbosity chosenVerbosity = Verbosity::Normal;
}  // namespace

void Console::setUp(const std::string &logPath) {
  // Buffered text still belongs to the old destination, and the terminal test below must also come
  // before the redirection.
  std::fflush(stdout);
  outTerminal = ::isatty(STDOUT_FILENO) == 1;
  int saved = ::dup(STDOUT_FILENO);
  if (saved >= 0) {
    ::fcntl(saved, F_SETFD, FD_CLOEXEC);
    userOut = ::fdopen(saved, "w");
  }
  if (userOut == nullptr) return;  // keep everything on standard output

  int target = -1;
  if (logPath == "-") {
    target = ::dup(STDERR_FILENO);
  } else if (!logPath.empty()) {
    target = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (target < 0) warn("cannot open the log file {}; the log goes to standard error", logPath);
    if (target < 0) target = ::dup(STDERR_FILENO);
    else logFd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    FILE *temporary = std::tmpfile();
    if (temporary != nullptr) {
      target = ::dup(::fileno(temporary));
      logFd = ::dup(::fileno(temporary));
      // The two duplicates keep the temporary file's contents alive after this. They share one
      // file offset, which is why logSince reads with pread: it leaves the offset alone.
      std::fclose(temporary);
    }
  }
  if (target >= 0) {
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
  }
  // Line buffering keeps the log in order with the framework's threads.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

FILE *Console::out() { return userOut != nullptr ? userOut : stdout; }

bool Console::outIsTerminal() { return userOut != nullptr ? outTerminal : ::isatty(STDOUT_FILENO) == 1; }

int Console::outColumns() {
  winsize size{};
  if (::ioctl(::fileno(out()), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char *columns = std::getenv("COLUMNS")) {
    int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

void Console::setVerbosity(Verbosity verbosity) { chosenVerbosity = verbosity; }

Verbosity Console::verbosity() { return chosenVerbosity; }

long Console::logMark() {
  std::fflush(stdout);
  if (logFd < 0) return 0;
  // In a log file that already held text, the end position makes the mark skip the earlier
  // content.
  return static_cast<long>(::lseek(logFd, 0, SEEK_END));
}

std::string Console::logSince(long mark) {
  std::fflush(stdout);
  if (logFd < 0) return {};
  std::string text;
  char buffer[4096];
  off_t at = mark;
  for (;;) {
    ssize_t n = ::pread(logFd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
    // Tested after the append, so the result can reach 69632 bytes: 65536 plus one more buffer of
    // 4096.
    if (text.size() > 65536) break;  // enough to explain a failure
  }
  return text;
}

std::string logMessagesSince(long mark) {
  std::istringstream lines(Console::logSince(mark));
  std::string line, joined;
  while (std::getline(lines, line)) {
    // Drops leading marker characters: "@# cannot open" gives "cannot open", and a line of markers
    // alone is skipped.
    std::size_t start = line.find_first_not_of("@# ");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

}  // namespace velquin::tool
