// Checks shared by the video and image extractor tests: the independent
// tools' reports on the corpus, thumbnail files read back, media made with
// ffmpeg and exiftool, the invariant that every thumbnail file on disk has
// its row and every row its file, and the import tests' common fixture.
#ifndef VELQUIN_TESTS_EXTRACTORS_VIDEO_IMAGE_CHECKS_H
#define VELQUIN_TESTS_EXTRACTORS_VIDEO_IMAGE_CHECKS_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_library.h"
#include "velquin.h"

namespace velquin::testing {

inline std::string corpusDir() { return VELQUIN_CORPUS_DIR; }
inline bool haveCorpus() { return std::filesystem::is_directory(corpusDir() + "/expected"); }

// One of the expected/ reports, keyed by the path relative to the corpus.
inline nlohmann::json expectedReport(const std::string &name) {
  std::ifstream in(corpusDir() + "/expected/" + name);
  return nlohmann::json::parse(in);
}

inline std::string lowerExtension(const std::string &path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The corpus files of one folder whose extension is one of `extensions`,
// relative to the corpus ("image/pillow-hopper.jpg"), sorted.
inline std::vector<std::string> corpusFiles(const std::string &folder, const std::set<std::string> &extensions) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(corpusDir() + "/" + folder)) {
    if (entry.is_regular_file() && extensions.count(lowerExtension(entry.path().string())))
      files.push_back(folder + "/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct JpegFacts {
  int width = 0;
  int height = 0;
  bool complete = false;  // ends with the end-of-image marker
};

// Reads a JPEG's frame header, the way a decoder finds the picture's size.
inline std::optional<JpegFacts> readJpeg(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 9 < data.size()) {
    if (data[at] != 0xFF) return std::nullopt;
    unsigned marker = data[at + 1];
    std::size_t length = (data[at + 2] << 8) | data[at + 3];
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      JpegFacts facts;
      facts.height = (data[at + 5] << 8) | data[at + 6];
      facts.width = (data[at + 7] << 8) | data[at + 8];
      facts.complete = data[data.size() - 2] == 0xFF && data[data.size() - 1] == 0xD9;
      return facts;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// Decodes a picture file with ffmpeg to packed RGB (width * height * 3).
inline std::vector<unsigned char> decodeToRgb(const std::string &path) {
  std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  std::vector<unsigned char> pixels;
  if (std::FILE *pipe = popen(command.c_str(), "r")) {
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) pixels.insert(pixels.end(), buffer, buffer + got);
    pclose(pipe);
  }
  return pixels;
}

// Runs a shell command that makes test media; its output is discarded.
inline bool runTool(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An extractor's own entry point (loaded with the framework), called on a
// connection of the test's to the library's database: for files below the
// framework's size thresholds, which would never reach the extractor.
class DirectImport {
 public:
  DirectImport(const TestLibrary &library, const char *entryPoint) : library_(library), entry_(entryPoint) {}
  ~DirectImport() { sqlite3_close(db_); }
  DirectImport(const DirectImport &) = delete;
  DirectImport &operator=(const DirectImport &) = delete;

  ResultCode operator()(const std::string &path) {
    using Entry = int32_t (*)(CommandArguments *, sqlite3 *, const char *);
    auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, entry_));
    if (entry == nullptr) return -1;
    if (db_ == nullptr && sqlite3_open(library_.dbPath().c_str(), &db_) != SQLITE_OK) return -1;
    ArgVector args({path});
    return entry(args.get(), db_, library_.thumbnailDir().c_str());
  }

 private:
  const TestLibrary &library_;
  const char *entry_;
  sqlite3 *db_ = nullptr;
};

// A link to a corpus file inside the test's own directory. Imports go
// through links: the chapter analyser writes its sidecar beside the path
// it was given, and the shared corpus must stay as it is.
inline std::string linkedCorpusFile(const TestLibrary &library, const std::string &relative) {
  std::string link = library.file("corpus/" + relative);
  std::filesystem::create_directories(std::filesystem::path(link).parent_path());
  std::filesystem::create_symlink(corpusDir() + "/" + relative, link);
  return link;
}

inline std::vector<std::string> filesIn(const std::string &directory) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(directory)) return files;
  // The library's marker (one library to a directory) is the framework's, not an extractor's.
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename() != ".velquin-library") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Every file in the thumbnail directory is named by a Thumbnails or
// Chapters row, and every such row names a file that exists.
inline void expectThumbnailsMatchRows(const TestLibrary &library) {
  std::set<std::string> named;
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(library.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt *statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT filePath FROM Thumbnails UNION ALL SELECT keyFrameUri FROM Chapters "
                     "WHERE keyFrameUri IS NOT NULL;",
                     -1, &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW)
    named.insert(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  std::vector<std::string> files = filesIn(library.thumbnailDir());
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), named);
}

// A library of the test's own with the framework running, imports through
// the framework or straight into the extractor's entry point.
class ExtractorImportTest : public ::testing::Test {
 protected:
  // `threshold`: the size in bytes above which the framework hands a file
  // of this kind to the extractor at all.
  ExtractorImportTest(const char *entryPoint, uint64_t threshold)
      : importDirectly{library, entryPoint}, threshold_(threshold) {}

  void SetUp() override { ASSERT_EQ(library.init(), 0); }
  void TearDown() override { VelquinTerminate(); }

  ResultCode import(const std::vector<std::string> &paths) {
    ArgVector args(paths);
    return VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
  }

  ResultCode importAnySize(const std::string &path) {
    return std::filesystem::file_size(path) > threshold_ ? import({path}) : importDirectly(path);
  }

  // Each broken corpus file with one of `extensions`, imported directly,
  // is either stored whole (its `mediaTable` row found through the
  // `extraTable` row that names it by `idColumn`) or refused with 21 and
  // nothing written; afterwards the two tables pair up and the thumbnail
  // files match their rows.
  void expectBrokenFilesRefusedOrWhole(const std::set<std::string> &extensions, const std::string &mediaTable,
                                       const std::string &extraTable, const std::string &idColumn) {
    for (const std::string &relative : corpusFiles("broken", extensions)) {
      SCOPED_TRACE(relative);
      std::string path = corpusDir() + "/" + relative;
      int64_t before = library.queryCount("SELECT count(*) FROM " + extraTable + ";");
      ResultCode result = importDirectly(path);
      int64_t stored = library.queryCount("SELECT count(*) FROM " + extraTable + " WHERE filePath='" + path + "';");
      if (result == 0 || result == VELQUIN_IMPORTED_PARTLY) {
        EXPECT_EQ(stored, 1);
        EXPECT_NE(library.queryValue("SELECT id FROM " + mediaTable + " WHERE id=(SELECT " + idColumn + " FROM " +
                                     extraTable + " WHERE filePath='" + path + "');"),
                  "<none>");
      } else {
        EXPECT_EQ(result, 21);
        EXPECT_EQ(library.queryCount("SELECT count(*) FROM " + extraTable + ";"), before);
      }
    }
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM " + mediaTable + ";"),
              library.queryCount("SELECT count(*) FROM " + extraTable + ";"));
    expectThumbnailsMatchRows(library);
  }

  TestLibrary library;
  DirectImport importDirectly;

 private:
  uint64_t threshold_;
};

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_EXTRACTORS_VIDEO_IMAGE_CHECKS_H
