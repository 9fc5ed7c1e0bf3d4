// The real extractors through command 20: the database after a batch import
// of every audio, video, image and text file of the corpus is, table for
// table and row for row, the one that importing the same files one by one
// with command 0 makes, ids and the file names made from them aside; for one,
// two and eight extraction threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "test_library.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = VELQUIN_CORPUS_DIR;

const char *const kTables[] = {"Audios",         "Albums",       "AlbumExtraInfo", "Audio_Album",
                               "AudioExtraInfo", "Audio_Genres", "Audio_Ratings",  "Images",
                               "ImageExtraInfo", "Faces",        "Videos",         "VideoExtraInfo",
                               "Chapters",       "Summaries",    "Thumbnails",     "Texts"};

using Rows = std::vector<std::vector<std::string>>;

Rows queryRows(sqlite3 *db, const std::string &sql) {
  Rows rows;
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const unsigned char *text = sqlite3_column_text(statement, column);
      row.emplace_back(text ? reinterpret_cast<const char *>(text) : "<null>");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

void replaceAll(std::string &cell, const std::string &from, const std::string &to) {
  for (std::size_t at = cell.find(from); at != std::string::npos; at = cell.find(from, at + to.size()))
    cell.replace(at, from.size(), to);
}

// Every table's rows in storage order, each id replaced by what it stands
// for (its file's path, its album's title and artist), in foreign keys and
// in the thumbnail and artwork file names made from it as well; the
// library's own directories by their role. What the analysers store comes
// and goes with their timing, and is left out: the mood, an image's colour
// and composition, the image analysis's Thumbnails rows.
std::map<std::string, Rows> normalisedTables(const TestLibrary &library, const std::string &mediaDir) {
  sqlite3 *db = nullptr;
  std::map<std::string, Rows> tables;
  if (sqlite3_open_v2(library.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return tables;
  std::vector<std::pair<std::string, std::string>> ids;
  for (const char *sql : {
           "SELECT audio_id, filePath FROM AudioExtraInfo;",
           "SELECT video_id, filePath FROM VideoExtraInfo;",
           "SELECT image_id, 'image:' || filePath FROM ImageExtraInfo;",
           "SELECT id, filePath FROM Texts;",
           "SELECT id, 'album:' || ifnull(title, '') || '|' || ifnull(artistName, '') FROM Albums;",
       }) {
    for (auto &row : queryRows(db, sql)) ids.emplace_back(row[0], "<" + row[1] + ">");
  }
  for (const char *table : kTables) {
    Rows rows = queryRows(db, std::string("SELECT * FROM ") + table + " ORDER BY rowid;");
    auto columns = queryRows(db, std::string("SELECT name FROM pragma_table_info('") + table + "');");
    Rows kept;
    for (auto &row : rows) {
      bool analysisRow = false;
      for (std::size_t column = 0; column < row.size(); ++column) {
        std::string &cell = row[column];
        const std::string &name = columns[column][0];
        if (name == "mood" || name == "color" || name == "composition") cell = "<analysis>";
        for (const auto &[id, key] : ids) replaceAll(cell, id, key);
        replaceAll(cell, library.thumbnailDir(), "<thumbs>");
        replaceAll(cell, mediaDir, "<media>");
        if (std::string(table) == "Thumbnails" && name == "content_id" && cell.starts_with("<image:"))
          analysisRow = true;
      }
      if (!analysisRow) kept.push_back(std::move(row));
    }
    tables[table] = std::move(kept);
  }
  sqlite3_close(db);
  return tables;
}

class BatchEquality : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  }
  void TearDown() override { VelquinTerminate(); }

  // A copy of the corpus for each library: the chapter analyser writes its
  // sidecar beside a video, and the video extractor reads it at the next
  // import. Sorted names, the same for every copy.
  std::vector<std::string> copyCorpus(const TempDir &into) {
    std::vector<std::string> files;
    for (const char *folder : {"audio", "video", "image", "text"}) {
      for (const auto &entry : fs::directory_iterator(kCorpus + "/" + folder)) {
        if (!entry.is_regular_file()) continue;
        std::string target = into.file(std::string(folder) + "-" + entry.path().filename().string());
        fs::copy_file(entry.path(), target);
        // The stored modification time is the file's: every copy keeps the original's.
        fs::last_write_time(target, fs::last_write_time(entry.path()));
        files.push_back(target);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(BatchEquality, TheDatabaseIsTheOneThatImportsFileByFileMake) {
  TempDir serialMedia;
  const std::vector<std::string> serialFiles = copyCorpus(serialMedia);
  TestLibrary serial;
  ASSERT_EQ(serial.init(), 0);
  std::vector<ResultCode> serialResults;
  for (const std::string &path : serialFiles) {
    ArgVector file{path};
    serialResults.push_back(VelquinAPI(VELQUIN_CMD_IMPORT, file.get()));
  }
  VelquinTerminate();
  const auto expected = normalisedTables(serial, serialMedia.path());
  ASSERT_GT(expected.at("Audios").size(), 50u);
  ASSERT_GT(expected.at("Images").size(), 20u);
  ASSERT_GT(expected.at("Videos").size(), 5u);
  ASSERT_GT(expected.at("Texts").size(), 10u);

  for (int32_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    TempDir media;
    const std::vector<std::string> paths = copyCorpus(media);
    TestLibrary batched;
    ASSERT_EQ(batched.init(), 0);
    std::deque<ArgVector> vectors;
    std::vector<CommandArguments *> files;
    files.reserve(paths.size());
    for (const std::string &path : paths) files.push_back(vectors.emplace_back(std::vector<std::string>{path}).get());
    std::vector<ResultCode> results(files.size(), -1);
    VelquinImportBatch request{static_cast<int32_t>(files.size()), files.data(), results.data(), threads};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
    VelquinTerminate();
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(results[i], serialResults[i]) << paths[i];
    const auto actual = normalisedTables(batched, media.path());
    for (const char *table : kTables) {
      const Rows &want = expected.at(table);
      const Rows &got = actual.at(table);
      ASSERT_EQ(got.size(), want.size()) << table;
      for (std::size_t row = 0; row < want.size(); ++row) EXPECT_EQ(got[row], want[row]) << table << " row " << row;
    }
  }
}

}  // namespace
}  // namespace velquin::testing
