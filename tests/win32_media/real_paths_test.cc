// The real sibling DLLs on Windows paths: an image, an audio file and a
// video copied from the corpus into folders named in ASCII, in characters
// of the ANSI code page (1252 under Wine), in characters beyond it, and
// deeper than 260 characters. Each imports through the UTF-16 calls, its
// thumbnails and key frames are written under the library's folder, the
// chapter analyser writes its sidecar beside the video through the UTF-16
// path, the mood analyser gets the ANSI form (a name the code page cannot
// hold reaches no file, so no mood), and deleting the files removes the
// picture files again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "test_library.h"
#include "win32/wide_files.h"

namespace velquin::testing {
namespace {

const std::string kCorpus = VELQUIN_CORPUS_DIR;

bool makeWideDirectories(const std::string &utf8Path) {
  for (std::size_t at = 3; at <= utf8Path.size(); ++at) {
    if (at != utf8Path.size() && utf8Path[at] != '\\' && utf8Path[at] != '/') continue;
    std::wstring level = wideName(utf8Path.substr(0, at));
    if (!CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

bool copyWide(const std::string &from, const std::string &to) {
  return CopyFileW(wideName(from).c_str(), wideName(to).c_str(), TRUE) != 0;
}

std::vector<std::string> column(const TestLibrary &library, const std::string &sql) {
  std::vector<std::string> values;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(library.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(statement, 0);
        values.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return values;
}

bool analysisIsDone() {
  VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
  int32_t pending[3] = {-1, -1, -1};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), pending};
  return VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots) == 0 && pending[0] == 0 && pending[1] == 0 && pending[2] == 0;
}

struct PathCase {
  const char *label;
  std::string folder;  // under the library's folder
  bool ansiNamesIt;    // the ANSI code page holds every character of the path
};

std::vector<PathCase> pathCases() {
  std::string deep;
  for (int level = 0; level < 6; ++level) deep += "\\level " + std::to_string(level) + std::string(40, 'd');
  return {
      {"ascii", "media", true},
      {"code page 1252", "m\u00e9dia \u00dcber", true},
      {"beyond the code page", "\u65e5\u672c \u0444\u043e\u0442\u043e", false},
      {"longer than 260 characters", "long" + deep, true},
  };
}

TEST(RealSiblingPaths, ImportAnalyseAndDeleteUnderEveryKindOfName) {
  if (GetFileAttributesW(wideName(kCorpus).c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no corpus at " << kCorpus;
  }
  if (GetACP() != 1252) {
    GTEST_SKIP() << "ANSI code page " << GetACP() << ", the cases are for 1252";
  }
  for (const PathCase &c : pathCases()) {
    SCOPED_TRACE(c.label);
    TestLibrary library;
    std::string folder = library.root() + "\\" + c.folder;
    ASSERT_TRUE(makeWideDirectories(folder));
    if (c.folder.size() > 200) {
      ASSERT_GT(folder.size(), 260u);
    }
    const std::string image = folder + "\\photo \u00e9t\u00e9.jpg";
    const std::string audio = folder + "\\song.mp3";
    const std::string video = folder + "\\clip.mp4";
    ASSERT_TRUE(copyWide(kCorpus + "\\image\\exiftool-Canon.jpg", image));
    ASSERT_TRUE(copyWide(kCorpus + "\\audio\\gen-id3v24-apic-unicode.mp3", audio));
    ASSERT_TRUE(copyWide(kCorpus + "\\video\\gen-h264-aac.mp4", video));
    EventRecorder::clear();
    ASSERT_EQ(library.init(), 0);
    for (const std::string &path : {image, audio, video}) {
      ArgVector file({path});
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, file.get()), 0) << path;
    }
    EXPECT_EQ(column(library, "SELECT filePath FROM ImageExtraInfo"), std::vector<std::string>{image});
    EXPECT_EQ(column(library, "SELECT filePath FROM AudioExtraInfo"), std::vector<std::string>{audio});
    EXPECT_EQ(column(library, "SELECT filePath FROM VideoExtraInfo"), std::vector<std::string>{video});
    EXPECT_EQ(column(library, "SELECT make FROM Images"), std::vector<std::string>{"Canon"});
    EXPECT_EQ(column(library, "SELECT fileMediaType FROM VideoExtraInfo"), std::vector<std::string>{"video/mp4"});

    // The chapter analyser's sidecar, through the UTF-16 path, and event 2.
    EXPECT_TRUE(waitUntil([&] { return wideExists(video + ".mta"); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil(analysisIsDone, std::chrono::seconds(60)));
    std::vector<std::string> moods = column(library, "SELECT ifnull(mood, '') FROM Audios");
    ASSERT_EQ(moods.size(), 1u);
    EXPECT_EQ(!moods[0].empty(), c.ansiNamesIt) << "mood '" << moods[0] << "'";

    std::vector<std::string> pictures = column(library, "SELECT filePath FROM Thumbnails");
    ASSERT_GE(pictures.size(), 2u);  // the image's and the video's at least
    for (const std::string &picture : pictures) {
      EXPECT_EQ(picture.rfind(library.thumbnailDir(), 0), 0u) << picture;
      EXPECT_TRUE(wideExists(picture)) << picture;
    }
    for (const std::string &path : {image, audio, video}) {
      ArgVector file({path});
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, file.get()), 0) << path;
    }
    for (const std::string &picture : pictures) EXPECT_FALSE(wideExists(picture)) << picture;
    EXPECT_EQ(VelquinTerminate(), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
