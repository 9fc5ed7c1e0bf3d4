// A stored photo or video whose thumbnail is not on disk (the directory was
// full at its import, or the file went since) is imported again under the
// extended contract, as a changed file is; the original contract keeps 19.
#include <gtest/gtest.h>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class MissingThumbnail : public StoreTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(MissingThumbnail, IsMadeAgainOnlyUnderTheExtendedContract) {
  bool extended = GetParam() == VELQUIN_CONTRACT_EXTENDED;
  if (extended) {
    ASSERT_EQ(askForExtendedContract(), 0);
  }
  std::string photo = library.media("photo.jpg", 4096);
  std::string clip = library.media("clip.mp4", 20000);
  std::string song = library.media("song.mp3", 4096);
  for (const std::string &file : {photo, clip, song}) ASSERT_EQ(import(0, {file}), 0);
  // The fakes write no Thumbnails row: the photo and the video have none.
  fakes::resetFakes();
  EXPECT_EQ(import(0, {photo}), extended ? 0 : 19);
  EXPECT_EQ(import(0, {clip}), extended ? 0 : 19);
  EXPECT_EQ(import(0, {song}), 19);  // a track has no thumbnail
  EXPECT_EQ(fakes::fakeCallCount("ImageImport") + fakes::fakeCallCount("VideoImport"), extended ? 2u : 0u);

  // A row that names a file on disk: unchanged at both levels; once the file
  // goes, made again under the extended contract.
  std::string id = library.queryValue("SELECT image_id FROM ImageExtraInfo;");
  std::string thumbnail = thumbFile(id + ".jpg");
  storeThumbnail(id, thumbnail.c_str());
  EXPECT_EQ(import(0, {photo}), 19);
  ASSERT_EQ(std::remove(thumbnail.c_str()), 0);
  EXPECT_EQ(import(0, {photo}), extended ? 0 : 19);
}

INSTANTIATE_TEST_SUITE_P(Levels, MissingThumbnail,
                         ::testing::Values(VELQUIN_CONTRACT_ORIGINAL, VELQUIN_CONTRACT_EXTENDED));

}  // namespace
}  // namespace velquin::testing
