// The six first-in-first-out queues of the background analysis: three path
// queues from the import to the workers, and the result queues from the
// workers to the result writer. None of these operations locks: the caller
// holds the queue's guard lock (see analysis/control.h) around each call.
#ifndef VELQUIN_ANALYSIS_QUEUES_H
#define VELQUIN_ANALYSIS_QUEUES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

struct PathRecord {
  int32_t sequence = 0;  // the queue's count just before the append
  std::string path;      // never empty
  std::unique_ptr<PathRecord> next;
};

struct MoodResult {
  int32_t sequence = 0;  // the queue's count just after the append
  int32_t mood = 0;
  std::optional<std::string> path;  // absent when the copy failed
  std::unique_ptr<MoodResult> next;
};

struct ThumbnailInfo {
  int32_t width = -1;  // -1: no value
  int32_t height = -1;
  std::optional<std::string> fileSize;  // owned with the description
  std::optional<std::string> resolution;
  std::optional<std::string> filePath;  // the thumbnail file on disk
};

struct ThumbnailPair {
  std::unique_ptr<ThumbnailInfo> first;
  std::unique_ptr<ThumbnailInfo> second;
};

// A face that deferred detection found (values as the Faces columns;
// -1 for a score not measured).
struct FaceResult {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t angle = 0;
  int32_t smileScore = -1;
  int32_t blinkScore = -1;
  int32_t isMainFace = 0;
};
// Absent: no detection ran for the image (nothing to store); present and
// empty: it found no face.
using FaceResults = std::optional<std::vector<FaceResult>>;

struct ImageResult {
  std::optional<std::string> path;
  int32_t sequence = 0;
  int32_t analysisValue1 = 0;  // carried along, never stored
  int32_t analysisValue2 = 0;
  int32_t color = -1;          // -1: stored as NULL
  int32_t composition = -1;
  std::unique_ptr<ThumbnailPair> thumbnails;  // the image worker queues none
  FaceResults faces;                          // deferred detection only
  std::unique_ptr<ImageResult> next;
};

// Nothing produces video results yet; the writer releases what it finds,
// and a drain removes the thumbnail files they name.
struct VideoResult {
  std::unique_ptr<ThumbnailPair> thumbnails;
  std::unique_ptr<VideoResult> next;
};

template <typename Record>
class Queue {
 public:
  Queue() = default;
  Queue(const Queue &) = delete;
  Queue &operator=(const Queue &) = delete;
  // Iterative, so that a long queue does not unwind recursively.
  ~Queue() {
    while (popFront()) {
    }
  }

  int32_t count() const { return count_; }
  bool empty() const { return head_ == nullptr; }

  // Visits every linked record, oldest first, without changing the queue.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Record *record = head_.get(); record != nullptr; record = record->next.get()) visit(*record);
  }

  void append(std::unique_ptr<Record> record) {
    Record *raw = record.get();
    if (tail_ == nullptr) {
      head_ = std::move(record);
    } else {
      tail_->next = std::move(record);
    }
    tail_ = raw;
    ++count_;
  }

  // Unlinks and destroys every record for which `drop` holds; answers how many.
  template <typename Drop>
  int32_t removeIf(Drop drop) {
    int32_t removed = 0;
    std::unique_ptr<Record> *link = &head_;
    Record *last = nullptr;
    while (*link) {
      if (drop(**link)) {
        std::unique_ptr<Record> gone = std::move(*link);
        *link = std::move(gone->next);
        --count_;
        ++removed;
      } else {
        last = link->get();
        link = &(*link)->next;
      }
    }
    tail_ = last;
    return removed;
  }

  // The oldest record, or null; ownership passes to the caller.
  std::unique_ptr<Record> popFront() {
    if (!head_) return nullptr;
    std::unique_ptr<Record> record = std::move(head_);
    head_ = std::move(record->next);
    if (tail_ == record.get()) tail_ = nullptr;
    --count_;
    return record;
  }

 private:
  int32_t count_ = 0;
  std::unique_ptr<Record> head_;
  Record *tail_ = nullptr;
};

using PathQueue = Queue<PathRecord>;
using MoodResultQueue = Queue<MoodResult>;
using ImageResultQueue = Queue<ImageResult>;
using VideoResultQueue = Queue<VideoResult>;

// Created in this order at start-up.
struct AnalysisQueues {
  PathQueue videoPaths;
  PathQueue audioPaths;
  PathQueue imagePaths;
  VideoResultQueue videoResults;
  MoodResultQueue moodResults;
  ImageResultQueue imageResults;
};

// A null or empty path leaves the queue unchanged.
void pushPath(PathQueue &queue, const char *path);
void pushMoodResult(MoodResultQueue &queue, int32_t mood, const char *path);
// Ownership of `thumbnails` moves into the queued record.
void pushImageResult(ImageResultQueue &queue, const char *path, int32_t analysisValue1, int32_t analysisValue2,
                     int32_t color, int32_t composition, std::unique_ptr<ThumbnailPair> thumbnails,
                     FaceResults faces = std::nullopt);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_QUEUES_H
