// The ".mta" sidecar: what the chapter analyser writes is what the video
// extractor reads back, and damaged or foreign files are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_helpers.h"
#include "sibling_support/chapter_sidecar.h"
#include "support/test_library.h"

namespace {

using velquin::sibling::ChapterSidecar;
using velquin::sibling::readChapterSidecar;
using velquin::sibling::SidecarSegment;
using velquin::sibling::writeChapterSidecar;
using velquin::testing::readText;
using velquin::testing::TempDir;
using velquin::testing::writeText;

// Counts what lies directly in `directory`, files and subdirectories alike, so a leftover
// temporary file is noticed whatever its name.
std::size_t filesIn(const std::string &directory) {
  std::size_t count = 0;
  // The library's marker (one library to a directory) is the framework's.
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename() != ".velquin-library") ++count;
  return count;
}

TEST(ChapterSidecar, WrittenSegmentsReadBackUnchanged) {
  TempDir dir;
  std::string path = velquin::sidecarPathOf(dir.file("clip.mp4").c_str()).value();
  // The suffix is added to the full name and does not replace the extension, so clip.mp4 and a
  // clip.mkv beside it would have separate sidecars.
  EXPECT_EQ(path, dir.file("clip.mp4.mta"));
  ChapterSidecar written;
  // Each segment is start, duration and name, in milliseconds: 4000 + 3500 = 7500, where the third
  // begins. That one has no duration and no name, and both must survive the trip, as must the
  // spaces and the non-ASCII letter of the second.
  written.chapters = {{0, 4000, "Chapter 1"}, {4000, 3500, "Kapitel zwei ü"}, {7500, 0, ""}};
  written.summaries = {{1200, 2000, "Highlight 1"}};
  ASSERT_TRUE(writeChapterSidecar(path, written));

  std::optional<ChapterSidecar> read = readChapterSidecar(path);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->chapters.size(), 3u);
  ASSERT_EQ(read->summaries.size(), 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read->chapters[i].startMs, written.chapters[i].startMs);
    EXPECT_EQ(read->chapters[i].durationMs, written.chapters[i].durationMs);
    EXPECT_EQ(read->chapters[i].name, written.chapters[i].name);
  }
  EXPECT_EQ(read->summaries[0].startMs, 1200);
  EXPECT_EQ(read->summaries[0].name, "Highlight 1");
  // Only the sidecar is left: no temporary file beside it.
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(ChapterSidecar, NamesThatWouldBreakALineAreFlattened) {
  TempDir dir;
  std::string path = dir.file("v.mta");
  ChapterSidecar written;
  // A tab separates fields and a line feed ends a segment. Written as it is, this name would end
  // its chapter after "b" and start a line that reads as a summary at 1 ms lasting 2 ms. Each tab,
  // LF and CR becomes one space instead.
  written.chapters = {{0, 10, "a\tb\nsummary\t1\t2\tforged\rc"}};
  ASSERT_TRUE(writeChapterSidecar(path, written));
  std::optional<ChapterSidecar> read = readChapterSidecar(path);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->chapters.size(), 1u);
  EXPECT_EQ(read->chapters[0].name, "a b summary 1 2 forged c");
  EXPECT_TRUE(read->summaries.empty());
}

TEST(ChapterSidecar, ReplacesAnOlderSidecarWhole) {
  TempDir dir;
  std::string path = dir.file("v.mta");
  ChapterSidecar first;
  first.chapters = {{0, 1, "one"}, {1, 1, "two"}, {2, 1, "three"}};
  ASSERT_TRUE(writeChapterSidecar(path, first));
  ChapterSidecar second;
  second.chapters = {{0, 9, "only"}};
  ASSERT_TRUE(writeChapterSidecar(path, second));
  // Comparing the whole text pins the format and shows that nothing of the longer first file
  // remains after the single new line.
  EXPECT_EQ(readText(path), "VELQUIN-MTA 1\nchapter\t0\t9\tonly\n");
}

TEST(ChapterSidecar, RefusedWritesLeaveNothing) {
  TempDir dir;
  ChapterSidecar negative;
  // The reader skips a negative start, so the writer refuses the whole sidecar rather than lose a
  // segment silently.
  negative.chapters = {{-5, 10, "before the start"}};
  EXPECT_FALSE(writeChapterSidecar(dir.file("v.mta"), negative));
  EXPECT_FALSE(writeChapterSidecar(dir.file("missing/dir/v.mta"), ChapterSidecar{}));
  EXPECT_FALSE(writeChapterSidecar("", ChapterSidecar{}));
  // An entry here would be a partial or temporary file of the first write, or the directory
  // "missing" created on the way to the second.
  EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(ChapterSidecar, ReaderRefusesFilesOfOtherFormats) {
  TempDir dir;
  // The cases with text all carry a well-formed chapter line, so only the header can be the reason
  // for the refusal. It has to match to the byte, line ending included.
  const std::pair<const char *, const char *> cases[] = {
      {"empty", ""},
      {"no header", "chapter\t0\t10\tname\n"},
      {"other version", "VELQUIN-MTA 2\nchapter\t0\t10\tname\n"},
      {"header with CR", "VELQUIN-MTA 1\r\nchapter\t0\t10\tname\n"},
  };
  for (const auto &[label, text] : cases) {
    std::string path = dir.file(std::string(label) + ".mta");
    writeText(path, text);
    EXPECT_FALSE(readChapterSidecar(path).has_value()) << label;
  }
  EXPECT_FALSE(readChapterSidecar(dir.file("absent.mta")).has_value());
  // Linux lets a directory be opened for reading and fails only at the read, so this is a
  // different path from the absent file.
  EXPECT_FALSE(readChapterSidecar(dir.path()).has_value());
}

TEST(ChapterSidecar, ReaderSkipsDamagedAndUnknownLines) {
  TempDir dir;
  std::string path = dir.file("v.mta");
  // Each bad chapter line has one fault. The large number has 20 digits, beyond what 64 bits hold,
  // and the line with 10 and 20 stops before its name field. An unknown kind and a blank line are
  // passed over without refusing the file.
  writeText(path,
            "VELQUIN-MTA 1\n"
            "chapter\t0\t1000\tgood\n"
            "chapter\t-1\t1000\tnegative start\n"
            "chapter\t+5\t1000\tsigned start\n"
            "chapter\t10x\t1000\tjunk after number\n"
            "chapter\t10\t\tempty duration\n"
            "chapter\t99999999999999999999\t1\ttoo large\n"
            "chapter\t10\t20\n"
            "keyframe\t5\t5\ta later kind\n"
            "\n"
            "summary\t500\t250\tlast line without LF");
  std::optional<ChapterSidecar> read = readChapterSidecar(path);
  ASSERT_TRUE(read.has_value());
  // One chapter left means that all six damaged ones were dropped, and the summary below shows
  // that reading went on to the end.
  ASSERT_EQ(read->chapters.size(), 1u);
  EXPECT_EQ(read->chapters[0].name, "good");
  ASSERT_EQ(read->summaries.size(), 1u);
  EXPECT_EQ(read->summaries[0].startMs, 500);
  EXPECT_EQ(read->summaries[0].durationMs, 250);
  EXPECT_EQ(read->summaries[0].name, "last line without LF");
}

}  // namespace
