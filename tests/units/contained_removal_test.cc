// Removal of files named by the database: only inside the thumbnail
// directory, links removed themselves, and nothing swapped in meanwhile can
// lead a removal outside.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/contained_removal.h"
#include "test_library.h"

namespace velquin {
namespace {

using testing::pathExists;
using testing::TempDir;
using testing::writeFile;

// Runs a table of paths against one prepared tree. The cases share that tree and run in order, so
// what one removes is gone for those after it.
TEST(ContainedRemoval, OnlyNamesInsideTheDirectoryGoAndLinksGoThemselves) {
  TempDir dir;
  std::string thumbs = dir.file("thumbs");
  std::string outside = dir.file("outside.jpg");
  std::string outsideDir = dir.file("elsewhere");
  writeFile(outside, 8);
  writeFile(outsideDir + "/x.jpg", 8);
  // Also creates the thumbnail directory itself, which must exist before links can be placed in
  // it.
  std::filesystem::create_directories(thumbs + "/sub");
  ASSERT_EQ(::symlink(outside.c_str(), (thumbs + "/link.jpg").c_str()), 0);
  // symlink() does not check its target, and "missing.jpg" is never created, so this link dangles
  // from the start.
  ASSERT_EQ(::symlink((dir.file("missing.jpg")).c_str(), (thumbs + "/dangling.jpg").c_str()), 0);
  ASSERT_EQ(::symlink(outsideDir.c_str(), (thumbs + "/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink(thumbs.c_str(), dir.file("thumbs-alias").c_str()), 0);

  struct Case {
    const char *name;
    std::string file;
    bool removed;
    std::string mustStay;  // checked afterwards; empty: nothing to check
  };
  // The refused paths mostly name things that exist: "thumbs/../outside.jpg" leads to the real
  // outside.jpg, so a false result there comes from the containment rule, not from a missing file.
  const Case cases[] = {
      {"a file inside", thumbs + "/a.jpg", true, ""},
      {"a file in a subdirectory", thumbs + "/sub/b.jpg", true, ""},
      {"through another spelling of the directory", dir.file("thumbs-alias") + "/c.jpg", true, ""},
      {"with a dot component", thumbs + "/./sub/d.jpg", true, ""},
      {"a link inside: the link, not its target", thumbs + "/link.jpg", true, outside},
      {"a dangling link inside", thumbs + "/dangling.jpg", true, ""},
      {"up and out", thumbs + "/../outside.jpg", false, outside},
      {"through a linked directory", thumbs + "/linkdir/x.jpg", false, outsideDir + "/x.jpg"},
      {"outside altogether", outside, false, outside},
      {"the directory itself", thumbs, false, thumbs},
      {"a subdirectory", thumbs + "/sub", false, thumbs + "/sub"},
      {"a missing file", thumbs + "/never.jpg", false, ""},
      {"a name ending in ..", thumbs + "/sub/..", false, thumbs + "/sub"},
  };
  // Written under their plain names, though two are asked for differently: c.jpg through the
  // alias, sub/d.jpg with a "." component.
  for (const char *name : {"a.jpg", "sub/b.jpg", "c.jpg", "sub/d.jpg"}) writeFile(thumbs + "/" + name, 8);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(removeFileInside(c.file.c_str(), thumbs.c_str()), c.removed);
    // Absence is checked for removed files only; of the refused paths, most must still be there
    // and never.jpg never was.
    if (c.removed) {
      EXPECT_FALSE(pathExists(c.file));
    }
    if (!c.mustStay.empty()) {
      EXPECT_TRUE(pathExists(c.mustStay));
    }
  }
  // A null file or a null directory gives false.
  EXPECT_FALSE(removeFileInside(nullptr, thumbs.c_str()));
  EXPECT_FALSE(removeFileInside((thumbs + "/a.jpg").c_str(), nullptr));
}

TEST(ContainedRemoval, ADirectorySwappedForALinkMeanwhileLeadsNothingOutside) {
  TempDir dir;
  std::string thumbs = dir.file("thumbs");
  std::string outside = dir.file("outside");
  constexpr int kFiles = 2000;
  // Both directories hold the same 2000 names, so a removal that followed the link would find a
  // file to delete and leave a gap outside.
  for (int i = 0; i < kFiles; ++i) {
    writeFile(thumbs + "/sub/f" + std::to_string(i) + ".jpg", 1);
    writeFile(outside + "/f" + std::to_string(i) + ".jpg", 1);
  }
  // The attacker's two states of "sub": the real directory, or a link to
  // the outside one, switched by renames, which are atomic.
  std::string sub = thumbs + "/sub", parked = thumbs + "/parked", link = thumbs + "/link";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // One round: the real "sub" is parked, the link takes its name, the link goes back, the real
    // one returns. Each rename moves to a name just freed. The flag is read only between rounds,
    // so the thread ends with the real directory in place.
    while (!stop) {
      std::rename(sub.c_str(), parked.c_str());
      std::rename(link.c_str(), sub.c_str());
      std::rename(sub.c_str(), link.c_str());
      std::rename(parked.c_str(), sub.c_str());
    }
  });
  int removed = 0;
  for (int i = 0; i < kFiles; ++i) {
    // Adds 1 for each true result. No ASSERT may stand between starting the thread and joining it:
    // an early return would destroy a joinable std::thread and terminate the program.
    removed += removeFileInside((sub + "/f" + std::to_string(i) + ".jpg").c_str(), thumbs.c_str());
  }
  stop = true;
  // The counting waits until the renames have ended.
  swapper.join();
  int outsideLeft = 0;
  for (int i = 0; i < kFiles; ++i) outsideLeft += pathExists(outside + "/f" + std::to_string(i) + ".jpg");
  EXPECT_EQ(outsideLeft, kFiles);
  // Printed, not checked: how many removals succeed depends on where "sub" pointed at each call.
  std::printf("removed %d of %d inside files while swapping\n", removed, kFiles);
}

}  // namespace
}  // namespace velquin
#endif  // !_WIN32
