// Progress of a long run. On a terminal: one bar line redrawn in place with
// items done of total, rate, elapsed time and an estimate of the rest, cut
// to the terminal's width so that it never wraps. Otherwise (or with -v):
// one plain line per item ("imported    PATH"), which logs and scripts can
// read. The bar's line is left with a line feed before anything else is
// printed, so a summary always starts on a line of its own.
#ifndef VELQUIN_TOOL_PROGRESS_H
#define VELQUIN_TOOL_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace velquin::tool {

class Progress {
 public:
  enum class Style { Bar, Lines, Quiet };
  // From the verbosity and whether standard output is a terminal.
  static Style currentStyle();

  Progress(std::string unit, std::size_t total, Style style);
  ~Progress() { finish(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // One item done, with its outcome ("imported", "unchanged", ...).
  void step(const std::string &outcome, const std::string &path);
  // A line for an item without counting it (Lines style only).
  void note(const std::string &outcome, const std::string &path);
  // Items done without a line of their own.
  void advance(std::size_t n);
  // A message on standard error that must not be overdrawn by the bar.
  void message(const std::string &text);
  void setTotal(std::size_t total);
  // The words after the count (the bar style shows them at its next draw).
  void setUnit(std::string unit) { unit_ = std::move(unit); }
  std::size_t done() const { return done_; }
  Style style() const { return style_; }
  // Leaves the bar's line; nothing for the other styles. Idempotent.
  void finish();

  // "1:05", "12:00:03".
  static std::string formatDuration(double seconds);
  // The bar's text for `columns` columns: at most columns - 1 characters, so
  // that the cursor never reaches the last column and wraps.
  static std::string barText(std::size_t done, std::size_t total, const std::string &unit, double elapsed,
                             int columns);

 private:
  void draw(bool force);
  void clearBar();

  std::string unit_;
  std::size_t total_;
  std::size_t done_ = 0;
  Style style_;
  bool drawn_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_PROGRESS_H
