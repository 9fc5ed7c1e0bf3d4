/*
 * Reports a long run as a redrawn bar, as plain lines or not at all, by its Style. step and
 * advance count items; in Bar style they call draw, which limits how often the line is rewritten.
 * drawn_ records whether a bar stands on the current line, so that message can clear it first and
 * finish can end the line. After finish nothing is drawn any more.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "console.h"

namespace velquin::tool {

namespace {
constexpr int kMaxBarWidth = 30;
constexpr int kMinBarWidth = 5;
// Redrawing more often only costs terminal time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

Progress::Style Progress::currentStyle() {
  // Quiet and Verbose decide alone; only Normal asks whether the output is a terminal.
  switch (Console::verbosity()) {
    case Verbosity::Quiet: return Style::Quiet;
    case Verbosity::Verbose: return Style::Lines;
    case Verbosity::Normal: break;
  }
  return Console::outIsTerminal() ? Style::Bar : Style::Lines;
}

Progress::Progress(std::string unit, std::size_t total, Style style)
    : unit_(std::move(unit)), total_(total), style_(style) {}

std::string Progress::formatDuration(double seconds) {
  if (seconds < 0) seconds = 0;
  auto whole = static_cast<long long>(seconds + 0.5);
  long long hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
  if (hours > 0) return fmt::format("{}:{:02}:{:02}", hours, minutes, secs);
  return fmt::format("{}:{:02}", minutes, secs);
}

std::string Progress::barText(std::size_t done, std::size_t total, const std::string &unit, double elapsed,
                              int columns) {
  int room = std::max(columns - 1, 1);
  double rate = elapsed > 0 ? done / elapsed : 0;
  // The test of total against done keeps the unsigned subtraction from wrapping. 10 of 30 items in
  // 5 seconds is 2.0/s, and the 20 left give an eta of 0:10.
  std::string eta = rate > 0 && total >= done ? formatDuration((total - done) / rate) : "-";
  // The parts in the order they are given up when the line is narrow.
  // Padded to the total's width, so that the bar does not jitter as it counts.
  std::string totalText = std::to_string(total);
  std::string count = fmt::format(" {:>{}}/{} {}", done, totalText.size(), totalText, unit);
  std::string parts[] = {fmt::format("  {:.1f}/s", rate), fmt::format("  elapsed {}", formatDuration(elapsed)),
                         fmt::format("  eta {}", eta)};
  std::string tail = count;
  for (const std::string &part : parts) {
    // Room is kept for the smallest bar and its two brackets. The first part that does not fit
    // ends the loop, so the eta goes first, then the elapsed time, then the rate.
    if (static_cast<int>(tail.size() + part.size()) + kMinBarWidth + 2 > room) break;
    tail += part;
  }
  int barWidth = std::min(kMaxBarWidth, room - static_cast<int>(tail.size()) - 2);
  // Too narrow for a bar: the count stands alone, without its leading space.
  if (barWidth < kMinBarWidth) return tail.substr(1, static_cast<std::size_t>(room));
  // 45 of 60 on a bar of 30 fills 22. A count past the total is held at a full bar, and a total of
  // 0 shows one too.
  int filled = total > 0 ? static_cast<int>(barWidth * std::min(done, total) / total) : barWidth;
  return "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "]" + tail;
}

void Progress::step(const std::string &outcome, const std::string &path) {
  ++done_;
  if (style_ == Style::Lines) {
    note(outcome, path);
  } else if (style_ == Style::Bar) {
    // The last item is drawn at once, so that the redraw interval cannot hide it.
    draw(done_ == total_);
  }
}

void Progress::note(const std::string &outcome, const std::string &path) {
  if (style_ != Style::Lines) return;
  print("{:<11} {}\n", outcome, path);
  std::fflush(Console::out());
}

void Progress::advance(std::size_t n) {
  done_ += n;
  if (style_ == Style::Bar && n > 0) draw(done_ == total_);
}

void Progress::setTotal(std::size_t total) {
  if (total == total_) return;
  total_ = total;
  if (style_ == Style::Bar) draw(false);
}

void Progress::message(const std::string &text) {
  // The bar is cleared and standard output flushed before standard error is written, so that the
  // two keep their order on a terminal.
  clearBar();
  std::fflush(Console::out());
  fmt::print(stderr, "{}\n", text);
  std::fflush(stderr);
  if (style_ == Style::Bar && !finished_) draw(true);
}

void Progress::finish() {
  if (finished_) return;
  if (style_ == Style::Bar) {
    // Must come before finished_ is set, as draw does nothing after that. It shows the final count
    // even if the last redraw was skipped.
    draw(true);
    if (drawn_) print("\n");
    drawn_ = false;
    std::fflush(Console::out());
  }
  finished_ = true;
}

void Progress::clearBar() {
  if (style_ == Style::Bar && drawn_) {
    // Returns to the start of the line and erases to its end.
    print("\r\x1b[K");
    std::fflush(Console::out());
    drawn_ = false;
  }
}

void Progress::draw(bool force) {
  if (finished_) return;
  auto now = std::chrono::steady_clock::now();
  // Without a bar on the line the interval does not apply, so the first draw always shows.
  if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  double elapsed = std::chrono::duration<double>(now - start_).count();
  print("\r\x1b[K{}", barText(done_, total_, unit_, elapsed, Console::outColumns()));
  std::fflush(Console::out());
  drawn_ = true;
}

}  // namespace velquin::tool
