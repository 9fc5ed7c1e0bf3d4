// The background analysis kind by kind, for the bar of `velquin analyse` and
// of the waiting `import`: each kind's files analysed of its total, its rate
// and an estimate of the time it has left. The figures come from command 34
// of the framework, read at every poll of the wait.
#ifndef VELQUIN_TOOL_ANALYSIS_RATES_H
#define VELQUIN_TOOL_ANALYSIS_RATES_H

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velquin::tool {

// One kind's figures of command 34.
struct KindFigures {
  int32_t queued = 0, inHand = 0, waiting = 0, analysed = 0, threads = 0;
};
// Video, audio and image; nothing when the framework lacks the command.
using AnalysisFigures = std::array<KindFigures, 3>;
std::optional<AnalysisFigures> analysisFigures();

class KindRates {
 public:
  // The first call sets the baseline: files analysed before the wait began
  // do not count.
  void update(const AnalysisFigures &figures, std::chrono::steady_clock::time_point now);
  // " · audio 1200/2000 310/s 0:03 left · images ..." for the kinds that had
  // work since the baseline; empty before that.
  std::string summary() const;

  // One kind's part: "audio 1200/2000 310/s 0:03 left" ("-" while no rate).
  static std::string describe(const char *kind, int64_t done, int64_t total, double seconds);

 private:
  struct Kind {
    int64_t baseline = 0;
    int64_t done = 0;
    int64_t total = 0;
  };
  std::optional<std::chrono::steady_clock::time_point> start_;
  double elapsed_ = 0;
  std::array<Kind, 3> kinds_{};
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_ANALYSIS_RATES_H
