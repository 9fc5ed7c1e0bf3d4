// The sweep's offline rule: an entry whose file is gone is removed only when
// the folder that held it is still there and not empty; otherwise the drive
// may just be offline, and the entry is kept and reported (command 14 removes
// it too). The dry run (command 15) reports what command 5 would do.
#include <gtest/gtest.h>

#include <algorithm>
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

// A library spread over folders, then the changes a user or an unmounted
// drive makes: "mnt" is a mount point whose drive went away (the directory
// stays, empty; the tree below it is gone), "tree" an imported tree removed
// as a whole, "kept" a folder from which one file was deleted, "emptied" a
// folder whose only file was deleted.
const std::vector<Entry> kEntries = {
    {VELQUIN_KIND_AUDIO, "mnt/music/a/1.mp3", Fate::Offline},
    {VELQUIN_KIND_AUDIO, "mnt/music/b/2.flac", Fate::Offline},
    {VELQUIN_KIND_IMAGE, "mnt/top.jpg", Fate::Offline},
    {VELQUIN_KIND_VIDEO, "tree/x/clip.mp4", Fate::Offline},
    {VELQUIN_KIND_TEXT, "tree/notes.pdf", Fate::Offline},
    {VELQUIN_KIND_AUDIO, "kept/gone.mp3", Fate::Removed},
    {VELQUIN_KIND_TEXT, "kept/gone.docx", Fate::Removed},
    {VELQUIN_KIND_IMAGE, "kept/gone.png", Fate::Removed},
    {VELQUIN_KIND_AUDIO, "kept/here.mp3", Fate::Kept},
    {VELQUIN_KIND_AUDIO, "emptied/only.mp3", Fate::Offline},
};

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
      if (entry.fate == Fate::Removed || entry.name == "emptied/only.mp3") fs::remove(library.file(entry.name));
    }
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
  EXPECT_EQ(rows("Audios") + rows("Images") + rows("Videos"), 6);  // the main rows went with their entries
}

TEST_F(OfflineSweep, CommandFourteenRemovesTheOfflineEntriesToo) {
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP_DROP_OFFLINE, nullptr), 10);
  EXPECT_EQ(reported(VELQUIN_EVENT_SWEPT), expected({Fate::Removed, Fate::Offline}));
  EXPECT_TRUE(reported(VELQUIN_EVENT_OFFLINE).empty());
  EXPECT_EQ(storedPaths(), expected({Fate::Kept}));
  // It ends like command 5: the writer is let in and nothing stays open.
  EXPECT_EQ(VelquinExeQuery("ROLLBACK;"), 15);
}

TEST_F(OfflineSweep, OnceTheDriveIsBackWhatWasDeletedMeanwhileGoes) {
  library.media("mnt/music/a/1.mp3");
  library.media("mnt/top.jpg");
  library.media("mnt/music/b/3.flac");  // 2.flac was deleted while the drive was away
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_SWEEP, nullptr), 10);
  std::vector<std::string> removed = reported(VELQUIN_EVENT_SWEPT);
  EXPECT_NE(std::find(removed.begin(), removed.end(), library.file("mnt/music/b/2.flac")), removed.end());
  for (const char *back : {"mnt/music/a/1.mp3", "mnt/top.jpg"}) {
    EXPECT_EQ(std::count(removed.begin(), removed.end(), library.file(back)), 0) << back;
    EXPECT_EQ(rows("(SELECT filePath FROM AudioExtraInfo UNION ALL SELECT filePath FROM ImageExtraInfo)",
                   "filePath=" + literal(library.file(back))), 1) << back;
  }
  for (const std::string &offline : reported(VELQUIN_EVENT_OFFLINE)) EXPECT_EQ(offline.find("/mnt/"), std::string::npos) << offline;
}

}  // namespace
}  // namespace velquin::testing
