// The extractors' import parted into a read into a record and the record's
// write, against the one-call import: the same rows and files, read on one
// thread or eight at once; a discarded record and a failing read leave
// nothing on disk; a failing write leaves nothing of its file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "sibling_support/thumbnail_file.h"
#include "test_library.h"
#include "velquin.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

std::string corpusDir() { return VELQUIN_CORPUS_DIR; }
bool haveCorpus() { return fs::is_directory(corpusDir() + "/audio"); }

struct Extractor {
  const char *name;
  int32_t (*import)(CommandArguments *, sqlite3 *, const char *);
  VelquinImportReadFunction read;
  VelquinImportWriteFunction write;
};

int32_t textImport(CommandArguments *arguments, sqlite3 *db, const char *) { return TextImport(arguments, db); }

const Extractor kExtractors[] = {
    {"audio", AudioImport, AudioImportRead, AudioImportWrite},
    {"video", VideoImport, VideoImportRead, VideoImportWrite},
    {"image", ImageImport, ImageImportRead, ImageImportWrite},
    {"text", textImport, TextImportRead, TextImportWrite},
};

// A database with the framework's schema, made by one start and end of
// the framework, then opened by the test itself, with its thumbnail folder.
class Library {
 public:
  Library() {
    EXPECT_EQ(library_.init(nullptr), 0);
    VelquinTerminate();
    EXPECT_EQ(sqlite3_open(library_.dbPath().c_str(), &db_), SQLITE_OK);
    fs::create_directories(thumbnails());
  }
  ~Library() { sqlite3_close_v2(db_); }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;

  sqlite3 *db() const { return db_; }
  std::string thumbnails() const { return library_.thumbnailDir(); }
  std::string file(const std::string &name) const { return library_.file(name); }
  void exec(const std::string &sql) const {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  int64_t count(const std::string &sql) const {
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return value;
  }
  std::vector<std::string> thumbnailFiles() const {
    std::vector<std::string> names;
    // The library's marker (one library to a directory) is not an extractor's.
    for (const auto &entry : fs::directory_iterator(thumbnails()))
      if (entry.path().filename() != ".velquin-library") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TestLibrary library_;
  sqlite3 *db_ = nullptr;
};

// Everything a library holds, its ids and thumbnail folder replaced by what
// they stand for (a media id by its file's path, an album id by its title
// and artist), rows sorted: two libraries of the same files compare equal.
struct Contents {
  std::map<std::string, std::vector<std::string>> tables;
  std::map<std::string, std::string> files;  // name -> content
};

std::vector<std::vector<std::string>> rowsOf(sqlite3 *db, const std::string &sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      const unsigned char *text = sqlite3_column_text(statement, c);
      row.emplace_back(text == nullptr ? "<null>" : reinterpret_cast<const char *>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

Contents contentsOf(const Library &library) {
  std::map<std::string, std::string> labels;
  for (const char *sql : {
           "SELECT audio_id, 'audio:' || filePath FROM AudioExtraInfo",
           "SELECT video_id, 'video:' || filePath FROM VideoExtraInfo",
           "SELECT image_id, 'image:' || filePath FROM ImageExtraInfo",
           "SELECT id, 'text:' || filePath FROM Texts",
           "SELECT id, 'album:' || title || '|' || ifnull(artistName, '') FROM Albums",
       }) {
    for (const auto &row : rowsOf(library.db(), sql)) labels[row[0]] = row[1];
  }
  static const std::regex kId("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  auto plain = [&](const std::string &value) {
    std::string text = value;
    for (std::size_t at; (at = text.find(library.thumbnails())) != std::string::npos;)
      text.replace(at, library.thumbnails().size(), "<thumbs>");
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), kId), end; it != end; ++it) {
      out.append(last, (*it)[0].first);
      auto label = labels.find(it->str());
      out += label == labels.end() ? "<unknown id>" : "<" + label->second + ">";
      last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
  };
  Contents contents;
  for (const auto &table : rowsOf(library.db(),
                                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                  "LIKE 'sqlite_%' ORDER BY name")) {
    std::vector<std::string> &rows = contents.tables[table[0]];
    for (const auto &row : rowsOf(library.db(), "SELECT * FROM \"" + table[0] + "\"")) {
      std::string line;
      for (const std::string &value : row) line += plain(value) + "|";
      rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
  }
  for (const std::string &name : library.thumbnailFiles())
    contents.files[plain(name)] = readText(library.thumbnails() + "/" + name);
  return contents;
}

// The rows only one of two sorted tables holds, marked by the side.
std::string differences(const std::vector<std::string> &split, const std::vector<std::string> &oneCall) {
  std::vector<std::string> onlySplit, onlyOneCall;
  std::set_difference(split.begin(), split.end(), oneCall.begin(), oneCall.end(), std::back_inserter(onlySplit));
  std::set_difference(oneCall.begin(), oneCall.end(), split.begin(), split.end(), std::back_inserter(onlyOneCall));
  std::string text;
  for (const std::string &row : onlySplit) text += "split only:    " + row + "\n";
  for (const std::string &row : onlyOneCall) text += "one-call only: " + row + "\n";
  return text;
}

// The corpus files of every kind, and the broken ones, sorted.
std::vector<std::string> corpusPaths() {
  std::vector<std::string> paths;
  for (const char *folder : {"audio", "video", "image", "text", "broken"}) {
    if (!fs::is_directory(corpusDir() + "/" + folder)) continue;
    for (const auto &entry : fs::directory_iterator(corpusDir() + "/" + folder))
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The result of every extractor for every path, one after the other, in
// one transaction. 11 (not of the extractor's kind) is left out.
std::vector<std::string> importOneCall(const Library &library, const std::vector<std::string> &paths) {
  std::vector<std::string> results;
  library.exec("BEGIN;");
  for (const std::string &path : paths) {
    for (const Extractor &extractor : kExtractors) {
      ArgVector args({path});
      int32_t result = extractor.import(args.get(), library.db(), library.thumbnails().c_str());
      if (result != VELQUIN_MISSING_ARGUMENT)
        results.push_back(path + " " + extractor.name + " " + std::to_string(result));
    }
  }
  library.exec("COMMIT;");
  return results;
}

// The same through the split pair: every read first, on `threads` threads
// at once, then the writes in path order in one transaction.
std::vector<std::string> importSplit(const Library &library, const std::vector<std::string> &paths, int threads) {
  std::size_t jobs = paths.size() * std::size(kExtractors);
  std::vector<VelquinImportRecord *> records(jobs, nullptr);
  std::vector<int32_t> reads(jobs, 0);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> readers;
  readers.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      for (std::size_t job; (job = next.fetch_add(1)) < jobs;) {
        ArgVector args({paths[job / std::size(kExtractors)]});
        const Extractor &extractor = kExtractors[job % std::size(kExtractors)];
        reads[job] = extractor.read(args.get(), library.thumbnails().c_str(), &records[job]);
        // A failed read hands out no record.
        if (reads[job] != 0 && records[job] != nullptr) reads[job] = -1;
      }
    });
  }
  for (std::thread &reader : readers) reader.join();
  std::vector<std::string> results;
  library.exec("BEGIN;");
  for (std::size_t job = 0; job < jobs; ++job) {
    const Extractor &extractor = kExtractors[job % std::size(kExtractors)];
    int32_t result = reads[job] == 0 ? extractor.write(records[job], library.db()) : reads[job];
    if (result != VELQUIN_MISSING_ARGUMENT)
      results.push_back(paths[job / std::size(kExtractors)] + " " + extractor.name + " " + std::to_string(result));
  }
  library.exec("COMMIT;");
  return results;
}

class SplitImportTest : public ::testing::Test {
 protected:
  // The framework's start and end (in Library) start and end the
  // extractors as well; the tests start them again for their own use.
  void startExtractors() {
    InitAudioExtractor();
    InitVideoExtractor();
  }
  void TearDown() override {
    TerminateAudioExtractor();
    TerminateVideoExtractor();
  }
};

TEST_F(SplitImportTest, ReadThenWriteStoresWhatTheOneCallImportStoresOnOneThreadAndOnEight) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  std::vector<std::string> paths = corpusPaths();
  Library oneCall;
  Library split1;
  Library split8;
  startExtractors();
  std::vector<std::string> expected = importOneCall(oneCall, paths);
  Contents stored = contentsOf(oneCall);
  // The comparison means something: every kind stored, thumbnails and
  // artwork written, and failures among the results.
  for (const char *table : {"Audios", "Videos", "Images", "Texts", "Albums", "Thumbnails"})
    EXPECT_GT(stored.tables[table].size(), 0u) << table;
  EXPECT_GT(stored.files.size(), 10u);
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                          [](const std::string &r) { return r.size() > 3 && r.substr(r.size() - 3) == " 21"; }));

  for (auto [library, threads] : {std::pair{&split1, 1}, std::pair{&split8, 8}}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(importSplit(*library, paths, threads), expected);
    Contents splitStored = contentsOf(*library);
    for (const auto &[table, rows] : stored.tables)
      EXPECT_EQ(differences(splitStored.tables[table], rows), "") << table;
    EXPECT_EQ(splitStored.tables.size(), stored.tables.size());
    EXPECT_EQ(splitStored.files, stored.files);
  }
}

// A small JPEG and a one-second video made here, so that the cases below
// need no corpus.
std::string madeJpeg(const Library &library, const std::string &name) {
  sibling::RgbImage image;
  image.width = 64;
  image.height = 48;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<unsigned char>(i * 7);
  std::string path = library.file(name);
  EXPECT_TRUE(sibling::writeJpegFile(path, image).has_value());
  return path;
}

std::string madeVideo(const Library &library, const std::string &name) {
  std::string path = library.file(name);
  std::string command =
      "ffmpeg -y -v error -f lavfi -i testsrc=duration=1:size=96x64:rate=10 -pix_fmt yuv420p '" + path + "' </dev/null";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

TEST_F(SplitImportTest, ADiscardedRecordTakesItsStagedFilesAlong) {
  Library library;
  startExtractors();
  std::string video = madeVideo(library, "clip.mp4");
  if (video.empty()) GTEST_SKIP() << "no ffmpeg to make a video";
  struct Case {
    const Extractor &extractor;
    std::string path;
  };
  std::string document = library.file("notes.txt");
  writeText(document, "Some notes, long enough to be typed as plain text.\n");
  for (const Case &c : {Case{kExtractors[2], madeJpeg(library, "photo.jpg")}, Case{kExtractors[1], video},
                        Case{kExtractors[3], document}}) {
    SCOPED_TRACE(c.path);
    ArgVector args({c.path});
    VelquinImportRecord *record = nullptr;
    ASSERT_EQ(c.extractor.read(args.get(), library.thumbnails().c_str(), &record), 0);
    ASSERT_NE(record, nullptr);
    if (c.extractor.write != TextImportWrite) {
      // The picture waits under its staging name, and under no final one.
      std::vector<std::string> staged = library.thumbnailFiles();
      ASSERT_EQ(staged.size(), 1u);
      EXPECT_NE(staged[0].find(".part"), std::string::npos) << staged[0];
    }
    EXPECT_EQ(c.extractor.write(record, nullptr), 0);
    EXPECT_TRUE(library.thumbnailFiles().empty());
  }
  EXPECT_EQ(library.count("SELECT (SELECT count(*) FROM Images) + (SELECT count(*) FROM Videos) + "
                          "(SELECT count(*) FROM Texts)"),
            0);
}

TEST_F(SplitImportTest, AFailingReadHandsOutNothingAndLeavesNothing) {
  Library library;
  startExtractors();
  std::string garbage = library.file("garbage.jpg");
  writeFile(garbage, 5000);
  std::string fifo = library.file("pipe.mp4");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string jpeg = madeJpeg(library, "photo.jpg");
  struct Case {
    const Extractor &extractor;
    std::string path;
    int32_t result;
  };
  const Case cases[] = {
      {kExtractors[2], garbage, 21},                      // no image format in it
      {kExtractors[1], fifo, 21},                         // no regular file: never opened to block
      {kExtractors[0], library.file("missing.mp3"), 21},  // no such file
      {kExtractors[3], library.file("missing.txt"), 21},
      {kExtractors[0], jpeg, VELQUIN_MISSING_ARGUMENT},  // no path of the extractor's kind
      {kExtractors[1], jpeg, VELQUIN_MISSING_ARGUMENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.extractor.name) + " " + c.path);
    ArgVector args({c.path});
    VelquinImportRecord *record = reinterpret_cast<VelquinImportRecord *>(&library);  // must be cleared
    EXPECT_EQ(c.extractor.read(args.get(), library.thumbnails().c_str(), &record), c.result);
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(library.thumbnailFiles().empty());
  }
}

TEST_F(SplitImportTest, AFailingWriteKeepsNoRowAndNoFileOfItsRecord) {
  Library library;
  startExtractors();
  std::string jpeg = madeJpeg(library, "photo.jpg");
  ArgVector args({jpeg});
  VelquinImportRecord *record = nullptr;
  ASSERT_EQ(ImageImportRead(args.get(), library.thumbnails().c_str(), &record), 0);
  // The last of the image's rows cannot be written: the thumbnail has been
  // given its final name by then, and must go again.
  library.exec("CREATE TRIGGER refuse BEFORE INSERT ON Thumbnails BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  library.exec("BEGIN;");
  EXPECT_EQ(ImageImportWrite(record, library.db()), VELQUIN_DB_FAILURE);
  library.exec("COMMIT;");
  EXPECT_EQ(library.count("SELECT count(*) FROM Images"), 0);
  EXPECT_EQ(library.count("SELECT count(*) FROM ImageExtraInfo"), 0);
  EXPECT_TRUE(library.thumbnailFiles().empty());

  // A record handed to the write of another kind is refused, and released
  // with its file.
  record = nullptr;
  ASSERT_EQ(ImageImportRead(args.get(), library.thumbnails().c_str(), &record), 0);
  EXPECT_EQ(AudioImportWrite(record, library.db()), VELQUIN_MISSING_ARGUMENT);
  EXPECT_TRUE(library.thumbnailFiles().empty());
}

// The framework passes over a missing or empty path and imports the next
// one of the vector; neither entry point may take the earlier path instead.
TEST_F(SplitImportTest, AnEarlierMissingOrEmptyPathDoesNotStandInForTheImportedOne) {
  Library library;
  startExtractors();
  std::string video = madeVideo(library, "clip.mp4");
  if (video.empty()) GTEST_SKIP() << "no ffmpeg to make a video";
  std::string document = library.file("notes.txt");
  writeText(document, "Some notes, long enough to be typed as plain text.\n");
  struct Case {
    const Extractor &extractor;
    std::string path;
    const char *table;
    const char *extension;
  };
  const Case cases[] = {
      {kExtractors[1], video, "VideoExtraInfo", ".mp4"},
      {kExtractors[2], madeJpeg(library, "photo.jpg"), "ImageExtraInfo", ".jpg"},
      {kExtractors[3], document, "Texts", ".txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::string empty = library.file(std::string("empty") + c.extension);
    writeText(empty, "");
    ArgVector args({library.file(std::string("missing") + c.extension), empty, c.path});
    auto stored = [&] {
      return library.count(std::string("SELECT count(*) FROM ") + c.table + " WHERE filePath='" + c.path + "'");
    };
    int32_t result = c.extractor.import(args.get(), library.db(), library.thumbnails().c_str());
    EXPECT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
    EXPECT_EQ(stored(), 1);
    VelquinImportRecord *record = nullptr;
    EXPECT_EQ(c.extractor.read(args.get(), library.thumbnails().c_str(), &record), 0);
    result = record != nullptr ? c.extractor.write(record, library.db()) : -1;
    EXPECT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
    EXPECT_EQ(stored(), 2);
  }
}

}  // namespace
}  // namespace velquin::testing
