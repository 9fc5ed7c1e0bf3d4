// Locks between the framework's connections and the host's: the main
// connection waits a bounded time for readers, the lookup connection does
// not wait at all.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <thread>

#include "connection_hooks.h"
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

  // The first writer pass on the main connection that starts at or after
  // statement number `from`: its "BEGIN;" and the statement after it.
  std::optional<std::pair<Started, Started>> passFrom(std::size_t from, sqlite3 *main) const {
    auto statements = hooks->started();
    std::optional<Started> begin;
    for (std::size_t i = from; i < statements.size(); ++i) {
      if (statements[i].connection != main) continue;
      if (begin) return std::make_pair(*begin, statements[i]);
      if (statements[i].sql == "BEGIN;") begin = statements[i];
    }
    return std::nullopt;
  }

  std::unique_ptr<ConnectionHooks> hooks;
  Gate gate;
  TestLibrary library;
};

TEST_F(LookupLocking, WriterLookupFailsAtOnceAgainstAnExclusiveLockAndRetriesLater) {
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
  VelquinAPI(6, nullptr);
  // The lookup connection has not read the schema yet, so the lookup fails
  // in its compile step; the pass shows on the main connection around it.
  std::optional<std::pair<Started, Started>> pass;
  ASSERT_TRUE(waitUntil([&] { return (pass = passFrom(from, main)).has_value(); }));
  EXPECT_EQ(pass->second.sql, "COMMIT;");  // nothing was stored
  // No wait for the lock, where the main connection would wait five seconds.
  EXPECT_LT(pass->second.at - pass->first.at, std::chrono::seconds(1));
  EXPECT_EQ(EventRecorder::count(1), 0u);
  ASSERT_EQ(execOn(host, "COMMIT;"), SQLITE_OK);

  // The result was queued again and is stored at the next pass.
  VelquinAPI(6, nullptr);
  ASSERT_TRUE(waitUntil([] { return EventRecorder::count(1) == 1; }));
  EXPECT_EQ(EventRecorder::events().front().path, first);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Audios WHERE mood = 4"), 1);
}

}  // namespace
}  // namespace velquin::testing
