// One reading of a video: where its scenes change, how much the picture
// moves between key-frame samples, and how long it is.
#ifndef VELQUIN_CHAPTER_ANALYSER_SCENE_SCAN_H
#define VELQUIN_CHAPTER_ANALYSER_SCENE_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

namespace velquin::chapters {

struct SceneCut {
  int64_t ms = 0;      // the first frame of the new scene, from the video's start
  double score = 0;    // how different the two sides are, 0 to 1
};

struct MotionSample {
  int64_t ms = 0;
  double change = 0;   // distance from the previous sample, 0 to 1
};

struct SceneScan {
  int64_t durationMs = 0;
  std::vector<SceneCut> cuts;         // in time order
  std::vector<MotionSample> samples;  // in time order; the first has change 0
};

// Scans the video at a narrow path. Answers a ChapterAnalysisResult:
// kChapterSidecarWritten (0) when `scan` holds the outcome.
int32_t scanScenes(const std::string &path, SceneScan &scan);

}  // namespace velquin::chapters

#endif  // VELQUIN_CHAPTER_ANALYSER_SCENE_SCAN_H
