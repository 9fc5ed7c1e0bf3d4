// The sweep's offline rule: an entry whose file is gone is kept as offline
// only when its volume is out of reach (here: its file system answers with a
// network or I/O error, through the framework's probe seam); on a volume that
// is there it is removed, whether one file, the last file of a folder or a
// whole folder went (command 14 removes the offline ones too). The dry run
// (command 15) reports what command 5 would do. The real unmount is in
// sweep_mount_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

enum class Fate { Kept, Removed, Offline };

struct Entry {
  MediaKind kind;
  std::string name;  // under the library directory
  Fate fate;         // under command 5
};

// A library spread over folders, then the changes a user makes and a share
// that stops answering: "tree" an album folder removed as a whole, "mnt" a
// folder emptied of its tree (as an unmounted mount point looks, though no
// drive was ever mounted there), "kept" a folder from which files were
// deleted, "emptied" a folder whose only file was deleted, "share" and "nas"
// folders whose file system answers ENOTCONN and EIO.
const std::vector<Entry> kEntries = {
    {VELQUIN_KIND_AUDIO, "mnt/music/a/1.mp3", Fate::Removed}, {VELQUIN_KIND_IMAGE, "mnt/top.jpg", Fate::Removed},
    {VELQUIN_KIND_AUDIO, "tree/album/1.mp3", Fate::Removed},  {VELQUIN_KIND_AUDIO, "tree/album/2.flac", Fate::Removed},
    {VELQUIN_KIND_VIDEO, "tree/x/clip.mp4", Fate::Removed},   {VELQUIN_KIND_AUDIO, "kept/gone.mp3", Fate::Removed},
    {VELQUIN_KIND_TEXT, "kept/gone.docx", Fate::Removed},     {VELQUIN_KIND_IMAGE, "kept/gone.png", Fate::Removed},
    {VELQUIN_KIND_AUDIO, "kept/here.mp3", Fate::Kept},        {VELQUIN_KIND_AUDIO, "emptied/only.mp3", Fate::Removed},
    {VELQUIN_KIND_VIDEO, "share/x/clip.mp4", Fate::Offline},  {VELQUIN_KIND_TEXT, "share/notes.pdf", Fate::Offline},
    {VELQUIN_KIND_IMAGE, "nas/photo.jpg", Fate::Offline},
};

int unreachableShares(const std::string &path) {
  if (path.find("/share/") != std::string::npos) return ENOTCONN;
  if (path.find("/nas/") != std::string::npos) return EIO;
  return 0;
}

class OfflineSweep : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(askForExtendedContract(), 0);  // the sweep's events are told under it
    int id = 0;
    for (const Entry &entry : kEntries) {
      std::string path = library.media(entry.name);
      storeFile(entry.kind, "ID" + std::to_string(++id), path);
    }
    fs::remove_all(library.file("mnt"));
    fs::create_directory(library.file("mnt"));
    fs::remove_all(library.file("tree"));
    for (const Entry &entry : kEntries) {
      if (entry.fate == Fate::Removed) fs::remove(library.file(entry.name));
    }
    fakes::scriptProbeFault(unreachableShares);
    EventRecorder::clear();
  }

  std::vector<std::string> expected(std::initializer_list<Fate> fates) const {
    std::vector<std::string> paths;
    for (const Entry &entry : kEntries) {
      if (std::find(fates.begin(), fates.end(), entry.fate) != fates.end()) paths.push_back(library.file(entry.name));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  static std::vector<std::string> reported(int32_t event) {
    std::vector<std::string> paths;
    for (const auto &e : EventRecorder::events()) {
      if (e.code == event) paths.push_back(e.path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::vector<std::string> storedPaths() {
    std::vector<std::string> paths;
    for (const Entry &entry : kEntries) {
      std::string path = library.file(entry.name);
      if (rows("(SELECT filePath FROM AudioExtraInfo UNION ALL SELECT filePath FROM VideoExtraInfo UNION ALL "
               "SELECT filePath FROM ImageExtraInfo UNION ALL SELECT filePath FROM Texts)",
               "filePath=" + literal(path)) > 0)
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

TEST_F(OfflineSweep, TheDryRunReportsWhatTheSweepThenDoes) {
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DRY_RUN, nullptr), 10);
  std::vector<std::string> wouldRemove = reported(VELQUIN_EVENT_SWEPT);
  std::vector<std::string> wouldKeep = reported(VELQUIN_EVENT_OFFLINE);
  EXPECT_EQ(wouldRemove, expected({Fate::Removed}));
  EXPECT_EQ(wouldKeep, expected({Fate::Offline}));
  EXPECT_EQ(storedPaths(), expected({Fate::Kept, Fate::Removed, Fate::Offline}));  // nothing removed

  EventRecorder::clear();
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 10);
  EXPECT_EQ(reported(VELQUIN_EVENT_SWEPT), wouldRemove);
  EXPECT_EQ(reported(VELQUIN_EVENT_OFFLINE), wouldKeep);
  EXPECT_EQ(storedPaths(), expected({Fate::Kept, Fate::Offline}));
  EXPECT_EQ(rows("Audios") + rows("Images") + rows("Videos"), 3);  // the main rows went with their entries
}

TEST_F(OfflineSweep, CommandFourteenRemovesTheOfflineEntriesToo) {
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DROP_OFFLINE, nullptr), 10);
  EXPECT_EQ(reported(VELQUIN_EVENT_SWEPT), expected({Fate::Removed, Fate::Offline}));
  EXPECT_TRUE(reported(VELQUIN_EVENT_OFFLINE).empty());
  EXPECT_EQ(storedPaths(), expected({Fate::Kept}));
  // It ends like command 5: the writer is let in and nothing stays open.
  EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), 15);
}

TEST_F(OfflineSweep, OnceTheShareAnswersAgainWhatWasDeletedMeanwhileGoes) {
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 10);
  fakes::scriptProbeFault(nullptr);
  fs::remove(library.file("share/notes.pdf"));  // deleted while the share was away
  EventRecorder::clear();
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 10);
  EXPECT_EQ(reported(VELQUIN_EVENT_SWEPT), std::vector<std::string>{library.file("share/notes.pdf")});
  EXPECT_TRUE(reported(VELQUIN_EVENT_OFFLINE).empty());
  EXPECT_EQ(storedPaths(), (std::vector<std::string>{library.file("kept/here.mp3"), library.file("nas/photo.jpg"),
                                                     library.file("share/x/clip.mp4")}));
}

}  // namespace
}  // namespace velquin::testing
