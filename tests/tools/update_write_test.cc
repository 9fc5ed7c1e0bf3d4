// `update --write`: the change goes into the file (read back here with
// TagLib and Exiv2 directly) and so outlives the file's next import, while
// a library-only edit does not, as the tool warns; a failed write leaves
// the file as it was.
#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

// Exiv2 0.27's interface hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <filesystem>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Runs `update` on copies of the sample library and checks the outcome from two sides: what `show
// --json` gives for the library, and what the media file itself holds. The tests of successful
// writes import, update, and then call touchAndImport, which moves a file's modification time and
// imports again, so that the file's own tags come into play. The last test imports nothing and
// compares bytes and times from before and after updates that must fail. Each test has its own
// ToolHome, so no state passes between them.
void touchAndImport(const ToolHome &home, const std::string &file, const std::string &library) {
  // Counts from the file's own time, not from the present, so the new time differs however
  // recently the file was written.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(90));
  ToolRun again = home.run({"import", library});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  // The sample has six files and only the touched one may be read again; a missing "imported" line
  // gives nullopt, which fails here too.
  EXPECT_EQ(again.count("imported"), 1) << again.out;
}

// Files the edit left beside the media files (it must leave none).
std::vector<std::string> leftovers(const std::string &directory) {
  std::vector<std::string> found;
  // Looks at this folder only, not below it; rfind from position 0 matches at the start of the
  // name alone.
  for (const auto &entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().rfind(".velquin-", 0) == 0) found.push_back(entry.path());
  return found;
}

TEST(ToolUpdateWrite, TagsWrittenIntoTheFileOutliveItsNextImport) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", library}).exitCode, 0);
  std::string written = library + "/" + kSampleTrack1, edited = library + "/" + kSampleTrack2;

  ToolRun write = home.run({"update", "--write", written, "title=New Title", "artist=Someone Else", "year=2001"});
  ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
  ToolRun edit = home.run({"update", edited, "title=Library Only"});
  ASSERT_EQ(edit.exitCode, 0) << edit.err;
  EXPECT_NE(edit.err.find("the edit stays until"), std::string::npos) << edit.err;

  // One import for each file: touched together, they would give a count of 2 and fail the check in
  // touchAndImport.
  touchAndImport(home, written, library);
  touchAndImport(home, edited, library);
  nlohmann::ordered_json track = home.showJson(written);
  // The stored columns have names of their own: artist= arrives as performer, and year= as date, a
  // string.
  EXPECT_EQ(track["tables"]["Audios"][0]["title"], "New Title");
  EXPECT_EQ(track["tables"]["Audios"][0]["performer"], "Someone Else");
  EXPECT_EQ(track["tables"]["Audios"][0]["date"], "2001");
  EXPECT_EQ(home.showJson(edited)["tables"]["Audios"][0]["title"], "Library Only")
      << "the file's title did not change, so the edit outlives the re-read";

  TagLib::FileRef reader(written.c_str());
  ASSERT_FALSE(reader.isNull());
  EXPECT_EQ(reader.tag()->title().to8Bit(true), "New Title");
  EXPECT_EQ(reader.tag()->artist().to8Bit(true), "Someone Else");
  EXPECT_EQ(reader.tag()->album().to8Bit(true), "Harbour Lights") << "other tags are kept";
  EXPECT_TRUE(leftovers(fs::path(written).parent_path()).empty());
}

TEST(ToolUpdateWrite, ImageMetadataWrittenIntoTheFileOutlivesItsNextImport) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", library}).exitCode, 0);
  std::string photo = library + "/" + kSamplePhoto;
  ToolRun write = home.run({"update", "-w", photo, "title=Harbour at dawn", "artist=Someone Else"});
  ASSERT_EQ(write.exitCode, 0) << write.out << write.err;

  touchAndImport(home, photo, library);
  nlohmann::ordered_json shown = home.showJson(photo);
  EXPECT_EQ(shown["tables"]["Images"][0]["title"], "Harbour at dawn");
  EXPECT_EQ(shown["tables"]["Images"][0]["artist"], "Someone Else");
  // Not among the fields given to `update`, so it must come through the write unchanged.
  EXPECT_EQ(shown["tables"]["Images"][0]["description"], "Boats at dawn");

  auto image = Exiv2::ImageFactory::open(photo);
  image->readMetadata();
  EXPECT_EQ(image->exifData()["Exif.Image.Artist"].toString(), "Someone Else");
  auto title = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title"));
  ASSERT_NE(title, image->xmpData().end());
  // dc:title holds text by language, and toString puts a qualifier such as lang="x-default" before
  // it, hence a search and not an equality.
  EXPECT_NE(title->toString().find("Harbour at dawn"), std::string::npos) << title->toString();
  EXPECT_TRUE(leftovers(fs::path(photo).parent_path()).empty());
}

TEST(ToolUpdateWrite, AFailedOrRefusedWriteLeavesTheFileAsItWas) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  std::string broken = library + "/music/broken.mp3";
  writeText(broken, std::string(4000, 'x'));
  std::string track = library + "/" + kSampleTrack1;
  std::string before = readText(track);
  auto mtime = fs::last_write_time(track);

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  // Exit code 1 is for a file that cannot be written, 2 for a request refused for its field, its
  // form or its kind of file.
  const Case cases[] = {
      {{"update", "--write", broken, "title=x"}, 1, "cannot write into"},
      {{"update", "--write", track, "playbackCount=3"}, 2, "cannot write 'playbackCount'"},
      {{"update", "--write", track, "title"}, 2, "is not FIELD=VALUE"},
      {{"update", "--write", library + "/" + kSampleText, "title=x"}, 2, "audio files and images only"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[2] + " " + c.arguments[3]);
    ToolRun run = home.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_TRUE(readText(broken) == std::string(4000, 'x')) << "TagLib would tag any bytes";
  EXPECT_TRUE(readText(track) == before);
  // Rewriting the same bytes would pass the comparison above but change this time.
  EXPECT_EQ(fs::last_write_time(track), mtime);
  EXPECT_TRUE(leftovers(library + "/music").empty());
}

}  // namespace
}  // namespace velquin::testing
