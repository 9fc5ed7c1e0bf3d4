// Results that the writer has written but whose transaction has not been
// seen to commit yet. The host is told about a result
// (VELQUIN_EVENT_MOOD_STORED, VELQUIN_EVENT_IMAGE_STORED) only once its
// transaction committed; a result whose transaction was lost (a
// failed COMMIT, or SQLite rolling back after an error, also in a
// transaction that an import joined) is queued again instead.
#ifndef VELQUIN_ANALYSIS_PENDING_RESULTS_H
#define VELQUIN_ANALYSIS_PENDING_RESULTS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/control.h"
#include "analysis/queues.h"

namespace velquin {

// An event for the host: its code and the analysed file's path, with the id
// of the row that the result was written to.
struct HostEvent {
  int32_t code;
  std::string path;
  std::string id;
};

// Used on the writer's thread only.
class PendingResults {
 public:
  void addMood(const MoodResult &record, const std::string &id);
  // `thumbnails` are the descriptions the write inserted (copies), so that
  // a lost result is queued again with all of them.
  void addImage(const ImageResult &record, const std::string &id, std::unique_ptr<ThumbnailPair> thumbnails);
  bool empty() const { return results_.empty(); }
  std::size_t size() const { return results_.size(); }

  // Their transaction committed: the events to send, and nothing pending;
  // their paths are no longer with the writer.
  [[nodiscard]] std::vector<HostEvent> takeCommitted(AnalysisControl &control);
  // Their transaction was lost: each is queued again, at the tail of its
  // queue under its guard lock, in the same step as its path stops being
  // with the writer; nothing pending afterwards.
  void requeueLost(AnalysisQueues &queues, AnalysisControl &control);

 private:
  struct Result {
    int32_t event = 0;
    std::string path;
    std::string id;
    int32_t mood = 0;
    int32_t analysisValue1 = 0;
    int32_t analysisValue2 = 0;
    int32_t color = -1;
    int32_t composition = -1;
    std::unique_ptr<ThumbnailPair> thumbnails;
    FaceResults faces;
  };
  std::vector<Result> results_;
};

// The writer's hold on a result it took off its queue (see
// WorkerSync::resultsWithWriter); a result without a path is not held.
void holdResultPath(WorkerSync &sync, const std::optional<std::string> &path) VELQUIN_REQUIRES(sync.resultLock);
void releaseResultPath(WorkerSync &sync, const std::string &path) VELQUIN_REQUIRES(sync.resultLock);
void releaseResultPath(WorkerSync &sync, const std::optional<std::string> &path) VELQUIN_REQUIRES(sync.resultLock);

// A copy of the record's thumbnail descriptions, or null when it has none.
std::unique_ptr<ThumbnailPair> copyThumbnails(const ThumbnailPair *pair);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_PENDING_RESULTS_H
