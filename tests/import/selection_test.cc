// Which path of a request is imported, and what is queued for analysis.
#include <gtest/gtest.h>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

class Import : public FrameworkTest {
 protected:
  // Sends command 6, then gives the entry up to 300 ms to be called at least once. Where a test
  // expects 0, the wait has nothing to see and runs to its limit, so each such check costs that
  // time.
  std::size_t analysed(const char *entry) {
    VelquinAPI(6, nullptr);
    // The analysers run on their own threads; a bounded wait settles them.
    waitUntil([&] { return fakes::fakeCallCount(entry) > 0; }, std::chrono::milliseconds(300));
    return fakes::fakeCallCount(entry);
  }
};

// A null extractor means that no import call may happen for the file; otherwise it names the one
// extractor that must be called.
struct ThresholdCase {
  const char *name;
  std::size_t size;
  ResultCode expected;
  const char *extractor;
};

TEST_F(Import, SizeThresholdsAreStrict) {
  // Each kind is tried at its limit and one byte above: an .mp3 of 1000 bytes answers 12, one of
  // 1001 is imported. For text the limit is 0, so a single byte is enough.
  const ThresholdCase cases[] = {
      {"a1000.mp3", 1000, 12, nullptr},  {"a1001.mp3", 1001, 0, "AudioImport"},
      {"i1000.jpg", 1000, 12, nullptr},  {"i1001.jpg", 1001, 0, "ImageImport"},
      {"v10000.mp4", 10000, 12, nullptr}, {"v10001.mp4", 10001, 0, "VideoImport"},
      {"t0.txt", 0, 12, nullptr},         {"t1.txt", 1, 0, "TextImport"},
  };
  for (const ThresholdCase &c : cases) {
    // Without the reset the calls of earlier rows would be counted for this one.
    fakes::resetFakes();
    EXPECT_EQ(import(0, {library.media(c.name, c.size)}), c.expected) << c.name;
    auto calls = fakes::fakeCalls();
    std::size_t imports = 0;
    // Adds 1 for each entry whose name ends in "Import", whatever its kind. Analysers such as
    // QelMoodExtractor end otherwise and do not disturb the sum.
    for (const auto &call : calls) imports += call.entry.ends_with("Import");
    EXPECT_EQ(imports, c.extractor ? 1u : 0u) << c.name;
    // Together with the total of 1 above, this shows that the right extractor ran and no other
    // did.
    if (c.extractor) {
      EXPECT_EQ(fakes::fakeCallCount(c.extractor), 1u) << c.name;
    }
  }
}

TEST_F(Import, TheExtractorGetsTheWholeVectorTheMainConnectionAndTheThumbnailDirectory) {
  std::string song = library.media("song.mp3", 2000);
  std::string xml = library.media("song.xml", 300);
  // The .xml comes first, yet the song behind it is what gets imported.
  ASSERT_EQ(import(0, {xml, song}), 0);
  auto calls = fakes::fakeCalls();
  const fakes::FakeCall *audio = nullptr;
  for (const auto &call : calls) {
    // The pointer refers into the local list, which must stay alive and unmodified until the
    // checks below are done.
    if (call.entry == "AudioImport") audio = &call;
  }
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->pathCount, 2);
  EXPECT_EQ(audio->paths, (std::vector<std::string>{xml, song}));
  EXPECT_EQ(audio->thumbnailDir, library.thumbnailDir());
  EXPECT_NE(audio->db, VelquinGetDBInst());  // the main connection, not the host's
  EXPECT_EQ(analysed("QelMoodExtractor"), 0u);  // the .xml carries the host's metadata
}

TEST_F(Import, ASmallFirstCandidateEndsTheSelection) {
  std::string small = library.media("small.mp3", 500);
  std::string large = library.media("large.mp3", 5000);
  // 500 bytes is under the audio limit. The second file would pass with its 5000, but the answer
  // is 12 and it is not tried.
  EXPECT_EQ(import(0, {small, large}), 12);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 0u);
}

TEST_F(Import, CompanionFilesStopTheirAnalysis) {
  struct Case {
    std::vector<std::string> paths;
    const char *analyser;
    std::size_t expected;
  };
  // The media files are all above their kind's size limit, so a missing analysis cannot come from
  // a refused import.
  std::string song = library.media("m/song.mp3", 2000);
  std::string xml = library.media("m/song.xml", 100);
  std::string clip = library.media("v/clip.mp4", 20000);
  std::string mta = library.media("v/clip.mp4.mta", 100);
  std::string wmv = library.media("v/clip.wmv", 20000);
  std::string WMV = library.media("v/CLIP.WMV", 20000);
  // Only the folder's name holds ".wmv" here; the file itself is an .mp4, and its analysis is
  // still left out.
  std::string inWmvDir = library.media("v/old.wmv/clip.mp4", 20000);
  std::string second = library.media("m/second.mp3", 2000);
  // The row for the second song is the control: it has no companion and is analysed once, so the
  // zero for the first song is not just an idle analyser.
  const Case cases[] = {
      {{song, xml}, "QelMoodExtractor", 0},
      {{second}, "QelMoodExtractor", 1},
      {{clip, mta}, "QelAutoChapterExtractor", 0},
      {{wmv}, "QelAutoChapterExtractor", 0},
      {{WMV}, "QelAutoChapterExtractor", 0},
      {{inWmvDir}, "QelAutoChapterExtractor", 0},
  };
  for (const Case &c : cases) {
    fakes::resetFakes();
    ArgVector args(c.paths);
    ASSERT_EQ(VelquinAPI(0, args.get()), 0) << c.paths[0];
    EXPECT_EQ(analysed(c.analyser), c.expected) << c.paths[0];
  }
}

TEST_F(Import, ExtractorResultsAreHandedOnAndOnlySuccessIsQueued) {
  struct Case {
    ResultCode extractorResult;
    std::size_t analysed;
  };
  int index = 0;
  // Of the three results only 20 leads to an analysis. The rows are written in every round, so the
  // difference comes from the result code alone.
  for (const Case c : {Case{7, 0}, Case{20, 1}, Case{31, 0}}) {
    fakes::resetFakes();
    fakes::scriptImport([c](MediaKind kind, CommandArguments *args, sqlite3 *db, const char *) {
      fakes::writeDefaultRows(kind, args, db);
      return c.extractorResult;
    });
    // A new name each round (p0.jpg, p1.jpg, p2.jpg) keeps the rows stored by an earlier round
    // from turning the import into a 19.
    std::string photo = library.media("p" + std::to_string(index++) + ".jpg", 2000);
    EXPECT_EQ(import(0, {photo}), c.extractorResult);
    EXPECT_EQ(analysed("QelImageExtractor"), c.analysed) << c.extractorResult;
  }
}

TEST_F(Import, AnUnchangedFileAnswers19WithoutCallingAnExtractor) {
  std::string song = library.media("song.mp3", 2000);
  std::string clip = library.media("clip.mp4", 20000);
  ASSERT_EQ(import(0, {song}), 0);
  ASSERT_EQ(import(0, {clip}), 0);
  // The first chapter analysis must be over before the reset, or its late call would be counted as
  // the one expected further down.
  ASSERT_TRUE(waitUntil([] { return fakes::fakeCallCount("QelAutoChapterExtractor") == 1; }));
  fakes::resetFakes();
  EXPECT_EQ(import(0, {song}), 19);
  EXPECT_EQ(import(0, {clip}), 19);  // no sidecar yet: the video goes to chapter analysis again
  EXPECT_EQ(fakes::fakeCallCount("AudioImport") + fakes::fakeCallCount("VideoImport"), 0u);
  EXPECT_EQ(analysed("QelAutoChapterExtractor"), 1u);
  EXPECT_EQ(fakes::fakeCallCount("QelMoodExtractor"), 0u);  // an unchanged song is not queued again

  fakes::resetFakes();
  // The sidecar's name is the whole file name plus .mta, here clip.mp4.mta. The answer stays 19;
  // only the chapter analysis falls away.
  writeText(clip + ".mta", "VELQUIN-MTA 1\n");
  EXPECT_EQ(import(0, {clip}), 19);
  EXPECT_EQ(analysed("QelAutoChapterExtractor"), 0u);
}

TEST_F(Import, AChangedFileIsImportedAnewInPlaceOfItsOldRows) {
  std::string song = library.media("song.mp3", 2000);
  // The song is written once, so between the two imports only its modification time differs.
  setModificationTime(song, 1600000000);
  ASSERT_EQ(import(0, {song}), 0);
  std::string oldId = library.queryValue("SELECT audio_id FROM AudioExtraInfo");
  setModificationTime(song, 1700000000);
  ASSERT_EQ(import(0, {song}), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios"), 1);
  // A different id shows that the old row was replaced, not updated in place.
  EXPECT_NE(library.queryValue("SELECT audio_id FROM AudioExtraInfo"), oldId);
  // 1700000000 seconds after the epoch, written as UTC text.
  EXPECT_EQ(library.queryValue("SELECT modificationDate FROM AudioExtraInfo"), "2023-11-14 22:13:20");
}

// A chapter sidecar beside an unchanged file of any kind lets the
// selection go on to the vector's next path; without one the unchanged
// file is the choice and nothing after it is imported. Alone in its vector
// the file answers 19 either way, and command 20's event names it.
TEST_F(Import, AnUnchangedFilesSidecarLetsTheSelectionGoOn) {
  std::string song = library.media("song.mp3", 2000);
  std::string next = library.media("next.mp3", 2000);
  ASSERT_EQ(import(0, {song}), 0);
  // The unchanged song is the choice, so next.mp3 is not stored and the count stays 1.
  EXPECT_EQ(import(0, {song, next}), 19);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo;"), 1);
  writeText(song + ".mta", "VELQUIN-MTA 1\n");
  fakes::resetFakes();
  EXPECT_EQ(import(0, {song, next}), 0);
  ASSERT_EQ(fakes::fakeCallCount("AudioImport"), 1u);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo;"), 2);

  fakes::resetFakes();
  EventRecorder::clear();
  EXPECT_EQ(import(0, {song}), 19);
  ArgVector alone{song};
  CommandArguments *files[1] = {alone.get()};
  // Starts at -1 so that a slot the batch never filled cannot pass for an answer.
  ResultCode results[1] = {-1};
  VelquinImportBatch request{1, files, results, 1};
  // The first slot carries the number 1 itself, cast to a pointer type; the second points to the
  // request.
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
  EXPECT_EQ(results[0], 19);
  std::vector<std::string> told;
  for (const auto &event : EventRecorder::events())
    if (event.code == VELQUIN_EVENT_BATCH_FILE_DONE) told.push_back(event.path);
  EXPECT_EQ(told, std::vector<std::string>{song});
  // The read half of the split import is counted as well, so neither way of reading the file goes
  // unnoticed.
  EXPECT_EQ(fakes::fakeCallCount("AudioImport") + fakes::fakeCallCount("AudioImportRead"), 0u);
}

TEST_F(Import, NothingImportableAnswers12) {
  std::string xml = library.media("notes.xml", 500);
  std::string missing = library.file("missing.mp3");
  EXPECT_EQ(import(0, {xml}), 12);
  EXPECT_EQ(import(0, {missing}), 12);
  // 5000 bytes is above the audio and image limits; the name has no extension to tell a kind by.
  EXPECT_EQ(import(0, {library.media("bare", 5000)}), 12);
  std::size_t imports = 0;
  // There is no reset in between, so this covers all three requests at once.
  for (const auto &call : fakes::fakeCalls()) imports += call.entry.ends_with("Import");
  EXPECT_EQ(imports, 0u);
}

}  // namespace
}  // namespace velquin::testing
