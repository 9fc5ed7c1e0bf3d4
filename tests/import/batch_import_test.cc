// Command 20 with the fake siblings: the audio and image fakes have the split
// pair (read on the extraction threads, written on the calling thread), the
// video and text fakes stand for builds without it. Per-file answers, the
// order of the writes, the transaction it joins or makes, and command 21.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <thread>

#include "framework_fixture.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velquin::testing {
namespace {

// The files of one command 20 and the vector that hands them over.
class Batch {
 public:
  void add(std::vector<std::string> paths) { vectors_.emplace_back(std::move(paths)); }
  void addNull() { vectors_.emplace_back(std::vector<std::string>{}), nulls_.insert(vectors_.size() - 1); }

  ResultCode run(int32_t threads) {
    files_.clear();
    for (std::size_t i = 0; i < vectors_.size(); ++i) files_.push_back(nulls_.count(i) ? nullptr : vectors_[i].get());
    results_.assign(vectors_.size(), -1);
    request_ = {static_cast<int32_t>(files_.size()), files_.data(), results_.data(), threads};
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request_};
    return VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots);
  }
  const std::vector<ResultCode> &results() const { return results_; }

 private:
  std::deque<ArgVector> vectors_;  // a deque: each vector's slots point into its own strings
  std::set<std::size_t> nulls_;
  std::vector<CommandArguments *> files_;
  std::vector<ResultCode> results_;
  VelquinImportBatch request_{};
};

std::size_t callsOn(const std::string &entry, std::thread::id thread, bool onThread) {
  std::size_t count = 0;
  for (const auto &call : fakes::fakeCalls()) count += call.entry == entry && (call.thread == thread) == onThread;
  return count;
}

class BatchImport : public FrameworkTest {
 protected:
  int64_t storedFiles() const {
    return library.queryCount(
        "SELECT (SELECT count(*) FROM AudioExtraInfo) + (SELECT count(*) FROM VideoExtraInfo) + "
        "(SELECT count(*) FROM ImageExtraInfo) + (SELECT count(*) FROM Texts);");
  }
};

// Every kind of answer a file can get, for the serial path and for one and
// several extraction threads: the answers are the same, the reads of the
// split siblings happen off the calling thread, every write and every call
// of a sibling without the pair on it.
TEST_F(BatchImport, EachFileAnswersWhatCommandZeroWouldWhateverTheThreads) {
  for (int32_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    VelquinTerminate();
    TestLibrary fresh;
    ASSERT_EQ(fresh.init(), 0);
    fakes::resetFakes();
    std::string unchanged = fresh.media("old.mp3", 2000);
    {
      ArgVector first{unchanged};
      ASSERT_EQ(VelquinAPI(0, first.get()), 0);
    }
    fakes::resetFakes();
    fakes::scriptRead([](MediaKind, const std::string &path) { return path.ends_with("broken.jpg") ? 7 : 0; });
    fakes::scriptImport([](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
      std::string path = static_cast<const char *>(arguments[1]);
      if (path.ends_with("broken.jpg")) return 7;  // the serial path reads and fails as the split read does
      if (path.ends_with("broken.mp4")) return 9;
      return fakes::writeDefaultRows(kind, arguments, db);
    });
    Batch batch;
    batch.add({fresh.media("song.mp3", 2000)});
    batch.add({unchanged});
    batch.add({fresh.media("notes.xyz", 2000)});
    batch.add({fresh.media("tiny.mp3", 500)});
    batch.add({fresh.media("broken.jpg", 2000)});
    batch.add({fresh.media("clip.mp4", 20000)});
    batch.add({fresh.media("broken.mp4", 20000)});
    batch.add({fresh.media("photo.jpg", 2000)});
    batch.addNull();
    batch.add({fresh.media("letter.txt", 10)});
    batch.add({fresh.file("missing.mp3")});
    ASSERT_EQ(batch.run(threads), 0);
    EXPECT_EQ(batch.results(), (std::vector<ResultCode>{0, 19, 12, 12, 7, 0, 9, 0, 11, 0, 12}));
    EXPECT_EQ(fresh.queryCount("SELECT count(*) FROM AudioExtraInfo;"), 2);
    EXPECT_EQ(fresh.queryCount("SELECT count(*) FROM ImageExtraInfo;"), 1);
    EXPECT_EQ(fresh.queryCount("SELECT count(*) FROM VideoExtraInfo;"), 1);
    EXPECT_EQ(fresh.queryCount("SELECT count(*) FROM Texts;"), 1);

    const std::thread::id host = std::this_thread::get_id();
    if (threads == 1) {
      EXPECT_EQ(fakes::fakeCallCount("AudioImportRead") + fakes::fakeCallCount("ImageImportRead"), 0u);
      EXPECT_EQ(callsOn("AudioImport", host, true), 1u);
      EXPECT_EQ(callsOn("ImageImport", host, true), 2u);
    } else {
      EXPECT_EQ(fakes::fakeCallCount("AudioImport") + fakes::fakeCallCount("ImageImport"), 0u);
      EXPECT_EQ(callsOn("AudioImportRead", host, false), 1u);
      EXPECT_EQ(callsOn("ImageImportRead", host, false), 2u);
      EXPECT_EQ(callsOn("AudioImportWrite", host, true), 1u);
      EXPECT_EQ(callsOn("ImageImportWrite", host, true), 1u);  // the broken image made no record
    }
    EXPECT_EQ(callsOn("VideoImport", host, true), 2u);
    EXPECT_EQ(callsOn("TextImport", host, true), 1u);
    EXPECT_EQ(fakes::liveFakeRecords(), 0);
    VelquinTerminate();
  }
}

// A first file whose read is the slowest is still written first: the rows
// follow the batch's order, not the order in which the reads end.
TEST_F(BatchImport, RowsAreWrittenInTheOrderOfTheBatch) {
  Gate lastReadArrived;
  std::vector<std::string> paths(12);
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = library.media("t" + std::to_string(i) + ".mp3", 2000);
  const std::string slowest = paths[0];
  const std::string releaser = paths[5];  // reachable by the read-ahead of 8 threads plus two
  fakes::scriptRead([&](MediaKind, const std::string &path) {
    if (path == slowest) lastReadArrived.waitForArrivals(1);
    if (path == releaser) lastReadArrived.open(), lastReadArrived.pass();
    return 0;
  });
  Batch batch;
  for (const std::string &path : paths) batch.add({path});
  ASSERT_EQ(batch.run(8), 0);
  std::string order;
  for (const std::string &path : paths) order += path + "|";
  EXPECT_EQ(library.queryValue("SELECT group_concat(filePath, '|') || '|' FROM "
                               "(SELECT filePath FROM AudioExtraInfo ORDER BY rowid);"),
            order);
}

// The same path twice: the second is selected again once the first is
// written, finds it unchanged, and its record is released unwritten.
TEST_F(BatchImport, APathRepeatedInTheBatchIsUnchangedTheSecondTime) {
  std::string song = library.media("song.mp3", 2000);
  Batch batch;
  batch.add({song});
  batch.add({song});
  ASSERT_EQ(batch.run(4), 0);
  EXPECT_EQ(batch.results(), (std::vector<ResultCode>{0, 19}));
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo;"), 1);
  EXPECT_EQ(fakes::liveFakeRecords(), 0);
  std::size_t released = 0;
  for (const auto &call : fakes::fakeCalls()) released += call.entry == "AudioImportWrite" && call.db == nullptr;
  EXPECT_LE(released, 1u);  // the second read may have been made before the first write, or not at all
}

// A file changed since its import has a stored entry: its write follows a
// selection that removes the stale one, on every path, so the library ends
// with the new entry alone.
TEST_F(BatchImport, AChangedFileReplacesItsStoredEntry) {
  for (int32_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    std::string changed = library.media("changed" + std::to_string(threads) + ".mp3", 2000);
    {
      ArgVector first{changed};
      ASSERT_EQ(VelquinAPI(0, first.get()), 0);
    }
    library.media("changed" + std::to_string(threads) + ".mp3", 3000);  // another size: stale
    Batch batch;
    batch.add({library.media("new" + std::to_string(threads) + ".mp3", 2000)});
    batch.add({changed});
    ASSERT_EQ(batch.run(threads), 0);
    EXPECT_EQ(batch.results(), (std::vector<ResultCode>{0, 0}));
    EXPECT_EQ(
        library.queryValue("SELECT group_concat(fileSize) FROM AudioExtraInfo WHERE filePath = '" + changed + "';"),
        "3000");
    EXPECT_EQ(fakes::liveFakeRecords(), 0);
  }
}

TEST_F(BatchImport, MalformedRequestsAnswerElevenAndImportNothing) {
  std::string song = library.media("song.mp3", 2000);
  ArgVector file{song};
  CommandArguments *files[] = {file.get()};
  ResultCode results[1] = {-1};
  struct Case {
    const char *name;
    int32_t slotCount;
    bool request;
    VelquinImportBatch batch;
  };
  // One case a line, its columns aligned.
  // clang-format off
  const Case cases[] = {
      {"no request", 1, false, {1, files, results, 0}},
      {"count 0", 0, true, {1, files, results, 0}},
      {"negative files", 1, true, {-1, files, results, 0}},
      {"null files", 1, true, {1, nullptr, results, 0}},
      {"null results", 1, true, {1, files, nullptr, 0}},
      {"negative threads", 1, true, {1, files, results, -2}},
  };
  // clang-format on
  for (const Case &c : cases) {
    VelquinImportBatch request = c.batch;
    CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(c.slotCount)),
                                 c.request ? &request : nullptr};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 11) << c.name;
  }
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, nullptr), 11);
  EXPECT_EQ(results[0], -1);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo;"), 0);
  // An empty batch runs.
  VelquinImportBatch empty{0, nullptr, nullptr, 0};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &empty};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_CANCEL_BATCH, nullptr), 10);  // nothing running
}

// Own transaction: committed when command 20 returns. Inside the host's
// transaction: nothing is committed until command 10.
TEST_F(BatchImport, TheBatchCommitsItselfOrJoinsTheHostsTransaction) {
  Batch own;
  own.add({library.media("a.mp3", 2000)});
  own.add({library.media("b.jpg", 2000)});
  ASSERT_EQ(own.run(4), 0);
  EXPECT_EQ(storedFiles(), 2);

  ASSERT_EQ(import(9, {library.media("c.mp4", 20000)}), 0);
  Batch joined;
  joined.add({library.media("d.mp3", 2000)});
  joined.add({library.media("e.txt", 10)});
  ASSERT_EQ(joined.run(4), 0);
  EXPECT_EQ(joined.results(), (std::vector<ResultCode>{0, 0}));
  EXPECT_EQ(storedFiles(), 2);  // the host's batch is still open
  EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  EXPECT_EQ(storedFiles(), 5);
}

// A lost transaction takes every file it held: the batch's own transaction
// rolled back under a file answers 15 for all of them, and nothing stays.
TEST_F(BatchImport, ATransactionLostInTheMiddleAnswersFifteenForEveryFileItHeld) {
  std::vector<std::string> paths(6);
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = library.media("s" + std::to_string(i) + ".mp3", 2000);
  const std::string victim = paths[3];
  fakes::scriptImport([victim](MediaKind kind, CommandArguments *arguments, sqlite3 *db, const char *) {
    if (victim == static_cast<const char *>(arguments[1])) {
      // What SQLite does under a statement that meets a full disk.
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      return 7;
    }
    return fakes::writeDefaultRows(kind, arguments, db);
  });
  Batch batch;
  for (const std::string &path : paths) batch.add({path});
  ASSERT_EQ(batch.run(3), 0);
  EXPECT_EQ(batch.results(), std::vector<ResultCode>(6, 15));
  EXPECT_EQ(storedFiles(), 0);
  EXPECT_EQ(fakes::liveFakeRecords(), 0);
  // The writer is let in again and the next import works.
  EXPECT_EQ(import(0, {library.media("after.mp3", 2000)}), 0);
}

std::atomic<int> filesDone{0};
std::atomic<int> cancelAfter{0};
std::atomic<ResultCode> cancelAnswer{-1};

void cancellingCallback(int32_t event, const char *path) {
  EventRecorder::callback(event, path);
  if (event == VELQUIN_EVENT_BATCH_FILE_DONE && ++filesDone == cancelAfter)
    cancelAnswer = VelquinAPI(VELQUIN_CMD_CANCEL_BATCH, nullptr);
}

// Cancelled from the callback after the third file: those three are
// committed whole, the others answer 25 and are absent, and every record
// read ahead is released.
TEST_F(BatchImport, CancelledFromTheCallbackTheWrittenFilesStayAndTheRestAnswer25) {
  VelquinTerminate();
  EventRecorder::clear();
  ASSERT_EQ(library.init(&cancellingCallback), 0);
  filesDone = 0;
  cancelAfter = 3;
  cancelAnswer = -1;
  std::vector<std::string> paths;
  Batch batch;
  for (int i = 0; i < 10; ++i) {
    paths.push_back(library.media("c" + std::to_string(i) + (i % 2 ? ".mp3" : ".mp4"), 20000));
    batch.add({paths.back()});
  }
  EXPECT_EQ(batch.run(4), VELQUIN_CANCELLED);
  EXPECT_EQ(cancelAnswer.load(), 0);
  std::vector<ResultCode> expected(10, VELQUIN_CANCELLED);
  expected[0] = expected[1] = expected[2] = 0;
  EXPECT_EQ(batch.results(), expected);
  for (int i = 0; i < 10; ++i) {
    const char *table = i % 2 ? "AudioExtraInfo" : "VideoExtraInfo";
    EXPECT_EQ(library.queryCount(std::string("SELECT count(*) FROM ") + table + " WHERE filePath='" + paths[i] + "';"),
              i < 3 ? 1 : 0)
        << paths[i];
  }
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_BATCH_FILE_DONE), 3u);
  EXPECT_EQ(fakes::liveFakeRecords(), 0);
  // The next batch is not cancelled by the earlier request.
  Batch next;
  next.add({paths[5]});
  EXPECT_EQ(next.run(4), 0);
  EXPECT_EQ(next.results(), (std::vector<ResultCode>{0}));
}

// Cancelled from another thread while a read is in hand.
TEST_F(BatchImport, CancelledFromAnotherThreadWhileAReadIsInHand) {
  Gate held;
  std::vector<std::string> paths(8);
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = library.media("h" + std::to_string(i) + ".jpg", 2000);
  const std::string slow = paths[2];
  fakes::scriptRead([&](MediaKind, const std::string &path) {
    if (path == slow) held.pass();
    return 0;
  });
  std::thread canceller([&] {
    if (held.waitForArrivals(1)) {
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_CANCEL_BATCH, nullptr), 0);
    }
    held.open();
  });
  Batch batch;
  for (const std::string &path : paths) batch.add({path});
  ResultCode answer = batch.run(2);
  canceller.join();
  EXPECT_EQ(answer, VELQUIN_CANCELLED);
  std::size_t stored = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ResultCode result = batch.results()[i];
    ASSERT_TRUE(result == 0 || result == VELQUIN_CANCELLED) << i;
    int64_t rows = library.queryCount("SELECT count(*) FROM ImageExtraInfo WHERE filePath='" + paths[i] + "';");
    EXPECT_EQ(rows, result == 0 ? 1 : 0) << paths[i];
    stored += result == 0;
  }
  EXPECT_LE(stored, 3u);  // nothing after the slow file can have been written before the cancel
  EXPECT_EQ(fakes::liveFakeRecords(), 0);
}

// While the first file's read is held, the other thread reads ahead to the
// window of four files a thread and no further: what is in hand (reads
// running and records waiting for their write) stays bounded however long
// the batch.
TEST_F(BatchImport, ReadsAheadAsFarAsFourFilesAThread) {
  constexpr int kThreads = 2;
  constexpr int kWindow = 4 * kThreads;
  std::vector<std::string> paths(40);
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = library.media("w" + std::to_string(i) + ".mp3", 2000);
  const std::string first = paths[0];
  std::atomic<int> running{0}, peak{0};
  auto waitFor = [](const std::function<bool()> &done, std::chrono::milliseconds bound) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  bool windowFilled = false, pastWindow = false;
  fakes::scriptRead([&](MediaKind, const std::string &path) {
    int inHand = ++running + fakes::liveFakeRecords();
    for (int seen = peak; inHand > seen && !peak.compare_exchange_weak(seen, inHand);) {
    }
    if (path == first) {
      windowFilled = waitFor([] { return fakes::liveFakeRecords() >= kWindow - 1; }, std::chrono::seconds(20));
      // A read past the window would come at once; none may come at all.
      pastWindow = waitFor([] { return fakes::liveFakeRecords() >= kWindow; }, std::chrono::milliseconds(300));
    }
    --running;
    return 0;
  });
  Batch batch;
  for (const std::string &path : paths) batch.add({path});
  ASSERT_EQ(batch.run(kThreads), 0);
  EXPECT_TRUE(windowFilled);
  EXPECT_FALSE(pastWindow);
  EXPECT_LE(peak.load(), kWindow);
  EXPECT_EQ(storedFiles(), static_cast<int64_t>(paths.size()));
  EXPECT_EQ(fakes::liveFakeRecords(), 0);
}

// Eight extraction threads beside the analysis workers and the result
// writer (the TSan stage runs this folder): every file is stored and every
// analysis result reaches the host.
TEST_F(BatchImport, EightThreadsBesideTheAnalysersAndTheWriter) {
  std::vector<std::string> early;
  for (int i = 0; i < 10; ++i) {
    early.push_back(library.media("early" + std::to_string(i) + (i % 2 ? ".mp3" : ".jpg"), 2000));
    ASSERT_EQ(import(0, {early.back()}), 0);
  }
  VelquinAPI(6, nullptr);  // the writer works on the first results while the batch runs
  Batch batch;
  for (int i = 0; i < 120; ++i) {
    const char *extension = i % 4 == 0 ? ".mp3" : i % 4 == 1 ? ".jpg" : i % 4 == 2 ? ".mp4" : ".txt";
    batch.add({library.media("many" + std::to_string(i) + extension, 20000)});
  }
  ASSERT_EQ(batch.run(8), 0);
  EXPECT_EQ(batch.results(), std::vector<ResultCode>(120, 0));
  EXPECT_EQ(storedFiles(), 130);
  EXPECT_TRUE(storedEvents(VELQUIN_EVENT_MOOD_STORED, 5 + 30));
  EXPECT_TRUE(storedEvents(VELQUIN_EVENT_IMAGE_STORED, 5 + 30));
  EXPECT_EQ(EventRecorder::count(VELQUIN_EVENT_BATCH_FILE_DONE), 120u);
}

#if !defined(_WIN32)
// Two reads in hand on two extraction threads when the process dies: either
// may have killed it, or neither (a kill from outside), so neither is
// quarantined. The next batch retries each on its own, serially on the
// calling thread with no read in flight, and stores them.
TEST(BatchImportCrash, ReadsInHandAtADeathAreRetriedOneAtATime) {
  TestLibrary library;
  std::string first = library.media("first.mp3", 2000);
  std::string second = library.media("second.jpg", 2000);
  std::string third = library.media("third.mp3", 2000);
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child == 0) {
    fakes::resetFakes();
    if (library.init() != 0) ::_exit(90);
    auto arrived = std::make_shared<Gate>();
    fakes::scriptRead([arrived, first, second](MediaKind, const std::string &path) {
      if (path == first) arrived->pass();  // held until the process ends
      if (path == second) {
        arrived->waitForArrivals(1);
        ::raise(SIGKILL);
      }
      return 0;
    });
    Batch batch;
    batch.add({first});
    batch.add({second});
    batch.add({third});
    batch.run(2);  // two threads, both held: the third file is never read
    ::_exit(91);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  fakes::resetFakes();
  ASSERT_EQ(library.init(), 0);
  Batch again;
  again.add({first});
  again.add({second});
  again.add({third});
  ASSERT_EQ(again.run(4), 0);
  EXPECT_EQ(again.results(), (std::vector<ResultCode>{0, 0, 0}));
  std::vector<std::string> serial, read;
  for (const auto &call : fakes::fakeCalls()) {
    if (call.entry.ends_with("Import")) serial.push_back(call.paths.at(0));
    if (call.entry.ends_with("Read")) read.push_back(call.paths.at(0));
  }
  EXPECT_EQ(serial, (std::vector<std::string>{first, second}));
  EXPECT_EQ(read, (std::vector<std::string>{third}));
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  EXPECT_EQ(VelquinRead(VELQUIN_READ_QUARANTINE, "", &table, &rows, &columns), VELQUIN_NO_ROW);
  // Retried and stored, they are suspects no more: a plain start finds
  // nothing to retry.
  VelquinTerminate();
  fakes::resetFakes();
  ASSERT_EQ(library.init(), 0);
  EXPECT_EQ(again.run(4), 0);
  EXPECT_EQ(again.results(), (std::vector<ResultCode>{VELQUIN_UNCHANGED, VELQUIN_UNCHANGED, VELQUIN_UNCHANGED}));
  VelquinTerminate();
}
#endif

}  // namespace
}  // namespace velquin::testing
