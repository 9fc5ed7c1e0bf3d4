// The tool run the ways a person meets it beyond a plain pipe: on a
// pseudo-terminal of a chosen size (answering its questions), with its
// output read line by line as it comes, and stopped by a signal.
#ifndef VELQUIN_TESTS_TOOLS_FLOW_PROCESS_H
#define VELQUIN_TESTS_TOOLS_FLOW_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tool_harness.h"

namespace velquin::testing {

struct TerminalRun {
  int exitCode = -1;
  std::string screen;  // everything written to the terminal, both streams
};

// Runs the tool on a pseudo-terminal `columns` wide (COLUMNS unset). When
// the screen shows `prompt`, `answer` is typed. Bounded: the child is
// killed after a minute.
TerminalRun runOnTerminal(const ToolHome &home, const std::vector<std::string> &arguments, int columns,
                          const std::string &prompt = "", const std::string &answer = "");

// The widest line a terminal `columns` wide would show for `screen`, with
// carriage returns, erase-line sequences and line feeds applied.
std::size_t widestLine(const std::string &screen);

using Clock = std::chrono::steady_clock;

struct TimedLine {
  Clock::time_point at;
  std::string text;
};

struct StreamedRun {
  int exitCode = -1;
  std::vector<TimedLine> lines;  // standard output
  Clock::time_point ended;
  std::string err;
};

// Runs the tool with standard output on a pipe, stamping each line as it
// arrives.
StreamedRun runStreamed(const ToolHome &home, const std::vector<std::string> &arguments);

// A running tool with standard output and error in files.
class RunningTool {
 public:
  RunningTool(const ToolHome &home, const std::vector<std::string> &arguments);
  ~RunningTool();
  std::string out() const;
  std::string err() const;
  void signal(int number) const;
  // Waits (bounded) for the exit; answers the exit code and sets `took` to
  // the time since `since`.
  int wait(Clock::time_point since, std::chrono::milliseconds &took);

 private:
  TempDir capture_;
  pid_t pid_ = -1;
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_TOOLS_FLOW_PROCESS_H
