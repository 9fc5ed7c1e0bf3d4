// The tool's words for the framework's answers, and its bar's text, tested
// in process against the header the framework is built from.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "progress.h"
#include "result_words.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

// Every result code the public header defines: the VELQUIN_ numbers that are
// not commands, events, selectors, kinds or size thresholds.
std::vector<std::pair<std::string, int>> headerResultCodes() {
  std::string header = readText(std::string(VELQUIN_SOURCE_DIR) + "/include/velquin.h");
  std::regex define(R"(#define (VELQUIN_[A-Z_]+)\s+(-?\d+)\b)");
  std::regex notResult("VELQUIN_(CMD|EVENT|READ|UPDATE|KIND)_.*|VELQUIN_MIN_[A-Z]+_BYTES");
  std::vector<std::pair<std::string, int>> codes;
  for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it) {
    std::string name = (*it)[1];
    if (!std::regex_match(name, notResult)) codes.emplace_back(name, std::stoi((*it)[2]));
  }
  return codes;
}

TEST(ToolWords, EveryResultCodeOfTheHeaderHasWords) {
  auto codes = headerResultCodes();
  ASSERT_GE(codes.size(), 11u) << "the header's result codes were not found";
  for (const auto &[name, code] : codes) EXPECT_NE(tool::resultWords(code), nullptr) << name << " = " << code;
  // The codes other work adds beside the header's first ones.
  for (int code : {22, 23, 24}) EXPECT_NE(tool::resultWords(code), nullptr) << code;
  // Anything else an import answers is the extractor's own failure.
  EXPECT_EQ(tool::resultWords(7), nullptr);
  EXPECT_NE(tool::importResultWords(7).find("its code 7"), std::string::npos);
}

TEST(ToolWords, SqliteReasonsInWords) {
  const std::pair<int, const char *> cases[] = {
      {SQLITE_FULL, "the disk is full"},
      {SQLITE_BUSY, "locked by another process"},
      {SQLITE_LOCKED, "locked"},
      {SQLITE_READONLY, "read-only"},
      {SQLITE_IOERR, "input/output error"},
      {SQLITE_IOERR_WRITE, "input/output error"},  // extended codes come down to their primary one
      {SQLITE_READONLY_DBMOVED, "read-only"},
  };
  for (auto [code, words] : cases)
    EXPECT_NE(tool::sqliteReasonWords(code).find(words), std::string::npos) << code << ": " << tool::sqliteReasonWords(code);
}

TEST(ToolWords, TheBarNeverReachesTheLastColumn) {
  const std::pair<std::size_t, std::size_t> progress[] = {{0, 0}, {0, 7}, {3, 7}, {7, 7}, {123456, 9999999}};
  for (auto [done, total] : progress) {
    for (int columns = 2; columns <= 200; ++columns) {
      std::string text = tool::Progress::barText(done, total, "files", 12.5, columns);
      ASSERT_LE(text.size(), static_cast<std::size_t>(columns - 1)) << columns << ": " << text;
      ASSERT_FALSE(text.empty());
    }
    // Wide enough, the counts and the bar are both there.
    std::string wide = tool::Progress::barText(done, total, "files", 12.5, 120);
    EXPECT_EQ(wide.front(), '[') << wide;
    EXPECT_NE(wide.find(std::to_string(done) + "/" + std::to_string(total) + " files"), std::string::npos) << wide;
  }
}

}  // namespace
}  // namespace velquin::testing
