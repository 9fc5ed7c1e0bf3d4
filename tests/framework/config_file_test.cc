// The configuration file as VelquinInit reads it: which text becomes the
// database path and which the thumbnail directory handed to the extractors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fake_control.h"
#include "process_probe.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

struct ConfigCase {
  const char *name;
  std::string text;
  ResultCode expected;
  std::string dbPath;        // relative to the current directory
  std::string thumbnailDir;  // as the audio extractor receives it
  std::vector<std::string> directories = {};  // made before the start
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

std::vector<ConfigCase> configCases() {
  // A 200-byte DB_PATH= line: the key and a 192-byte file name.
  std::string longName = repeat('n', 189) + ".db";
  // 1054 bytes of value in one line, a 250-byte file name at the end; the
  // "./" steps keep the path that SQLite opens short (it takes at most 512
  // bytes). Pieces of 1023 bytes keep 1015 bytes after the key.
  std::string steps;
  for (int i = 0; i < 400; ++i) steps += "./";
  std::string deepValue = steps + "sub/" + repeat('n', 250);
  std::string longThumbs = repeat('t', 185);
  return {
      {"thumbnail key first", "THUMBNAIL_PATH=thumbs\nDB_PATH=first.db\n", 0, "first.db", "thumbs"},
      {"database key first", "DB_PATH=second.db\nTHUMBNAIL_PATH=thumbs\n", 0, "second.db", "thumbs"},
      {"blanks before and after the key stay", "  DB_PATH=blank.db  \n  THUMBNAIL_PATH= thumbs\n", 0,
       "  blank.db  ", "   thumbs"},
      {"text before the key stays", "#DB_PATH=hash.db\nx=THUMBNAIL_PATH=thumbs\n", 0, "#hash.db", "x=thumbs"},
      {"the key twice", "DB_PATH=twiceDB_PATH=.db\nTHUMBNAIL_PATH=aTHUMBNAIL_PATH=b\n", 0, "twice.db", "ab"},
      {"the first of two lines counts",
       "DB_PATH=one.db\nTHUMBNAIL_PATH=t1\nDB_PATH=two.db\nTHUMBNAIL_PATH=t2\n", 0, "one.db", "t1"},
      {"lines without a key are ignored", "comment\nthumbnail_path=lower\nTHUMBNAIL_PATH=t\n", 0, "mirel.db", "t"},
      {"carriage return before line feed", "DB_PATH=crlf.db\r\nTHUMBNAIL_PATH=thumbs\r\n", 0, "crlf.db", "thumbs"},
      {"last line without line feed", "DB_PATH=last.db\nTHUMBNAIL_PATH=thumbs", 0, "last.db", "thumbs"},
      {"200-byte lines", "DB_PATH=" + longName + "\nTHUMBNAIL_PATH=" + longThumbs + "\n", 0, longName,
       longThumbs.substr(0, 112)},
      {"DB_PATH= value cut at 1015 bytes", "DB_PATH=" + deepValue + "\nTHUMBNAIL_PATH=t\n", 0,
       deepValue.substr(0, 1015), "t", {"sub"}},
      // A long line is read as pieces, each examined on its own: a key that
      // starts a later piece is found with the piece's text before it, and a
      // key split between two pieces is not found at all.
      {"key inside a later piece", "DB_PATH=p.db\n" + repeat('x', 130) + "THUMBNAIL_PATH=t\n", 0, "p.db",
       repeat('x', 3) + "t"},
      {"database key split between pieces", repeat('x', 1020) + "DB_PATH=split.db\nTHUMBNAIL_PATH=t\n", 0,
       "mirel.db", "t"},
      {"thumbnail key split between pieces", "DB_PATH=s.db\n" + repeat('x', 120) + "THUMBNAIL_PATH=t\n", 18, "",
       ""},
      {"no THUMBNAIL_PATH= line", "DB_PATH=nothumbs.db\n", 18, "", ""},
      {"empty file", "", 18, "", ""},
  };
}

TEST(ConfigurationFile, KeysAndValues) {
  for (const ConfigCase &c : configCases()) {
    SCOPED_TRACE(c.name);
    fakes::resetFakes();
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    for (const std::string &directory : c.directories) fs::create_directories(directory);
    writeText(dir.file("velquin.conf"), c.text);
    ASSERT_EQ(VelquinInit("velquin.conf", nullptr), c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(VelquinAPI(6, nullptr), 2);  // not initialised
      continue;
    }
    const char *opened = sqlite3_db_filename(VelquinGetDBInst(), "main");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::string(opened), (fs::path(realPathOf(dir.path())) / c.dbPath).lexically_normal().string());
    std::string song = dir.file("song.mp3");
    writeFile(song, 4096);
    ArgVector args{song};
    EXPECT_EQ(VelquinAPI(0, args.get()), 0);
    auto calls = fakes::fakeCalls();
    auto audio = std::find_if(calls.begin(), calls.end(), [](const auto &call) { return call.entry == "AudioImport"; });
    ASSERT_NE(audio, calls.end());
    EXPECT_TRUE(audio->thumbnailDirGiven);
    EXPECT_EQ(audio->thumbnailDir, c.thumbnailDir);
    EXPECT_EQ(VelquinTerminate(), 0);
  }
}

// Every file lies inside the root, and the framework removes files inside
// the thumbnail directory: a root there is refused like a missing key, before
// the database is made.
TEST(ConfigurationFile, ThumbnailDirectoryAtTheRootIsRefused) {
  TempDir dir;
  WorkingDirectory cwd(dir.path());
  std::vector<std::pair<std::string, ResultCode>> cases = {
      {"/", 18}, {"//", 18}, {"/..", 18}, {"/./", 18}, {dir.file("thumbs"), 0}, {"thumbs", 0},
#ifdef _WIN32
      {"C:\\", 18}, {"c:/", 18}, {"\\", 18}, {"C:\\thumbs", 0},
#else
      {"root-link", 18},  // a link to the root
      {"C:\\", 0},        // a relative name here
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(::symlink("/", dir.file("root-link").c_str()), 0);
#endif
  for (const auto &[thumbnails, expected] : cases) {
    SCOPED_TRACE(thumbnails);
    fakes::resetFakes();
    writeText(dir.file("velquin.conf"), "DB_PATH=sub/lib.db\nTHUMBNAIL_PATH=" + thumbnails + "\n");
    ResultCode result = -1;
    std::string log = captureStdout([&] { result = VelquinInit("velquin.conf", nullptr); });
    EXPECT_EQ(result, expected);
    if (expected == 0) {
      EXPECT_EQ(VelquinTerminate(), 0);
      fs::remove_all(dir.file("sub"));
      continue;
    }
    EXPECT_NE(log.find("@# THUMBNAIL_PATH= names the file system's root: " + thumbnails + "\n"), std::string::npos)
        << log;
    EXPECT_FALSE(pathExists(dir.file("sub")));
  }
}

}  // namespace
}  // namespace velquin::testing
