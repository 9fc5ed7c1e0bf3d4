// Which extractor a path reaches (its kind by extension), the file sizes the
// import relies on, and the extension lists handed to the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

class Classification : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    fakes::scriptImport([](MediaKind, CommandArguments *, sqlite3 *, const char *) { return 0; });
  }

  // The extractor that command 0 called for the path, or "" for none.
  std::string extractorFor(const std::string &path) {
    std::size_t before = fakes::fakeCalls().size();
    ArgVector args{path};
    VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
    auto calls = fakes::fakeCalls();
    for (std::size_t i = before; i < calls.size(); ++i) {
      if (calls[i].entry.ends_with("Import")) return calls[i].entry;
    }
    return "";
  }
};

TEST_F(Classification, TheExtensionDecidesTheKind) {
  struct Case {
    const char *name;
    const char *extractor;
  };
  const Case cases[] = {
      {"m/song.mp3", "AudioImport"},
      {"m/song.MP3", "AudioImport"},
      {"m/song.Mp3", ""},               // mixed case is in no list
      {"c/old.dat", "VideoImport"},     // the video list is searched before the audio list
      {"x/a.mp", "ImageImport"},        // part of "bmp"
      {"x/a.a", "VideoImport"},         // part of "asf"
      {"x/a.ra", "AudioImport"},
      {"x/a.xml", ""},
      {"x/a.mta", ""},
      {"x/a.pdf", "TextImport"},
      {"x/a.jpeg", "ImageImport"},
      {"m/clip.avi", "VideoImport"},
      {"m\\back\\clip.avi", "VideoImport"},  // backslashes separate too
      {"m\\mixed/clip.avi", "VideoImport"},
      {"my.music/track", ""},           // the extension is "music/track"
      {"m/song.mp3.", "AudioImport"},   // trailing dots are dropped
      {"m/song.mp3..", "AudioImport"},
  };
  for (const Case &c : cases) {
    std::string path = library.media(c.name, 20000);
    EXPECT_EQ(extractorFor(path), c.extractor) << c.name;
  }
}

TEST_F(Classification, ABareFileNameIsNoMediaFile) {
  // Without a directory separator the facts are incomplete: not a file path,
  // and not 36 characters long, so not an album id either.
  EXPECT_EQ(deleteKey("song.mp3"), 12);
  EXPECT_EQ(deleteKey(library.file("song.mp3")), 0);
}

TEST_F(Classification, SizesComeFromTheFileSystem) {
  std::string missing = library.file("v/missing.mp4");
  std::string empty = library.media("v/empty.mp4", 0);
  EXPECT_EQ(extractorFor(missing), "");
  EXPECT_EQ(extractorFor(empty), "");

  // A sparse file just above 4 GiB: a size cut to 32 bits would read as 5000
  // bytes, below the video threshold, and skip the file.
  std::string large = library.file("v/large.mp4");
  writeFile(large, 0);
  ASSERT_EQ(::truncate(large.c_str(), 4294967296LL + 5000), 0);
  EXPECT_EQ(extractorFor(large), "VideoImport");
}

TEST_F(Classification, TheStoredTimeIsUtcWhateverTheTimeZone) {
  std::string song = library.media("m/song.mp3", 2000);
  setModificationTime(song, 1700000000);
  storeAudio("A1", song, "2023-11-14 22:13:20");
  const char *saved = std::getenv("TZ");
  std::string previous = saved ? saved : "";
  for (const char *zone : {"UTC0", "JST-9", "EST5EDT"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    ArgVector args{song};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, args.get()), VELQUIN_UNCHANGED) << zone;
  }
  if (saved) ::setenv("TZ", previous.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 0u);
}

// The entries of a handed-out list: " a, A, b, B," gives a, A, b, B.
std::vector<std::string> entriesOf(const char *list) {
  std::vector<std::string> entries;
  std::string entry;
  for (const char *c = list; *c != '\0'; ++c) {
    if (*c == ',') {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else if (*c != ' ') {
      entry += *c;
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

std::string upperCase(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What the host is told is what the import does: every extension of a list
// reaches that list's extractor, in either case, unless a list searched
// before it holds the same run of characters ("dat" is a video).
TEST_F(Classification, EveryHandedOutExtensionReachesItsExtractor) {
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->listCount, 4);
  struct List {
    std::string text;
    const char *extractor;
  };
  const List searchOrder[] = {{types->imageList, "ImageImport"},
                              {types->videoList, "VideoImport"},
                              {types->audioList, "AudioImport"},
                              {types->textList, "TextImport"}};
  std::free(types);
  std::string searchedBefore;
  for (const List &list : searchOrder) {
    std::vector<std::string> entries = entriesOf(list.text.c_str());
    EXPECT_GE(entries.size(), 2u) << list.extractor;
    for (const std::string &extension : entries) {
      EXPECT_NE(std::find(entries.begin(), entries.end(), upperCase(extension)), entries.end())
          << extension << " without its upper-case form";
      if (searchedBefore.find(extension) != std::string::npos) continue;
      std::string path = library.media("k/a." + extension, 20000);
      EXPECT_EQ(extractorFor(path), list.extractor) << extension;
    }
    searchedBefore += list.text;
  }
}

TEST(SupportedMediaTypes, TheFourListsOnlyWhileInitialised) {
  EXPECT_EQ(GetSupportedMediaTypes(), nullptr);
  TestLibrary library;
  fakes::resetFakes();
  ASSERT_EQ(library.init(), 0);
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->listCount, 4);
  for (const char *list : {types->audioList, types->videoList, types->imageList, types->textList}) {
    // The host searches the texts as they are: a blank first, ", " between entries.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], ' ') << list;
    EXPECT_FALSE(entriesOf(list).empty()) << list;
  }
  std::free(types);
  VelquinTerminate();
  EXPECT_EQ(GetSupportedMediaTypes(), nullptr);
}

}  // namespace
}  // namespace velquin::testing
