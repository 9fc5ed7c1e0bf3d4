// Paths on their way through the framework on Windows: UTF-8 from the host
// into the database and the extractors, UTF-16 to the chapter analyser and
// the file calls, the ANSI code page to the mood analyser and the database
// directory's creation; database paths written with backslashes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "fake_control.h"
#include "test_library.h"
#include "velquin.h"
#include "wide_files.h"

namespace velquin::testing {
namespace {

constexpr const char *kLatin = "caf\xc3\xa9 \xe2\x82\xac";  // café €, both in Windows-1252
constexpr const char *kCyrillic = "\xd0\x96";              // Ж, not in it

const fakes::FakeCall *findCall(const std::vector<fakes::FakeCall> &calls, const std::string &entry) {
  auto found = std::find_if(calls.begin(), calls.end(), [&](const auto &call) { return call.entry == entry; });
  return found == calls.end() ? nullptr : &*found;
}

TEST(HostPaths, NonAsciiPathsKeepTheirFormOnEveryRoad) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", the cases are for 1252";
  fakes::resetFakes();
  EventRecorder::clear();
  TestLibrary library;
  ASSERT_EQ(library.init(), 0);
  std::string video = library.root() + "\\clip " + kLatin + kCyrillic + ".mp4";
  std::string song = library.root() + "\\chanson " + kLatin + kCyrillic + ".mp3";
  ASSERT_TRUE(writeWideFile(video, 20000));
  ASSERT_TRUE(writeWideFile(song, 2000));
  ArgVector videoArgs{video};
  ArgVector songArgs{song};
  ASSERT_EQ(VelquinAPI(0, videoArgs.get()), 0);
  ASSERT_EQ(VelquinAPI(0, songArgs.get()), 0);
  ASSERT_TRUE(waitUntil([] {
    VelquinAPI(6, nullptr);
    return EventRecorder::count(2) == 1 && EventRecorder::count(1) == 1;
  }));

  auto calls = fakes::fakeCalls();
  const fakes::FakeCall *audioImport = findCall(calls, "AudioImport");
  ASSERT_NE(audioImport, nullptr);
  EXPECT_EQ(audioImport->paths, std::vector<std::string>{song});  // the host's UTF-8, untouched
  const fakes::FakeCall *chapters = findCall(calls, "QelAutoChapterExtractor");
  ASSERT_NE(chapters, nullptr);
  std::wstring expectedWide = wideName(video);
  EXPECT_EQ(chapters->widePath, std::u16string(expectedWide.begin(), expectedWide.end()));
  const fakes::FakeCall *mood = findCall(calls, "QelMoodExtractor");
  ASSERT_NE(mood, nullptr);
  // é and € in their code page bytes, Ж as the default character.
  EXPECT_EQ(mood->paths[0], library.root() + "\\chanson caf\xe9 \x80?.mp3");

  // The database holds UTF-8, and the file facts came from the wide status.
  EXPECT_EQ(library.queryValue("SELECT filePath FROM AudioExtraInfo"), song);
  EXPECT_EQ(library.queryValue("SELECT fileSize FROM AudioExtraInfo"), "2000");
  EXPECT_EQ(library.queryValue("SELECT filePath FROM VideoExtraInfo"), video);
  EXPECT_EQ(library.queryValue("SELECT mood FROM Audios"), "3");
  auto events = EventRecorder::events();
  for (const auto &event : events) EXPECT_EQ(event.path, event.code == 2 ? video : song);

  // Stored and unchanged: the freshness check finds it by its UTF-8 path.
  EXPECT_EQ(VelquinAPI(0, songArgs.get()), 19);
  EXPECT_EQ(VelquinTerminate(), 0);
}

TEST(HostPaths, DatabasePathsWrittenWithBackslashes) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", the cases are for 1252";
  struct Case {
    const char *name;
    std::string directory;  // under the temporary directory, missing before the start
    std::string file;
    ResultCode expected;
  };
  const Case cases[] = {
      {"one missing level", "new dir", "lib.db", 0},
      {"a missing level with an ANSI name", std::string("Biblioth\xc3\xa8que"), "lib.db", 0},
      {"a file name in UTF-8 beyond the code page", "db", std::string("lib ") + kCyrillic + ".db", 0},
      {"two missing levels", "a\\b", "lib.db", 15},
      {"no file name", "ends", "", 15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fakes::resetFakes();
    TempDir dir;
    std::string root = dir.path();
    std::replace(root.begin(), root.end(), '/', '\\');
    std::string dbPath = root + "\\" + c.directory + "\\" + c.file;
    std::string config = root + "\\velquin.conf";
    writeText(config, "DB_PATH=" + dbPath + "\nTHUMBNAIL_PATH=" + root + "\\thumbs\n");
    ASSERT_EQ(VelquinInit(config.c_str(), nullptr), c.expected);
    if (c.expected != 0) {
      EXPECT_FALSE(wideExists(root + "\\" + c.directory));
      continue;
    }
    EXPECT_TRUE(wideExists(dbPath));
    const char *opened = sqlite3_db_filename(VelquinGetDBInst(), "main");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::string(opened), dbPath);
    ResultTable table = nullptr;
    int32_t rows = 0, columns = 0;
    EXPECT_EQ(VelquinExeQueryRet("SELECT count(*) FROM sqlite_master WHERE name='Audios';", &table, &rows, &columns), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[1], "1");
    sqlite3_free_table(table);
    EXPECT_EQ(VelquinTerminate(), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
