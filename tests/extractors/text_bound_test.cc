// Every stored text is bounded: a tag value past 64 KiB is stored cut at a
// character boundary, and the import answers 20 (imported with a
// shortfall). Stored whole, a title of a few hundred megabytes cost
// gigabytes in every read of the entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class TextBound : public ExtractorTest {};

// Whether `text` is whole UTF-8: every sequence complete.
bool wholeUtf8(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST_F(TextBound, ATagValuePast64KiBIsCutAtACharacterAndAnswers20) {
  fs::create_directories(library.file("music"));
  struct Case {
    const char *file;
    std::string title;
    ResultCode expected;
    std::size_t storedBytes;
  };
  // "é" is two bytes: 65,537 bytes of a 'x' and "é"s end inside a character.
  constexpr std::size_t kBound = std::size_t{64} * 1024;
  std::string twoByte;
  while (twoByte.size() < std::size_t{100} * 1024) twoByte += "\xC3\xA9";
  const Case cases[] = {
      {"long.mp3", "x" + twoByte, 20, kBound - 1},
      {"long.flac", "x" + twoByte, 20, kBound - 1},
      {"exact.mp3", std::string(kBound, 'e'), 0, kBound},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = library.file(std::string("music/") + c.file);
    ASSERT_TRUE(makeTrack(path, {{"title", c.title}, {"album", "Bound"}}));
    EXPECT_EQ(import(0, {path}), c.expected);
    std::string stored = queryText(
        "SELECT a.title FROM Audios a JOIN AudioExtraInfo e ON e.audio_id = a.id "
        "WHERE e.filePath = " +
        sqlLiteral(path) + ";");
    EXPECT_EQ(stored.size(), c.storedBytes);
    EXPECT_TRUE(wholeUtf8(stored));
    EXPECT_EQ(c.title.compare(0, stored.size(), stored), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
