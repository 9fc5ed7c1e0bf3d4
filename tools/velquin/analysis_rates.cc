#include "analysis_rates.h"

#include <fmt/format.h>

#include "progress.h"
#include "velquin.h"

// Built beside this tool: the number is given here until the header has it.
#ifndef VELQUIN_CMD_ANALYSIS_PROGRESS
#define VELQUIN_CMD_ANALYSIS_PROGRESS 34
#endif

namespace velquin::tool {

namespace {
constexpr const char *kKindNames[] = {"videos", "audio", "images"};
}  // namespace

std::optional<AnalysisFigures> analysisFigures() {
  int32_t values[15] = {};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), values};
  if (VelquinAPI(VELQUIN_CMD_ANALYSIS_PROGRESS, slots) != 0) return std::nullopt;
  AnalysisFigures figures;
  for (std::size_t kind = 0; kind < figures.size(); ++kind) {
    const int32_t *row = values + kind * 5;
    figures[kind] = {row[0], row[1], row[2], row[3], row[4]};
  }
  return figures;
}

void KindRates::update(const AnalysisFigures &figures, std::chrono::steady_clock::time_point now) {
  bool first = !start_;
  if (first) start_ = now;
  elapsed_ = std::chrono::duration<double>(now - *start_).count();
  for (std::size_t index = 0; index < figures.size(); ++index) {
    const KindFigures &figure = figures[index];
    Kind &kind = kinds_[index];
    if (first) kind.baseline = figure.analysed;
    kind.done = figure.analysed - kind.baseline;
    kind.total = kind.done + figure.queued + figure.inHand;
  }
}

std::string KindRates::describe(const char *kind, int64_t done, int64_t total, double seconds) {
  double rate = seconds > 0 ? done / seconds : 0;
  if (done >= total) return fmt::format("{} {}/{} done", kind, done, total);
  if (rate <= 0) return fmt::format("{} {}/{}", kind, done, total);
  // Whole files a second once there are ten; a slow kind (videos) keeps a
  // decimal, so that its rate never reads 0.
  std::string rateText = rate >= 10 ? fmt::format("{:.0f}", rate) : fmt::format("{:.1f}", rate);
  return fmt::format("{} {}/{} {}/s {} left", kind, done, total, rateText,
                     Progress::formatDuration(static_cast<double>(total - done) / rate));
}

std::string KindRates::summary() const {
  std::string text;
  // Audio first: it is most of a music library's work.
  for (std::size_t index : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
    const Kind &kind = kinds_[index];
    if (kind.total == 0) continue;
    text += " \xc2\xb7 " + describe(kKindNames[index], kind.done, kind.total, elapsed_);
  }
  return text;
}

}  // namespace velquin::tool
