// The sweep on real mounts (as root; skipped otherwise): the entries of a
// drive that is unmounted, or over whose mount point another file system is
// mounted, are kept as offline and come back unchanged with the drive; on a
// drive that stays mounted, a removed album folder, a removed file and the
// last file of a folder are swept.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// A tmpfs that holds the drive's files for the whole test ("backing"), and
// the drive itself: "backing" bind-mounted at "drive", which can be taken
// away and brought back with the same files, inodes and device.
class MountedDrive : public StoreTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    StoreTest::SetUp();
    ASSERT_EQ(askForExtendedContract(), 0);
    backing_ = library.file("backing");
    drive_ = library.file("drive");
    fs::create_directories(backing_);
    fs::create_directories(drive_);
    ASSERT_EQ(::mount("velquin-backing", backing_.c_str(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
    backingMounted_ = true;
    plugIn();
  }
  void TearDown() override {
    if (::geteuid() != 0) return;
    StoreTest::TearDown();
    while (::umount2(drive_.c_str(), MNT_DETACH) == 0) {
    }
    if (backingMounted_) (void)::umount2(backing_.c_str(), MNT_DETACH);
  }
  void plugIn() {
    ASSERT_EQ(::mount(backing_.c_str(), drive_.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  }
  void unplug() { ASSERT_EQ(::umount2(drive_.c_str(), MNT_DETACH), 0) << std::strerror(errno); }

  // Imports a file of the drive (made in the backing tmpfs).
  std::string imported(const std::string &name) {
    writeFile(backing_ + "/" + name, 5000);
    std::string path = drive_ + "/" + name;
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {path}), 0) << path;
    return path;
  }
  int64_t stored(const std::string &path) {
    return rows("AudioExtraInfo", "filePath=" + literal(path)) + rows("ImageExtraInfo", "filePath=" + literal(path));
  }
  std::string idOf(const std::string &path) {
    return library.queryValue("SELECT audio_id FROM AudioExtraInfo WHERE filePath=" + literal(path));
  }

  std::string backing_, drive_;
  bool backingMounted_ = false;
};

TEST_F(MountedDrive, AnUnpluggedDrivesEntriesAreKeptAndComeBackUnchanged) {
  std::vector<std::string> paths = {imported("album/1.mp3"), imported("album/2.mp3"), imported("top.mp3")};
  std::vector<std::string> ids;
  ids.reserve(paths.size());
  for (const std::string &path : paths) ids.push_back(idOf(path));

  unplug();
  EventRecorder::clear();
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), VELQUIN_NO_ROW);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_OFFLINE), paths.size());
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), 0u);

  // Another file system at the drive's mount point is not the drive.
  ASSERT_EQ(::mount("velquin-other", drive_.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  EventRecorder::clear();
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), VELQUIN_NO_ROW);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_OFFLINE), paths.size());
  unplug();

  plugIn();
  EventRecorder::clear();
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), VELQUIN_NO_ROW);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_OFFLINE) + EventRecorder::count(VELQUIN_EVENT_SWEPT), 0u);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {paths[i]}), VELQUIN_UNCHANGED) << paths[i];
    EXPECT_EQ(idOf(paths[i]), ids[i]) << paths[i];
  }
}

TEST_F(MountedDrive, WhatIsDeletedFromAMountedDriveIsSwept) {
  std::string kept = imported("kept/here.mp3");
  std::vector<std::string> gone = {imported("album/1.mp3"), imported("album/2.mp3"), imported("kept/gone.mp3"),
                                   imported("single/only.mp3")};
  fs::remove_all(backing_ + "/album");        // rm -r of an album folder
  fs::remove(backing_ + "/kept/gone.mp3");    // one file of a folder
  fs::remove(backing_ + "/single/only.mp3");  // the last file of its folder
  EventRecorder::clear();
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), VELQUIN_NO_ROW);
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_SWEPT), gone.size());
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_OFFLINE), 0u);
  for (const std::string &path : gone) EXPECT_EQ(stored(path), 0) << path;
  EXPECT_EQ(stored(kept), 1);
}

}  // namespace
}  // namespace velquin::testing
#endif
