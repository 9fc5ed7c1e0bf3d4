// How long one file may keep a sibling's call. A hostile or broken file (a
// gigabyte of zeros named ".mp3", a container whose index loops) must not
// hold the host's thread, or an analysis worker, for minutes.
#ifndef VELQUIN_SIBLING_SUPPORT_TIME_BUDGET_H
#define VELQUIN_SIBLING_SUPPORT_TIME_BUDGET_H

#include <chrono>

namespace velquin::sibling {

using BudgetClock = std::chrono::steady_clock;

// Every extractor's import of one file: reading it, decoding its pictures
// and writing its thumbnail files. Real files need a small fraction of it.
inline constexpr auto kImportBudget = std::chrono::seconds(10);
// The analysers, which read more of a file (a mood excerpt, one picture) or
// all of it (the chapter analyser decodes a whole video, at tens of times
// real time: a two-hour film takes a few minutes).
inline constexpr auto kMoodAnalysisBudget = std::chrono::seconds(30);
inline constexpr auto kImageAnalysisBudget = std::chrono::seconds(10);
inline constexpr auto kChapterAnalysisBudget = std::chrono::minutes(15);

class Deadline {
 public:
  explicit Deadline(BudgetClock::duration budget) : at_(BudgetClock::now() + budget) {}
  bool passed() const { return BudgetClock::now() > at_; }
  BudgetClock::time_point at() const { return at_; }

 private:
  BudgetClock::time_point at_;
};

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_TIME_BUDGET_H
