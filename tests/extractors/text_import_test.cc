// Text documents imported through the framework: the Texts row with the
// media type that libmagic finds, held against `file --mime-type` for every
// document of the corpus.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// The cases import through command 0 and then read Texts back, so the result code and what was
// stored are checked together, for a success, an unreadable path and a refused insert.
class TextImport : public ExtractorTest {};

TEST_F(TextImport, CorpusDocumentsGetTheMediaTypeThatFileReports) {
  const std::string corpus = VELQUIN_CORPUS_DIR;
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  std::ifstream in(corpus + "/expected/file.json");
  // With exceptions turned off, a missing or malformed report parses to a discarded value, which
  // the assertion below catches as not being an object.
  nlohmann::json expected = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(expected.is_object());
  int imported = 0;
  for (const auto &entry : fs::directory_iterator(corpus + "/text")) {
    std::string path = entry.path().string(), name = entry.path().filename().string();
    if (!classifiesAsText(path)) continue;
    SCOPED_TRACE(name);
    ASSERT_EQ(import(0, {path}), 0);
    ++imported;
    auto rows = queryRows("SELECT id, fileName, fileSize, fileMediaType, modificationDate FROM Texts WHERE filePath = " +
                          sqlLiteral(path) + ";");
    ASSERT_EQ(rows.size(), 1u);
    // A NULL column reads as an empty string here, so it fails the length check with 0.
    EXPECT_EQ(rows[0][0].value_or("").size(), 36u);
    EXPECT_EQ(rows[0][1].value_or(""), name);
    EXPECT_EQ(rows[0][2].value_or(""), std::to_string(fs::file_size(path)));
    // A document absent from the report yields null here, and get throws, failing the test.
    EXPECT_EQ(rows[0][3].value_or(""), expected["text/" + name]["mime_type"].get<std::string>());
    EXPECT_EQ(rows[0][4].value_or("").size(), 19u);
    // Stored and unchanged: a second import does not call the extractor.
    EXPECT_EQ(import(0, {path}), VELQUIN_UNCHANGED);
  }
  // Without this floor, an empty folder or one where every file is skipped would pass.
  EXPECT_GE(imported, 15);
}

TEST_F(TextImport, AFileThatCannotBeReadFailsWithoutARow) {
  // A directory with a document's name: the path exists but has no file content to read.
  std::string path = library.file("folder.pdf");
  fs::create_directories(path);
  ASSERT_EQ(import(0, {path}), 21);
  EXPECT_EQ(rowCount("Texts"), 0);
}

TEST_F(TextImport, ADatabaseFailureKeepsNothing) {
  std::string path = library.file("note.txt");
  writeText(path, "plain words\n");
  ASSERT_EQ(VelquinExeQuery("CREATE TRIGGER refuse BEFORE INSERT ON Texts BEGIN SELECT RAISE(ABORT, 'no'); END;"), 0);
  EXPECT_EQ(import(0, {path}), VELQUIN_DB_FAILURE);
  ASSERT_EQ(VelquinExeQuery("DROP TRIGGER refuse;"), 0);
  EXPECT_EQ(rowCount("Texts"), 0);
  // Getting 0 and not VELQUIN_UNCHANGED shows that the refused attempt did not mark the file as
  // stored.
  EXPECT_EQ(import(0, {path}), 0);
  EXPECT_EQ(queryText("SELECT fileMediaType FROM Texts;"), "text/plain");
}

}  // namespace
}  // namespace velquin::testing
