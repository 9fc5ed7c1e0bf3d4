// The tool driven as a user would: importing the sample library, noticing
// changed and vanished files, and reading the results back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// Runs the import, sweep, show, update, delete and clear commands on a copy of the sample library
// and compares the counts they print with what the test did to the files. Each test starts from a
// fresh home, so nothing stored by one is seen by another. Within a test the steps build on each
// other: a first import fills the library, the files or rows are then changed, and a later command
// has to notice just that change. What was stored is read back through the tool itself, with
// stats, show or sql.
TEST(ToolImport, SecondImportFindsEverythingUnchanged) {
  ToolHome home;
  std::string library = home.copySampleLibrary();

  ToolRun first = home.run({"import", library});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(first.count("files"), kSampleFiles);
  EXPECT_EQ(first.count("imported"), kSampleFiles) << first.out;
  EXPECT_EQ(first.count("failed"), 0);

  // The batch size differs from the first run on purpose: how the work is split must not make a
  // file look changed. Two is less than the number of sample files, so more than one batch is
  // needed.
  ToolRun second = home.run({"import", "--batch-size", "2", library});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.count("unchanged"), kSampleFiles) << second.out;
  EXPECT_EQ(second.count("imported"), 0);

  ToolRun stats = home.run({"stats", "--json"});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  nlohmann::json counts = nlohmann::json::parse(stats.out);
  EXPECT_EQ(counts["audioFiles"], 2);
  // The two tracks belong to the same album, so two audio files give one album.
  EXPECT_EQ(counts["albums"], 1);
  EXPECT_EQ(counts["videos"], 1);
  EXPECT_EQ(counts["images"], 1);
  EXPECT_EQ(counts["textDocuments"], 2);
}

// The batch import on several threads, the serial path and a commit per
// file store the same library.
TEST(ToolImport, EveryWayOfImportingStoresTheSameLibrary) {
  const std::vector<std::vector<std::string>> ways = {
      {"-j", "4"}, {"-j", "1"}, {"--per-file"}, {"-j", "2", "--batch-size", "2"}};
  nlohmann::json firstStats;
  for (const auto &way : ways) {
    SCOPED_TRACE(way.front());
    // A new home for each way keeps the library empty at the start; with a shared one the later
    // ways would find the files unchanged and import nothing.
    ToolHome home;
    std::string library = home.copySampleLibrary();
    std::vector<std::string> arguments = {"import"};
    arguments.insert(arguments.end(), way.begin(), way.end());
    arguments.push_back(library);
    ToolRun run = home.run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.count("imported"), kSampleFiles) << run.out;
    ToolRun stats = home.run({"stats", "--json"});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    nlohmann::json counts = nlohmann::json::parse(stats.out);
    counts.erase("config");  // each home has its own
    // The first way sets the reference and is compared with itself; the other three are compared
    // with it.
    if (firstStats.is_null()) firstStats = counts;
    EXPECT_EQ(counts, firstStats);
  }
}

TEST(ToolImport, TouchedFileIsImportedAgainAndOnlyIt) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  // Waiting lets the video's analysis finish, so that only the touch counts.
  ASSERT_EQ(home.run({"import", "--per-file", "--wait", "--wait-timeout", "60", library}).exitCode, 0);

  std::string photo = library + "/" + kSamplePhoto;
  // Only the modification time moves, by 90 seconds. Size and content stay the same, so the time
  // alone has to trigger the new import.
  fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(90));
  ToolRun again = home.run({"import", library});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.count("imported"), 1) << again.out;
  EXPECT_EQ(again.count("unchanged"), kSampleFiles - 1);
  // The newline after the path makes the match end with the line, so a longer path that starts the
  // same way does not count.
  EXPECT_NE(again.out.find("imported    " + photo + "\n"), std::string::npos) << again.out;
}

// The rescan tells the unchanged files by their status alone: a track
// rewritten with its own bytes and its time put back (the same size, the
// same modification time to the nanosecond, only the change time moved) is
// found all the same, a new file beside the unchanged ones is imported, and
// the report keeps the walk's order whichever way the files were told.
TEST(ToolImport, ARescanFindsARewriteThatKeptSizeAndTimeAndANewFileAmongTheUnchanged) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);

  std::string track = library + "/" + kSampleTrack1;
  // Taken before the rewrite, since writing the file moves this time.
  auto written = fs::last_write_time(track);
  std::string bytes;
  {
    std::ifstream in(track, std::ios::binary);
    // The whole content has to be in memory before the file is truncated below; the block closes
    // the reader first.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The unnamed stream is closed at the end of this statement, which flushes it. Were it still
  // open when the time is put back, a late write would move the time again.
  std::ofstream(track, std::ios::binary | std::ios::trunc) << bytes;
  fs::last_write_time(track, written);
  std::string copy = library + "/music/Velvet Tide - Harbour Lights/03 Copy.mp3";
  fs::copy_file(library + "/" + kSampleTrack2, copy);

  // The two rounds share one library, so their order counts. The round with four threads finds the
  // rewritten track and the copy: 2 imported, kSampleFiles - 1 unchanged. The round with one
  // thread then finds nothing new: 0 imported, kSampleFiles + 1 unchanged.
  for (const char *threads : {"4", "1"}) {
    SCOPED_TRACE(threads);
    ToolRun again = home.run({"import", "--no-wait", "-j", threads, library});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Comparing with a std::string compares the characters; two const char pointers would compare
    // addresses.
    bool first = threads == std::string("4");
    EXPECT_EQ(again.count("imported"), first ? 2 : 0) << again.out;
    EXPECT_EQ(again.count("unchanged"), first ? kSampleFiles - 1 : kSampleFiles + 1) << again.out;
    if (first) {
      EXPECT_NE(again.out.find("imported    " + track + "\n"), std::string::npos) << again.out;
      EXPECT_NE(again.out.find("imported    " + copy + "\n"), std::string::npos) << again.out;
    }
    std::vector<std::string> reported;
    std::istringstream lines(again.out);
    for (std::string line; std::getline(lines, line);) {
      // The space after the word picks the lines for single files and passes over summary lines
      // such as "imported: 2", where a colon follows.
      if (line.rfind("imported ", 0) == 0 || line.rfind("unchanged ", 0) == 0)
        reported.push_back(line.substr(line.find('/')));
    }
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(kSampleFiles + 1)) << again.out;
    // Sorted paths show that imported and unchanged files are mixed in walk order, not listed as
    // two groups.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << again.out;
  }
}

// Removes the two tracks of one album one after the other, with a sweep after each. The album has
// to outlive the first sweep and go with the second, when its last track is gone.
TEST(ToolImport, SweepDropsVanishedFilesAndTheirEmptyAlbum) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", library}).exitCode, 0);

  std::string track1 = library + "/" + kSampleTrack1, track2 = library + "/" + kSampleTrack2;
  fs::remove(track1);
  ToolRun sweep = home.run({"sweep"});
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  EXPECT_EQ(sweep.count("removed audio files"), 1) << sweep.out;
  EXPECT_EQ(sweep.count("removed albums"), 0) << "the album still has a track";
  ToolRun gone = home.run({"show", track1});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.err.find("not in the library"), std::string::npos) << gone.err;
  EXPECT_EQ(home.run({"show", track2}).exitCode, 0);

  // A folder left empty looks like an unmounted drive, whose entries the
  // sweep keeps: the folder holds another file here.
  std::ofstream(fs::path(track2).parent_path() / "notes.txt") << "kept\n";
  // The album's last track; with the note beside it the folder is not empty, so this sweep may
  // drop the entry.
  fs::remove(track2);
  sweep = home.run({"sweep"});
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  EXPECT_EQ(sweep.count("removed audio files"), 1) << sweep.out;
  EXPECT_EQ(sweep.count("removed albums"), 1) << sweep.out;
  EXPECT_EQ(home.run({"albums"}).out, "no albums\n");
}

TEST(ToolImport, ShowJsonGivesEveryTableOfTheKind) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", library}).exitCode, 0);

  struct Case {
    const char *file;
    const char *kind;
    std::vector<const char *> tables;  // main table first
    const char *pathTable;             // the table whose filePath is the file
  };
  const Case cases[] = {
      {kSampleTrack1, "audio",
       {"Audios", "AudioExtraInfo", "Audio_Genres", "Audio_Ratings", "Audio_Album", "Albums", "AlbumExtraInfo"},
       "AudioExtraInfo"},
      {kSampleVideo, "video", {"Videos", "VideoExtraInfo", "Chapters", "Summaries", "Thumbnails"}, "VideoExtraInfo"},
      {kSamplePhoto, "image", {"Images", "ImageExtraInfo", "Faces", "Thumbnails"}, "ImageExtraInfo"},
      {kSamplePdf, "text", {"Texts"}, "Texts"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = library + "/" + c.file;
    // The ordered JSON type keeps the tables as the tool printed them; the plain type would sort
    // them by name and the comparison of the order would mean nothing.
    nlohmann::ordered_json shown = home.showJson(path);
    EXPECT_EQ(shown["path"], path);
    EXPECT_EQ(shown["kind"], c.kind);
    std::vector<std::string> names;
    for (const auto &[name, rows] : shown["tables"].items()) names.push_back(name);
    // Compares the complete list, so a missing, an additional or a misplaced table fails. Row
    // counts are checked separately, for the main table and the one with the path.
    EXPECT_EQ(names, std::vector<std::string>(c.tables.begin(), c.tables.end()));
    ASSERT_EQ(shown["tables"][c.tables[0]].size(), 1u);
    ASSERT_EQ(shown["tables"][c.pathTable].size(), 1u);
    EXPECT_EQ(shown["tables"][c.pathTable][0]["filePath"], path);
  }
  // The album of a track comes with it, as its own rows.
  nlohmann::ordered_json track = home.showJson(library + "/" + kSampleTrack2);
  ASSERT_EQ(track["tables"]["Albums"].size(), 1u);
  EXPECT_EQ(track["tables"]["Albums"][0]["title"], "Harbour Lights");
  // The link row and the album row must carry the same id, which shows that the album belongs to
  // this track.
  EXPECT_EQ(track["tables"]["Albums"][0]["id"], track["tables"]["Audio_Album"][0]["album_id"]);
}

// Follows one library through an edit, the deletion of an album and a full clear. The album's id
// comes from the JSON shown after the edit, so the steps cannot be reordered freely.
TEST(ToolImport, EditsAndDeletionsReachTheDatabase) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", library}).exitCode, 0);
  std::string track = library + "/" + kSampleTrack1;

  // The two fields are stored in different tables, Audios and AudioExtraInfo, so one command has
  // to reach both. The quotes in the title would break an SQL statement built by plain joining.
  ToolRun update = home.run({"update", track, "title=Renamed 'quoted' track", "playbackCount=7"});
  ASSERT_EQ(update.exitCode, 0) << update.err;
  nlohmann::ordered_json shown = home.showJson(track);
  EXPECT_EQ(shown["tables"]["Audios"][0]["title"], "Renamed 'quoted' track");
  EXPECT_EQ(shown["tables"]["AudioExtraInfo"][0]["playbackCount"], 7);

  ToolRun rows = home.run({"sql", "--json", "SELECT title FROM Audios ORDER BY title"});
  ASSERT_EQ(rows.exitCode, 0) << rows.err;
  // Index 1 is the second title in sorted order, where the renamed track is expected.
  EXPECT_EQ(nlohmann::json::parse(rows.out)[1]["title"], "Renamed 'quoted' track") << rows.out;

  std::string albumId = shown["tables"]["Albums"][0]["id"];
  ToolRun removed = home.run({"delete", albumId});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(home.run({"albums"}).out, "no albums\n");
  ToolRun again = home.run({"delete", albumId});
  EXPECT_EQ(again.exitCode, 1) << "a second delete finds nothing";

  ToolRun cleared = home.run({"clear", "--yes"});
  ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
  EXPECT_EQ(nlohmann::json::parse(home.run({"stats", "--json"}).out)["audioFiles"], 0);
}

TEST(ToolImport, WaitStoresAnalysisAndChaptersOfVideos) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ToolRun run = home.run({"import", "--wait", "--wait-timeout", "60", library});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The counts follow the sample: two tracks give two moods, and there is one image and one video.
  EXPECT_EQ(run.count("moods stored"), 2) << run.out;
  EXPECT_EQ(run.count("images analysed"), 1) << run.out;
  EXPECT_EQ(run.count("videos with chapters"), 1) << run.out;
  EXPECT_EQ(run.count("without analysis result"), 0) << run.out;

  std::string video = library + "/" + kSampleVideo;
  nlohmann::ordered_json shown = home.showJson(video);
  EXPECT_FALSE(shown["tables"]["Chapters"].empty()) << "the re-import with the sidecar stores the chapters";
  EXPECT_EQ(nlohmann::json::parse(home.run({"stats", "--json"}).out)["tracksWithMood"], 2);

  // The sidecar now travels with the video: nothing is queued again.
  ToolRun second = home.run({"import", "--wait", "--wait-timeout", "60", library});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.count("unchanged"), kSampleFiles);
  EXPECT_EQ(second.count("videos with chapters"), 0);
}

}  // namespace
}  // namespace velquin::testing

namespace velquin::testing {
namespace {

// Removes stored summaries behind the tool's back and expects a plain import to restore them from
// the sidecar beside the video, although the video itself has not changed.
TEST(ToolImport, UnchangedVideoGetsTheAnalysisThatOnlyItsSidecarHolds) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--wait", "--wait-timeout", "60", library}).exitCode, 0);
  std::string video = library + "/" + kSampleVideo;
  // The sidecar has to exist before the rows are deleted, as it is then the only source they can
  // come back from.
  ASSERT_TRUE(pathExists(video + ".mta"));
  // As after a run that ended before the chapter analysis reported.
  ASSERT_EQ(home.run({"sql", "DELETE FROM Summaries;"}).exitCode, 0);

  // Run without --wait: the result is expected from the sidecar during the import, not from a new
  // analysis.
  ToolRun again = home.run({"import", library});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.count("unchanged"), kSampleFiles) << again.out;
  // The video is counted as unchanged and still gets a "chapters" line of its own, so both checks
  // hold for the same file.
  EXPECT_NE(again.out.find("chapters    " + video + "\n"), std::string::npos) << again.out;
  EXPECT_FALSE(home.showJson(video)["tables"]["Summaries"].empty());
}

}  // namespace
}  // namespace velquin::testing
