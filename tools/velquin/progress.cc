#include "progress.h"

#include <cstdio>

#include "console.h"

namespace velquin::tool {

namespace {
constexpr int kBarWidth = 28;
// Redrawing more often only costs terminal time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

Progress::Style Progress::styleFor(bool quiet) {
  if (quiet) return Style::Quiet;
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

void Progress::step(const std::string &outcome, const std::string &path) {
  ++done_;
  if (style_ == Style::Lines) {
    print("{:<11} {}\n", outcome, path);
    std::fflush(Console::out());
  } else if (style_ == Style::Bar) {
    draw(done_ == total_);
  }
}

void Progress::setTotal(std::size_t total) {
  total_ = total;
  if (style_ == Style::Bar) draw(true);
}

void Progress::message(const std::string &text) {
  clearBar();
  std::fflush(Console::out());
  fmt::print(stderr, "{}\n", text);
  std::fflush(stderr);
  if (style_ == Style::Bar) draw(true);
}

void Progress::finish() {
  if (style_ != Style::Bar) return;
  draw(true);
  if (drawn_) print("\n");
  drawn_ = false;
  std::fflush(Console::out());
}

void Progress::clearBar() {
  if (style_ == Style::Bar && drawn_) {
    print("\r\x1b[K");
    std::fflush(Console::out());
    drawn_ = false;
  }
}

void Progress::draw(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  double elapsed = std::chrono::duration<double>(now - start_).count();
  double rate = elapsed > 0 ? done_ / elapsed : 0;
  int filled = total_ > 0 ? static_cast<int>(kBarWidth * done_ / total_) : kBarWidth;
  std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
  std::string eta = rate > 0 && total_ >= done_ ? formatDuration((total_ - done_) / rate) : "-";
  print("\r\x1b[K[{}] {}/{} {}  {:.1f}/s  elapsed {}  eta {}", bar, done_, total_, unit_, rate,
        formatDuration(elapsed), eta);
  std::fflush(Console::out());
  drawn_ = true;
}

}  // namespace velquin::tool
