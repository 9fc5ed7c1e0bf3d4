// Locks between the framework's connections and the host's: the main
// connection waits a bounded time for readers, the result writer does not
// wait at all.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <thread>

#include "connection_hooks.h"
#include "fault_vfs.h"
#include "framework_fixture.h"

namespace velquin::testing {
namespace {

ResultCode execOn(sqlite3 *db, const char *sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

class HostLocking : public FrameworkTest {};

TEST_F(HostLocking, ImportCommitsWhileTheHostConnectionReads) {
  sqlite3 *host = VelquinGetDBInst();
  ASSERT_NE(host, nullptr);
  // A read transaction: its shared lock lasts until the host's COMMIT.
  ASSERT_EQ(execOn(host, "BEGIN; SELECT count(*) FROM Audios;"), SQLITE_OK);
  std::thread release([host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    execOn(host, "COMMIT;");
  });
  ArgVector args{library.media("song.mp3", 4096)};
  ResultCode result = -1;
  std::string log = captureStdout([&] { result = VelquinAPI(0, args.get()); });
  release.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.find("database is locked"), std::string::npos) << log;
  EXPECT_NE(mainConnection(), host);  // the host's connection is its own
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM AudioExtraInfo"), 1);
}

// Hooks registered before the framework opens its connections.
class LookupLocking : public ::testing::Test {
 protected:
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
    hooks = std::make_unique<ConnectionHooks>();
    ASSERT_EQ(library.init(), 0);
  }
  void TearDown() override {
    gate.open();
    VelquinTerminate();
    hooks.reset();
  }

  using Started = ConnectionHooks::Started;

  // The starts of the writer's "BEGIN IMMEDIATE;" on the main connection
  // from statement number `from` on.
  std::vector<Started> batchBeginsFrom(std::size_t from, sqlite3 *main) const {
    auto statements = hooks->started();
    std::vector<Started> begins;
    for (std::size_t i = from; i < statements.size(); ++i) {
      if (statements[i].connection == main && statements[i].sql == "BEGIN IMMEDIATE;") begins.push_back(statements[i]);
    }
    return begins;
  }

  std::unique_ptr<ConnectionHooks> hooks;
  Gate gate;
  TestLibrary library;
};

TEST_F(LookupLocking, WriterBatchFailsAtOnceAgainstAnotherWriteLockAndIsStoredLater) {
  std::string first = library.media("first.mp3", 4096);
  std::string second = library.media("second.mp3", 4096);
  // The audio worker holds on at the second file, so the first one's result
  // is certainly queued by then.
  fakes::scriptMood([this, second](const std::string &path, int32_t *mood) {
    if (path == second) gate.pass();
    *mood = 4;
    return 0;
  });
  for (const std::string &path : {first, second}) {
    ArgVector args{path};
    ASSERT_EQ(VelquinAPI(0, args.get()), 0);
  }
  ASSERT_TRUE(gate.waitForArrivals(1));
  sqlite3 *main = nullptr;
  for (const auto &call : fakes::fakeCalls())
    if (call.db) main = call.db;

  sqlite3 *host = VelquinGetDBInst();
  sqlite3_busy_timeout(host, 5000);
  ASSERT_EQ(execOn(host, "BEGIN EXCLUSIVE;"), SQLITE_OK);
  std::size_t from = hooks->started().size();
  // Two passes asked for in a row: each tries to take the write lock and
  // gives up at once, where the main connection would otherwise wait.
  std::vector<Started> begins;
  captureStdout([&] {
    VelquinAPI(6, nullptr);
    ASSERT_TRUE(waitUntil([&] { return (begins = batchBeginsFrom(from, main)).size() >= 1; }));
    VelquinAPI(6, nullptr);
    ASSERT_TRUE(waitUntil([&] { return (begins = batchBeginsFrom(from, main)).size() >= 2; }));
  });
  EXPECT_LT(begins[1].at - begins[0].at, std::chrono::seconds(1));
  EXPECT_EQ(EventRecorder::count(1), 0u);
  ASSERT_EQ(execOn(host, "COMMIT;"), SQLITE_OK);

  // The result stayed queued and is stored at the next pass.
  VelquinAPI(6, nullptr);
  ASSERT_TRUE(waitUntil([] { return EventRecorder::count(1) == 1; }));
  EXPECT_EQ(EventRecorder::events().front().path, first);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood = 4"), 1);
}


// The transactions of imports and updates against failures and another
// connection's write lock: answers that say what is stored.
class Transactions : public ::testing::Test {
 protected:
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
    vfs = std::make_unique<FaultVfs>();  // before the framework opens its connections
    ASSERT_EQ(library.init(), 0);
    ASSERT_EQ(VelquinAPI(18, nullptr), 0);  // nothing failed since start-up
  }
  void TearDown() override {
    VelquinTerminate();
    vfs.reset();
    setLockWait(kDefaultWait);
  }

  static constexpr int32_t kDefaultWait = 60000;
  static void setLockWait(int32_t milliseconds) {
    ArgVector wait({});
    wait.withCount(milliseconds);
    VelquinAPI(19, wait.get());
  }
  ResultCode import(int32_t command, const std::string &path) {
    ArgVector args{path};
    return VelquinAPI(command, args.get());
  }
  // The framework's main connection, as the import extractors saw it.
  static sqlite3 *mainConnection() {
    for (const auto &call : fakes::fakeCalls()) {
      if (call.db != nullptr) return call.db;
    }
    return nullptr;
  }
  int64_t storedCount(const std::string &path) {
    return library.queryCount("SELECT count(*) FROM AudioExtraInfo WHERE filePath='" + path + "'");
  }
  std::string titleOf(const std::string &path) {
    return library.queryValue("SELECT title FROM Audios a JOIN AudioExtraInfo e ON a.id = e.audio_id WHERE e.filePath='" +
                              path + "'");
  }
  static AudioUpdate titleUpdate(const char *title) {
    AudioUpdate update{};
    update.mood = -1;
    update.preference = -1;
    update.title = title;
    return update;
  }
  // An extractor that writes its rows and then loses the transaction, as
  // SQLite does after SQLITE_FULL or SQLITE_IOERR inside a statement.
  static void scriptLostTransactionFor(const std::string &victim) {
    fakes::scriptImport([victim](MediaKind kind, CommandArguments *args, sqlite3 *db, const char *) {
      int32_t result = fakes::writeDefaultRows(kind, args, db);
      if (victim == static_cast<const char *>(args[1])) sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      return result;
    });
  }

  std::unique_ptr<FaultVfs> vfs;
  TestLibrary library;
};

TEST_F(Transactions, AnUpdateWaitsForAnotherConnectionsWriteLockAndTellsTheHostOnce) {
  ASSERT_EQ(askForExtendedContract(), 0);  // event 64 is the extended contract's
  std::string song = library.media("song.mp3", 2000);
  ASSERT_EQ(import(0, song), 0);
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &other), SQLITE_OK);
  // Its COMMIT must wait out a reader of the framework's (the writer's
  // lookups), as another process's would.
  sqlite3_busy_timeout(other, 30000);
  ASSERT_EQ(execOn(other, "BEGIN IMMEDIATE;"), SQLITE_OK);
  // The other process's batch takes a second and a half.
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    execOn(other, "COMMIT;");
  });
  AudioUpdate update = titleUpdate("changed");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(VelquinUpdate(2, song.c_str(), &update), 0);
  auto waited = std::chrono::steady_clock::now() - started;
  release.join();
  sqlite3_close(other);
  EXPECT_GE(waited, std::chrono::milliseconds(1400));
  EXPECT_EQ(titleOf(song), "changed");
  ASSERT_EQ(EventRecorder::count(VELQUIN_EVENT_WAITING_FOR_LOCK), 1u);
  for (const auto &event : EventRecorder::events()) {
    if (event.code == VELQUIN_EVENT_WAITING_FOR_LOCK) {
      EXPECT_EQ(event.path, library.dbPath());
    }
  }
}

TEST_F(Transactions, WritesThatCannotTakeTheLockOrWriteAnswer15AndStoreNothing) {
  std::string song = library.media("song.mp3", 2000);
  ASSERT_EQ(import(0, song), 0);
  AudioUpdate update = titleUpdate("changed");
  std::string later = library.media("later.mp3", 2000);
  const std::size_t importsBefore = fakes::fakeCallCount("AudioImport");

  // Another connection keeps the write lock longer than the wait.
  setLockWait(200);
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);  // its COMMIT waits for the framework's readers
  ASSERT_EQ(execOn(other, "BEGIN IMMEDIATE;"), SQLITE_OK);
  captureStdout([&] {
    EXPECT_EQ(VelquinUpdate(2, song.c_str(), &update), 15);
    EXPECT_EQ(VelquinAPI(18, nullptr), SQLITE_BUSY);
    EXPECT_EQ(import(0, later), 15);
    EXPECT_EQ(import(9, later), 15);
    EXPECT_EQ(VelquinAPI(10, nullptr), 15);
  });
  ASSERT_EQ(execOn(other, "COMMIT;"), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), importsBefore);  // no extractor ran outside a transaction

  // A database that takes no writes (as a read-only file would).
  ASSERT_EQ(VelquinExeQuery("PRAGMA query_only=1;"), 0);
  captureStdout([&] {
    EXPECT_EQ(VelquinUpdate(2, song.c_str(), &update), 15);
    EXPECT_EQ(VelquinAPI(18, nullptr), SQLITE_READONLY);
    EXPECT_EQ(import(0, later), 15);
  });
  ASSERT_EQ(VelquinExeQuery("PRAGMA query_only=0;"), 0);

  EXPECT_EQ(titleOf(song), "song.mp3");
  EXPECT_EQ(storedCount(later), 0);
  // Nothing the failed calls began is left open; the result writer's pass
  // for the song's mood may be under way, and ends with its own COMMIT.
  EXPECT_TRUE(waitUntil([] { return sqlite3_get_autocommit(mainConnection()) == 1; }));
  // With the lock free, writes allowed and the default wait (the result
  // writer may hold the lock for a moment meanwhile), the same calls go
  // through.
  setLockWait(kDefaultWait);
  EXPECT_EQ(VelquinUpdate(2, song.c_str(), &update), 0);
  EXPECT_EQ(import(0, later), 0);
  EXPECT_EQ(titleOf(song), "changed");
  EXPECT_EQ(storedCount(later), 1);
}

TEST_F(Transactions, AnImportWhoseTransactionIsLostAnswers15AndKeepsNothingOfTheFile) {
  std::string lost = library.media("lost.mp3", 2000);
  scriptLostTransactionFor(lost);
  captureStdout([&] { EXPECT_EQ(import(0, lost), 15); });
  EXPECT_EQ(storedCount(lost), 0);
  fakes::resetFakes();
  EXPECT_EQ(import(0, lost), 0);  // the host imports it again
  EXPECT_EQ(storedCount(lost), 1);
}

TEST_F(Transactions, ABatchWhoseTransactionIsLostAnswers15UntilCommandTenAndNeverGoesOnInAutocommit) {
  std::string first = library.media("first.mp3", 2000);
  std::string lost = library.media("lost.mp3", 2000);
  std::string after = library.media("after.mp3", 2000);
  scriptLostTransactionFor(lost);
  ASSERT_EQ(import(9, first), 0);
  captureStdout([&] {
    EXPECT_EQ(import(9, lost), 15);
    EXPECT_EQ(import(9, after), 15);
  });
  EXPECT_EQ(fakes::fakeCallCount("AudioImport"), 2u);  // nothing imported once the batch was lost
  EXPECT_EQ(VelquinAPI(10, nullptr), 15);
  for (const std::string &path : {first, lost, after}) EXPECT_EQ(storedCount(path), 0) << path;

  // The next batch is whole again: the host imports the lost one anew.
  fakes::resetFakes();
  for (const std::string &path : {first, lost, after}) EXPECT_EQ(import(9, path), 0);
  EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  for (const std::string &path : {first, lost, after}) EXPECT_EQ(storedCount(path), 1) << path;
}

TEST_F(Transactions, ABatchCommittedByAnUpdateGoesOnInATransactionOfItsOwn) {
  std::string song = library.media("song.mp3", 2000);
  std::string next = library.media("next.mp3", 2000);
  ASSERT_EQ(import(9, song), 0);
  AudioUpdate update = titleUpdate("changed");
  EXPECT_EQ(VelquinUpdate(2, song.c_str(), &update), 0);  // commits the batch so far
  EXPECT_EQ(storedCount(song), 1);
  ASSERT_EQ(import(9, next), 0);
  EXPECT_EQ(sqlite3_get_autocommit(mainConnection()), 0);
  EXPECT_EQ(storedCount(next), 0);  // not in autocommit mode
  EXPECT_EQ(VelquinAPI(10, nullptr), 2);
  EXPECT_EQ(storedCount(next), 1);
}

TEST_F(Transactions, CommandZeroAndCommandTenAnswer15WhenTheirCommitFails) {
  std::string song = library.media("song.mp3", 2000);
  // Without the file state, whose noting of the file would be the first
  // write after the extractor's rows.
  ASSERT_EQ(VelquinExeQuery("DETACH DATABASE velquin_state;"), 0);
  // The COMMIT's first write, sync or lock fails: armed by the extractor
  // once its rows are written.
  fakes::scriptImport([this](MediaKind kind, CommandArguments *args, sqlite3 *db, const char *) {
    int32_t result = fakes::writeDefaultRows(kind, args, db);
    vfs->arm(1, SQLITE_IOERR);
    return result;
  });
  captureStdout([&] { EXPECT_EQ(import(0, song), 15); });
  EXPECT_TRUE(vfs->fired());
  EXPECT_EQ(VelquinAPI(18, nullptr), SQLITE_IOERR);
  EXPECT_EQ(storedCount(song), 0);

  captureStdout([&] {
    EXPECT_EQ(import(9, song), 0);
    EXPECT_EQ(VelquinAPI(10, nullptr), 15);
  });
  EXPECT_EQ(storedCount(song), 0);
  vfs->disarm();
  fakes::resetFakes();
  EXPECT_EQ(import(0, song), 0);
  EXPECT_EQ(storedCount(song), 1);
}

// Count-up over one update: whichever write, sync or lock fails, the update
// answers 0 exactly when its new value is committed.
TEST_F(Transactions, AnUpdateAnswers0ExactlyWhenItsValueIsCommittedWhateverFileOperationFails) {
  std::string song = library.media("song.mp3", 2000);
  ASSERT_EQ(import(0, song), 0);
  for (int code : {SQLITE_FULL, SQLITE_IOERR, SQLITE_BUSY}) {
    int n = 1;
    for (; n < 200; ++n) {
      SCOPED_TRACE(::testing::Message() << "code " << code << ", fault at operation " << n);
      std::string title = "title " + std::to_string(code) + "/" + std::to_string(n);
      AudioUpdate update = titleUpdate(title.c_str());
      std::string before = titleOf(song);
      vfs->arm(n, code);
      ResultCode result = -1;
      captureStdout([&] { result = VelquinUpdate(2, song.c_str(), &update); });
      bool fired = vfs->fired();
      vfs->disarm();
      FaultVfs::Exempt exempt;
      EXPECT_EQ(library.queryValue("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(titleOf(song), result == 0 ? title : before) << "answered " << result;
      EXPECT_EQ(sqlite3_get_autocommit(mainConnection()), 1);
      if (!fired) break;
    }
    EXPECT_GT(n, 2);
    EXPECT_LT(n, 200);
  }
}

}  // namespace
}  // namespace velquin::testing
