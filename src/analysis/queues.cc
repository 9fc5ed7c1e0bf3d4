/*
 * Builds path, mood and image records and appends them at the queue's tail; the writer also uses
 * the two result functions to queue a failed write again. Whatever can allocate runs before the
 * append, which only relinks pointers, so bad_alloc leaves the queue unchanged.
 */
#include "analysis/queues.h"

#include <new>

#include "common/log.h"
#include "common/text.h"

namespace velquin {

void pushPath(PathQueue &queue, const char *path) {
  try {
    auto copy = duplicateText(path);
    if (!copy) return;
    auto record = std::make_unique<PathRecord>();
    // Not unique: with two records queued this is 2, and after one pop the next append gets 2
    // again.
    record->sequence = queue.count();
    record->path = std::move(*copy);
    queue.append(std::move(record));
  } catch (const std::bad_alloc &) {
    // The file gets no background analysis; nobody is told.
  }
}

void pushMoodResult(MoodResultQueue &queue, int32_t mood, const char *path) {
  try {
    auto record = std::make_unique<MoodResult>();
    record->mood = mood;
    record->path = duplicateText(path);
    record->sequence = queue.count() + 1;
    queue.append(std::move(record));
  } catch (const std::bad_alloc &) {
  }
}

void pushImageResult(ImageResultQueue &queue, const char *path, int32_t analysisValue1, int32_t analysisValue2,
                     int32_t color, int32_t composition, std::unique_ptr<ThumbnailPair> thumbnails, FaceResults faces) {
  try {
    auto record = std::make_unique<ImageResult>();
    // Without a path the record is still queued; storeImage drops it before any lookup.
    record->path = duplicateText(path);
    record->analysisValue1 = analysisValue1;
    record->analysisValue2 = analysisValue2;
    record->color = color;
    record->composition = composition;
    record->thumbnails = std::move(thumbnails);
    record->faces = std::move(faces);
    record->sequence = queue.count() + 1;
    queue.append(std::move(record));
  } catch (const std::bad_alloc &) {
    logLine("@# Failed to generate new Image Node~!!\n");
  }
}

}  // namespace velquin
