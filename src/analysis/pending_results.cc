/*
 * Keeps written results until the fate of their transaction is known, then settles them all in one
 * of two ways: takeCommitted turns them into host events, requeueLost puts them back on their
 * result queues. Both leave the list empty and take each path out of its kind's resultsWithWriter.
 */
#include "analysis/pending_results.h"

#include <mutex>

#include "analysis/control.h"

namespace velquin {

// A deep copy, since the pair owns its halves through unique_ptr; a missing half stays missing.
std::unique_ptr<ThumbnailPair> copyThumbnails(const ThumbnailPair *pair) {
  if (pair == nullptr) return nullptr;
  auto copy = std::make_unique<ThumbnailPair>();
  if (pair->first) copy->first = std::make_unique<ThumbnailInfo>(*pair->first);
  if (pair->second) copy->second = std::make_unique<ThumbnailInfo>(*pair->second);
  return copy;
}

void PendingResults::addMood(const MoodResult &record, const std::string &id) {
  Result result;
  result.event = VELQUIN_EVENT_MOOD_STORED;
  result.path = record.path.value_or(std::string());
  result.id = id;
  result.mood = record.mood;
  results_.push_back(std::move(result));
}

// The thumbnails come as a separate owned pair because the record is const and its own cannot be
// moved out.
void PendingResults::addImage(const ImageResult &record, const std::string &id,
                              std::unique_ptr<ThumbnailPair> thumbnails) {
  Result result;
  result.event = VELQUIN_EVENT_IMAGE_STORED;
  result.path = record.path.value_or(std::string());
  result.id = id;
  result.analysisValue1 = record.analysisValue1;
  result.analysisValue2 = record.analysisValue2;
  result.color = record.color;
  result.composition = record.composition;
  result.thumbnails = std::move(thumbnails);
  result.faces = record.faces;
  results_.push_back(std::move(result));
}

// The caller holds sync.resultLock, here and in both releaseResultPath overloads. A result without
// a path is not tracked.
void holdResultPath(WorkerSync &sync, const std::optional<std::string> &path) {
  if (path) sync.resultsWithWriter.insert(*path);
}

// Erases one entry through its iterator; erasing by value would drop every equal path. A path held
// twice is still held once after this.
void releaseResultPath(WorkerSync &sync, const std::string &path) {
  auto held = sync.resultsWithWriter.find(path);
  if (held != sync.resultsWithWriter.end()) sync.resultsWithWriter.erase(held);
}

void releaseResultPath(WorkerSync &sync, const std::optional<std::string> &path) {
  if (path) releaseResultPath(sync, *path);
}

// The events are returned in the order the results were added, not sent here, so no resultLock is
// held when the caller passes them on.
std::vector<HostEvent> PendingResults::takeCommitted(AnalysisControl &control) {
  std::vector<HostEvent> events;
  events.reserve(results_.size());
  for (Result &result : results_) {
    WorkerSync &sync = result.event == VELQUIN_EVENT_MOOD_STORED ? control.audio : control.image;
    {
      MutexLock lock(sync.resultLock);
      // Must come before the push below, which moves the path away.
      releaseResultPath(sync, result.path);
    }
    events.push_back({result.event, std::move(result.path), std::move(result.id)});
  }
  results_.clear();
  return events;
}

void PendingResults::requeueLost(AnalysisQueues &queues, AnalysisControl &control) {
  for (Result &result : results_) {
    if (result.event == VELQUIN_EVENT_MOOD_STORED) {
      MutexLock lock(control.audio.resultLock);
      // Push and release share one lock hold; otherwise pendingPaths could find the path in
      // neither place and the file could be queued for analysis again.
      pushMoodResult(queues.moodResults, result.mood, result.path.c_str());
      releaseResultPath(control.audio, result.path);
    } else {
      MutexLock lock(control.image.resultLock);
      pushImageResult(queues.imageResults, result.path.c_str(), result.analysisValue1, result.analysisValue2,
                      result.color, result.composition, std::move(result.thumbnails), std::move(result.faces));
      releaseResultPath(control.image, result.path);
    }
  }
  results_.clear();
}

}  // namespace velquin
