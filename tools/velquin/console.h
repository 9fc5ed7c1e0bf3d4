// The tool's own output and the framework's diagnostic log kept apart.
//
// The framework prints its log ("@# ..." lines) on standard output. The tool
// moves that log to a file of the user's choice, to standard error, or to an
// anonymous temporary file, and writes its own text through a duplicate of
// the original standard output, so that `show --json` and `sql` stay clean.
// The log of a failed call can be read back to explain the failure.
#ifndef VELQUIN_TOOL_CONSOLE_H
#define VELQUIN_TOOL_CONSOLE_H

#include <fmt/format.h>

#include <cstdio>
#include <string>

namespace velquin::tool {

// -q: only the summary and errors; -v: a line per file also on a terminal.
enum class Verbosity { Quiet, Normal, Verbose };

class Console {
 public:
  // `logPath`: a file to append the log to, "-" for standard error, or empty
  // for a temporary file that vanishes with the process. Call once, after
  // the command line is parsed (CLI11 prints its help on standard output).
  static void setUp(const std::string &logPath);

  // The original standard output (standard output itself before setUp).
  static FILE *out();
  static bool outIsTerminal();
  // The width of the terminal standard output goes to (TIOCGWINSZ), else
  // $COLUMNS, else 80.
  static int outColumns();

  static void setVerbosity(Verbosity verbosity);
  static Verbosity verbosity();

  // A position in the log, and the log text written since it (empty when
  // the log cannot be read back, as on standard error).
  static long logMark();
  static std::string logSince(long mark);
};

template <typename... Args>
void print(fmt::format_string<Args...> format, Args &&...args) {
  fmt::print(Console::out(), format, std::forward<Args>(args)...);
}

// "velquin: warning: ..." on standard error.
template <typename... Args>
void warn(fmt::format_string<Args...> format, Args &&...args) {
  std::fflush(Console::out());
  fmt::print(stderr, "velquin: warning: {}\n", fmt::format(format, std::forward<Args>(args)...));
}

// The framework's log lines since `mark` without their "@#" prefixes, joined
// with "; " (empty when there are none).
std::string logMessagesSince(long mark);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_CONSOLE_H
