// Progress of a long run. On a terminal: one bar line redrawn in place with
// files done of total, rate, elapsed time and an estimate of the rest. When
// the output is not a terminal: one plain line per file ("imported  PATH"),
// which logs and scripts can read.
#ifndef VELQUIN_TOOL_PROGRESS_H
#define VELQUIN_TOOL_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace velquin::tool {

class Progress {
 public:
  enum class Style { Bar, Lines, Quiet };
  // Bar on a terminal, lines otherwise; Quiet when `quiet`.
  static Style styleFor(bool quiet);

  Progress(std::string unit, std::size_t total, Style style);

  // One item done, with its outcome ("imported", "unchanged", ...).
  void step(const std::string &outcome, const std::string &path);
  // A message on standard error that must not be overdrawn by the bar.
  void message(const std::string &text);
  void setTotal(std::size_t total);
  // Counts `n` items as done without reporting them.
  void skip(std::size_t n) { done_ += n; }
  // Leaves the bar's line; nothing for the other styles.
  void finish();

  // "1:05", "12:00:03".
  static std::string formatDuration(double seconds);

 private:
  void draw(bool force);
  void clearBar();

  std::string unit_;
  std::size_t total_;
  std::size_t done_ = 0;
  Style style_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_PROGRESS_H
