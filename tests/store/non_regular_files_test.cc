// FIFOs in every role the framework gives a path: media file, companion,
// sidecar, and a stored path replaced by a FIFO later. None may block the
// import, the freshness check or the sweep; each answers like an unreadable
// file.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class SpecialFiles : public StoreTest {
 protected:
  std::string fifo(const std::string &name) {
    std::string path = library.file(name);
    std::remove(path.c_str());
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    return path;
  }
};

TEST_F(SpecialFiles, AFifoInAnImportRequestIsPassedOver) {
  std::string song = library.media("m/song.mp3", 2000);
  std::string companion = fifo("m/song.xml");
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {companion, song}), 0);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 1u);

  std::string media = fifo("m/pipe.mp3");
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {media}), VELQUIN_NOT_SUPPORTED);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 1u);
}

TEST_F(SpecialFiles, AFifoAtTheSidecarsNameIsNoChapterResult) {
  std::string clip = library.media("v/clip.mp4", 20000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {clip}), 0);
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelAutoChapterExtractor") == 1; }));
  fifo("v/clip.mp4.mta");
  // Unchanged, and no sidecar file: queued for chapters again.
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {clip}), VELQUIN_UNCHANGED);
  EXPECT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelAutoChapterExtractor") == 2; }));
}

TEST_F(SpecialFiles, AStoredPathReplacedByAFifoIsSweptAndNotReimported) {
  std::string song = library.media("m/song.mp3", 2000);
  std::string clip = library.media("v/clip.mp4", 20000);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {clip}), 0);
  fifo("m/song.mp3");
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {song}), VELQUIN_NOT_SUPPORTED);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 1u);
  EXPECT_EQ(rows("AudioExtraInfo"), 1);  // the import leaves it; the sweep decides

  VelquinAPI(VELQUIN_CMD_SWEEP, nullptr);
  EXPECT_EQ(rows("AudioExtraInfo") + rows("Audios"), 0);
  EXPECT_EQ(rows("VideoExtraInfo"), 1);
}

}  // namespace
}  // namespace velquin::testing
#endif  // !_WIN32
