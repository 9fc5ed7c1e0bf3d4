// Command 22: which files are stored and unchanged, without importing. Its
// answer must be the import's own: 19 only for a file whose import answers
// 19 and writes nothing, at either contract level; everything else is left
// to the import (0), including a change the level itself sees.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "store/store_fixture.h"

namespace velquin::testing {
namespace {

// The extractors' calls so far; the analysers of the files imported before
// may still be at work meanwhile, and their calls do not count.
std::size_t extractorCalls() {
  std::size_t count = 0;
  for (const fakes::FakeCall &call : fakes::fakeCalls())
    if (call.entry.find("Import") != std::string::npos) ++count;
  return count;
}

constexpr std::time_t kSecond = 1700000000;

// Writes `size` bytes of `fill` with a modification time inside kSecond.
void writeWithin(const std::string &path, std::size_t size, char fill, long nanoseconds) {
  writeText(path, std::string(size, fill));
  timespec times[2] = {{kSecond, nanoseconds}, {kSecond, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class UnchangedCheck : public StoreTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (extended()) {
      ASSERT_EQ(askForExtendedContract(), 0);
    }
  }
  bool extended() const { return GetParam(); }

  // The check's answers for `paths`, on `threads` threads; the command's
  // own answer in `answer`.
  std::vector<ResultCode> check(const std::vector<std::string> &paths, int32_t threads = 4,
                                ResultCode *answer = nullptr) {
    std::vector<const char *> texts;
    texts.reserve(paths.size());
    for (const std::string &path : paths) texts.push_back(path.c_str());
    std::vector<ResultCode> results(paths.size(), -1);
    VelquinUnchangedCheck request{static_cast<int32_t>(paths.size()), texts.data(), results.data(), threads};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), &request};
    ResultCode answered = VelquinAPI(VELQUIN_CMD_CHECK_UNCHANGED, slots);
    if (answer != nullptr) *answer = answered;
    EXPECT_EQ(answered, 0);
    return results;
  }

  // Every file the check answers 19 for answers 19 to its import, with no
  // extractor called; answers the check's results.
  std::vector<ResultCode> checkAgreesWithImport(const std::vector<std::string> &paths) {
    std::vector<ResultCode> results = check(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (results[i] != VELQUIN_UNCHANGED) continue;
      std::size_t calls = extractorCalls();
      EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {paths[i]}), VELQUIN_UNCHANGED) << paths[i];
      EXPECT_EQ(extractorCalls(), calls) << paths[i];
    }
    return results;
  }
};

// A folder of unchanged files with one changed within the same second and
// at the same size, one grown, one new and one vanished; a file in a
// subfolder that sorts between the folder's own files.
TEST_P(UnchangedCheck, FindsTheChangedNewAndVanishedAmongTheUnchanged) {
  std::vector<std::string> paths;
  for (const char *name : {"a/1.mp3", "a/2.mp3", "a/m/sub.mp3", "a/p.jpg", "a/t.txt", "a/x.mp3", "a/z.mp3"}) {
    paths.push_back(library.file(name));
    ::mkdir(library.file("a").c_str(), 0755);
    ::mkdir(library.file("a/m").c_str(), 0755);
    writeWithin(paths.back(), 5000, 'a', 100);
    ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {paths.back()}), 0) << name;
  }
  // The fake image extractor makes no thumbnail: under the extended contract
  // a stored picture without one is imported again, and so the check says.
  const ResultCode picture = extended() ? 0 : VELQUIN_UNCHANGED;
  std::vector<ResultCode> before(paths.size(), VELQUIN_UNCHANGED);
  before[3] = picture;
  EXPECT_EQ(checkAgreesWithImport(paths), before);

  writeWithin(paths[1], 5000, 'b', 900);  // same size, same second
  writeWithin(paths[5], 6000, 'c', 100);  // grown
  std::string fresh = library.file("a/new.mp3");
  writeWithin(fresh, 5000, 'd', 100);
  ASSERT_EQ(::unlink(paths[6].c_str()), 0);
  std::vector<std::string> asked = paths;
  asked.push_back(fresh);
  std::vector<ResultCode> expected(asked.size(), VELQUIN_UNCHANGED);
  expected[1] = extended() ? 0 : VELQUIN_UNCHANGED;  // the original contract does not see it, nor its import
  expected[3] = picture;
  expected[5] = 0;
  expected[6] = 0;
  expected[7] = 0;
  EXPECT_EQ(checkAgreesWithImport(asked), expected);
  if (extended()) {
    EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {paths[1]}), 0);
  }
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {paths[5]}), 0);
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {fresh}), 0);
  EXPECT_EQ(check({paths[1], paths[5], fresh}), std::vector<ResultCode>(3, VELQUIN_UNCHANGED));
}

// The files the check leaves to the import, whatever their state: a video
// (its unchanged import may queue its chapters), an empty file, a path
// stored twice, an entry without a time, a path named twice in one request
// (one of its slots), a null path, a file that is not there.
TEST_P(UnchangedCheck, LeavesToTheImportWhatItCannotAnswerAlone) {
  std::string clip = library.file("clip.mp4");
  writeWithin(clip, 20000, 'v', 0);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {clip}), 0);
  std::string twice = library.file("twice.mp3");
  writeWithin(twice, 5000, 'a', 0);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {twice}), 0);
  storeAudio("other", twice, "2023-11-14 22:13:20");
  std::string undated = library.file("undated.jpg");
  writeWithin(undated, 5000, 'i', 0);
  storeImage("undated", undated, nullptr);
  std::string empty = library.file("empty.mp3");
  writeWithin(empty, 0, 'e', 0);
  storeAudio("empty", empty, "2023-11-14 22:13:20");
  EXPECT_EQ(check({clip, twice, undated, empty, library.file("gone.mp3")}), std::vector<ResultCode>(5, 0));

  std::string song = library.file("song.mp3");
  writeWithin(song, 5000, 's', 0);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {song}), 0);
  std::vector<ResultCode> repeated = check({song, song});
  EXPECT_EQ(repeated[0] + repeated[1], VELQUIN_UNCHANGED);

  std::vector<const char *> texts{nullptr, song.c_str()};
  std::vector<ResultCode> results(2, -1);
  VelquinUnchangedCheck request{2, texts.data(), results.data(), 1};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), &request};
  ASSERT_EQ(VelquinAPI(VELQUIN_CMD_CHECK_UNCHANGED, slots), 0);
  EXPECT_EQ(results, (std::vector<ResultCode>{0, VELQUIN_UNCHANGED}));
}

// Under the original contract a row without a size is compared by its time
// alone, as the freshness check compares it; the host's own row with the
// file's time text is unchanged.
TEST_P(UnchangedCheck, AHostsRowWithoutSizeIsComparedByItsTime) {
  std::string song = library.file("host.mp3");
  writeWithin(song, 5000, 'h', 0);
  storeAudio("host", song, "2023-11-14 22:13:20");  // kSecond in UTC
  // Never noted: under the extended contract the import compares it by
  // its text once and notes it; the check leaves that to the import.
  std::vector<ResultCode> expected{extended() ? 0 : VELQUIN_UNCHANGED};
  EXPECT_EQ(checkAgreesWithImport({song}), expected);
  EXPECT_EQ(import(VELQUIN_CMD_IMPORT, {song}), VELQUIN_UNCHANGED);
  EXPECT_EQ(check({song}), std::vector<ResultCode>{VELQUIN_UNCHANGED});  // noted by that import
  if (extended()) {
    sql("DELETE FROM velquin_state.FileState;");
    EXPECT_EQ(check({song}), std::vector<ResultCode>{0});
  }
}

// Nothing is written, no event is sent: the library's rows and noted facts
// stay as they were, also for changed and never-noted files.
TEST_P(UnchangedCheck, WritesNothingAndSendsNoEvent) {
  std::vector<std::string> paths;
  for (int i = 0; i < 120; ++i) {
    std::string folder = library.file("f" + std::to_string(i % 6));
    ::mkdir(folder.c_str(), 0755);
    paths.push_back(folder + "/" + std::to_string(i) + ".mp3");
    writeWithin(paths.back(), 3000 + static_cast<std::size_t>(i), 'a', i);
    ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {paths.back()}), 0);
  }
  for (int i = 0; i < 120; i += 7) writeWithin(paths[static_cast<std::size_t>(i)], 100, 'z', 0);
  if (extended()) sql("DELETE FROM velquin_state.FileState WHERE filePath LIKE '%/f5/%';");
  int64_t stateRows = extended() ? rows("velquin_state.FileState") : 0;
  EventRecorder::clear();
  std::size_t calls = extractorCalls();
  for (int32_t threads : {1, 8, 0}) {
    std::vector<ResultCode> results = check(paths, threads);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      bool changed = i % 7 == 0;
      bool noted = !extended() || i % 6 != 5;
      EXPECT_EQ(results[i], !changed && noted ? VELQUIN_UNCHANGED : 0) << paths[i] << " threads " << threads;
    }
  }
  EXPECT_EQ(extractorCalls(), calls);
  EXPECT_EQ(EventRecorder::events().size(), 0u);
  EXPECT_EQ(rows("AudioExtraInfo"), 120);
  if (extended()) {
    EXPECT_EQ(rows("velquin_state.FileState"), stateRows);
  }
}

// A request of a few files scattered over a large library (more stored
// rows between them than files asked) gets the same answers as a whole
// folder's request, read folder by folder.
TEST_P(UnchangedCheck, AScatteredRequestGetsTheSameAnswers) {
  std::vector<std::string> paths;
  for (int i = 0; i < 400; ++i) {
    std::string folder = library.file("s" + std::to_string(i / 50));
    ::mkdir(folder.c_str(), 0755);
    paths.push_back(folder + "/" + std::to_string(1000 + i) + ".mp3");
    writeWithin(paths.back(), 3000, 'a', i);
    ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {paths.back()}), 0);
  }
  writeWithin(paths[120], 3001, 'b', 0);
  std::vector<std::string> scattered;
  std::vector<ResultCode> expected;
  for (std::size_t i = 0; i < paths.size(); i += 40) {
    scattered.push_back(paths[i]);
    expected.push_back(i == 120 ? 0 : VELQUIN_UNCHANGED);
  }
  scattered.push_back(library.file("s3/new.mp3"));
  writeWithin(scattered.back(), 3000, 'n', 0);
  expected.push_back(0);
  EXPECT_EQ(checkAgreesWithImport(scattered), expected);
}

// Inside the host's transaction of command 9 the check sees its rows.
TEST_P(UnchangedCheck, SeesTheHostsOpenTransaction) {
  std::string song = library.file("batch.mp3");
  writeWithin(song, 5000, 'b', 0);
  ASSERT_EQ(import(VELQUIN_CMD_IMPORT_IN_TRANSACTION, {song}), 0);
  EXPECT_EQ(check({song}), std::vector<ResultCode>{VELQUIN_UNCHANGED});
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), VELQUIN_NOT_INITIALISED);
}

INSTANTIATE_TEST_SUITE_P(Levels, UnchangedCheck, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &level) {
                           return std::string(level.param ? "Extended" : "Original");
                         });

TEST_F(StoreTest, AMalformedUnchangedCheckAnswers11) {
  ResultCode results[1] = {-1};
  const char *paths[1] = {"/nowhere.mp3"};
  auto ask = [](VelquinUnchangedCheck *request, int32_t count) {
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(count)), request};
    return VelquinAPI(VELQUIN_CMD_CHECK_UNCHANGED, slots);
  };
  VelquinUnchangedCheck negative{-1, paths, results, 0};
  VelquinUnchangedCheck noPaths{1, nullptr, results, 0};
  VelquinUnchangedCheck noResults{1, paths, nullptr, 0};
  VelquinUnchangedCheck negativeThreads{1, paths, results, -2};
  VelquinUnchangedCheck none{0, nullptr, nullptr, 0};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_CHECK_UNCHANGED, nullptr), VELQUIN_MISSING_ARGUMENT);
  EXPECT_EQ(ask(&none, 0), VELQUIN_MISSING_ARGUMENT);
  EXPECT_EQ(ask(nullptr, 1), VELQUIN_MISSING_ARGUMENT);
  for (VelquinUnchangedCheck *request : {&negative, &noPaths, &noResults, &negativeThreads})
    EXPECT_EQ(ask(request, 1), VELQUIN_MISSING_ARGUMENT);
  EXPECT_EQ(ask(&none, 1), 0);
  EXPECT_EQ(results[0], -1);
}

}  // namespace
}  // namespace velquin::testing
#endif
