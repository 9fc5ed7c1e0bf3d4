#include "analysis/drain.h"

#include <mutex>

#include "analysis/control.h"
#include "common/contained_removal.h"
#include "common/log.h"

namespace velquin {
namespace {

void removeThumbnailFiles(const ThumbnailPair *pair, const char *thumbnailDir) {
  if (pair == nullptr) return;
  for (const ThumbnailInfo *info : {pair->first.get(), pair->second.get()}) {
    if (info && info->filePath) removeFileInside(info->filePath->c_str(), thumbnailDir);
  }
}

// Every record is popped under the queue's guard lock, one at a time, so
// that it is drained here or taken by its consumer, never both; the lock is
// released before its files are removed.
template <typename Record, typename OnRecord>
void drainQueue(Queue<Record> &queue, Mutex &guard, OnRecord onRecord) {
  for (;;) {
    std::unique_ptr<Record> record;
    {
      MutexLock lock(guard);
      record = queue.popFront();
    }
    if (!record) return;
    onRecord(*record);
  }
}

}  // namespace

ResultCode drainAllQueues(AnalysisQueues &queues, AnalysisControl &control, const char *thumbnailDir) {
  auto discard = [](auto &) {};
  drainQueue(queues.audioPaths, control.audio.wakeMutex, discard);
  drainQueue(queues.videoPaths, control.video.wakeMutex, discard);
  drainQueue(queues.imagePaths, control.image.wakeMutex, discard);
  drainQueue(queues.videoResults, control.video.resultLock,
             [&](VideoResult &record) { removeThumbnailFiles(record.thumbnails.get(), thumbnailDir); });
  drainQueue(queues.moodResults, control.audio.resultLock, discard);
  drainQueue(queues.imageResults, control.image.resultLock,
             [&](ImageResult &record) { removeThumbnailFiles(record.thumbnails.get(), thumbnailDir); });
  logLine("@#@#@#@#@#@#@# Cleaning Stack Done @#@#@#@#@#@#@#@#\n");
  return VELQUIN_OK;
}

}  // namespace velquin
