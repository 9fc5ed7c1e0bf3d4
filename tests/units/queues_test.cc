#include <gtest/gtest.h>

#include "analysis/queues.h"

namespace velquin {
namespace {

TEST(PathQueue, SequenceIsTheCountBeforeTheAppendAndEmptyPathsAreRefused) {
  PathQueue queue;
  pushPath(queue, nullptr);
  pushPath(queue, "");
  EXPECT_EQ(queue.count(), 0);
  pushPath(queue, "/m/a.mp3");
  pushPath(queue, "/m/b.mp3");
  ASSERT_EQ(queue.count(), 2);
  auto first = queue.popFront();
  auto second = queue.popFront();
  EXPECT_EQ(first->sequence, 0);
  EXPECT_EQ(first->path, "/m/a.mp3");
  EXPECT_EQ(second->sequence, 1);
  EXPECT_EQ(queue.popFront(), nullptr);
  EXPECT_EQ(queue.count(), 0);
  // Popping the only record leaves a queue that works as a new one.
  pushPath(queue, "/m/c.mp3");
  EXPECT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.popFront()->sequence, 0);
}

TEST(ResultQueues, SequenceIsTheCountAfterTheAppendAlsoWhenRequeued) {
  MoodResultQueue moods;
  pushMoodResult(moods, 3, "/m/a.mp3");
  pushMoodResult(moods, 4, nullptr);  // a result without a path is still queued
  auto first = moods.popFront();
  EXPECT_EQ(first->sequence, 1);
  EXPECT_EQ(first->mood, 3);
  pushMoodResult(moods, first->mood, first->path->c_str());
  EXPECT_FALSE(moods.popFront()->path.has_value());
  EXPECT_EQ(moods.popFront()->sequence, 2);  // re-queued: the count after its new push

  ImageResultQueue images;
  auto pair = std::make_unique<ThumbnailPair>();
  pair->second = std::make_unique<ThumbnailInfo>();
  pushImageResult(images, "/p/a.jpg", 1, 2, 3, 4, std::move(pair));
  auto image = images.popFront();
  EXPECT_EQ(image->sequence, 1);
  EXPECT_EQ(image->color, 3);
  EXPECT_EQ(image->composition, 4);
  ASSERT_TRUE(image->thumbnails);
  EXPECT_FALSE(image->thumbnails->first);
  EXPECT_TRUE(image->thumbnails->second);
}

TEST(PathQueue, ALongQueueIsReleasedWithoutRecursion) {
  auto queue = std::make_unique<PathQueue>();
  for (int i = 0; i < 200000; ++i) pushPath(*queue, "/m/x.mp3");
  EXPECT_EQ(queue->count(), 200000);
  queue.reset();  // would overflow the stack if records were released recursively
}

}  // namespace
}  // namespace velquin
