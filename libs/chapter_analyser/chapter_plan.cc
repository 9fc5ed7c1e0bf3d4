#include "chapter_analyser/chapter_plan.h"

#include <algorithm>
#include <cstdlib>

namespace velquin::chapters {
namespace {

constexpr int64_t kMinimumChapterMs = 2000;
constexpr int64_t kChaptersPerDurationBound = 50;
constexpr int64_t kHighlightMs = 4000;
constexpr std::size_t kHighlights = 3;

// The strongest cuts first; each is kept when it leaves every chapter at
// least the minimum length.
std::vector<int64_t> chapterStarts(const SceneScan &scan) {
  int64_t minimum = std::max(kMinimumChapterMs, scan.durationMs / kChaptersPerDurationBound);
  std::vector<SceneCut> byStrength = scan.cuts;
  std::stable_sort(byStrength.begin(), byStrength.end(),
                   [](const SceneCut &a, const SceneCut &b) { return a.score > b.score; });
  std::vector<int64_t> starts{0};
  for (const SceneCut &cut : byStrength) {
    if (cut.ms < minimum || scan.durationMs - cut.ms < minimum) continue;
    bool roomy = std::all_of(starts.begin(), starts.end(),
                             [&](int64_t start) { return std::llabs(start - cut.ms) >= minimum; });
    if (roomy) starts.push_back(cut.ms);
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

struct Candidate {
  sibling::SidecarSegment segment;
  double motion = 0;
};

// The most animated moment of one chapter: the sample that moved most since
// the sample before it, both inside the chapter (a change across the cut is
// the cut, not movement).
Candidate highlightOf(const sibling::SidecarSegment &chapter, const SceneScan &scan) {
  int64_t end = chapter.startMs + chapter.durationMs;
  int64_t length = std::min(kHighlightMs, chapter.durationMs);
  int64_t centre = chapter.startMs + chapter.durationMs / 2;
  double motion = 0;
  for (std::size_t i = 1; i < scan.samples.size(); ++i) {
    const MotionSample &sample = scan.samples[i];
    if (scan.samples[i - 1].ms < chapter.startMs || sample.ms >= end) continue;
    if (sample.change > motion) {
      motion = sample.change;
      centre = sample.ms;
    }
  }
  int64_t start = std::clamp(centre - length / 2, chapter.startMs, end - length);
  return Candidate{{start, length, ""}, motion};
}

}  // namespace

sibling::ChapterSidecar planChapters(const SceneScan &scan) {
  sibling::ChapterSidecar sidecar;
  std::vector<int64_t> starts = chapterStarts(scan);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    int64_t end = i + 1 < starts.size() ? starts[i + 1] : std::max(scan.durationMs, starts[i]);
    sidecar.chapters.push_back({starts[i], end - starts[i], "Chapter " + std::to_string(i + 1)});
  }

  std::vector<Candidate> candidates;
  for (const sibling::SidecarSegment &chapter : sidecar.chapters) {
    if (chapter.durationMs > 0) candidates.push_back(highlightOf(chapter, scan));
  }
  // Most movement first; among equals the longer stretch, then the earlier.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
    if (a.motion != b.motion) return a.motion > b.motion;
    return a.segment.durationMs > b.segment.durationMs;
  });
  if (candidates.size() > kHighlights) candidates.resize(kHighlights);
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate &a, const Candidate &b) { return a.segment.startMs < b.segment.startMs; });
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    candidates[i].segment.name = "Highlight " + std::to_string(i + 1);
    sidecar.summaries.push_back(candidates[i].segment);
  }
  return sidecar;
}

}  // namespace velquin::chapters
