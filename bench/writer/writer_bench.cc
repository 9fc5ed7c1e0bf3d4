// How fast the result writer stores a full queue in one pass, beside a plain
// loop that runs the same id lookups and UPDATE statements in one transaction.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/control.h"
#include "framework/runtime.h"
#include "velquin.h"

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<int> stored{0};

// Counts any event, whatever its arguments. The counter is atomic because writerPass polls it
// while events may arrive on another thread.
void countEvent(int32_t, const char *) { ++stored; }

// The path ties a queued result to its row, so the inserts, pushes and lookups must all build it
// here: "audio" and 7 give /library/audio/7.x.
std::string pathOf(const char *kind, int i) { return std::string("/library/") + kind + "/" + std::to_string(i) + ".x"; }

// One transaction holds the whole set, so that SQLite does not commit after each statement.
void insertRows(int count) {
  VelquinExeQuery("BEGIN;");
  for (int i = 0; i < count; ++i) {
    char *sql = sqlite3_mprintf(
        "INSERT INTO Audios (id) VALUES ('a%d'); INSERT INTO AudioExtraInfo (audio_id, filePath) VALUES ('a%d', '%q');"
        "INSERT INTO Images (id) VALUES ('i%d'); INSERT INTO ImageExtraInfo (image_id, filePath) VALUES ('i%d', '%q');",
        i, i, pathOf("audio", i).c_str(), i, i, pathOf("image", i).c_str());
    VelquinExeQuery(sql);
    sqlite3_free(sql);
  }
  VelquinExeQuery("COMMIT;");
}

// Fills both queues before the clock starts, so the time runs from the VelquinAPI call to the last
// event counted.
double writerPass(int count) {
  velquin::Runtime &rt = velquin::runtime();
  {
    std::lock_guard lock(rt.control->audio.resultLock);
    for (int i = 0; i < count; ++i) velquin::pushMoodResult(rt.queues->moodResults, 1 + i % 5, pathOf("audio", i).c_str());
  }
  {
    std::lock_guard lock(rt.control->image.resultLock);
    for (int i = 0; i < count; ++i)
      velquin::pushImageResult(rt.queues->imageResults, pathOf("image", i).c_str(), 0, 0, i % 7, i % 5, nullptr);
  }
  // Events from before the pass, such as any the inserts caused, must not count towards the total:
  // a count of 10000 waits for 20000, one for each mood and each image.
  stored = 0;
  auto start = Clock::now();
  VelquinAPI(6, nullptr);
  while (stored < 2 * count) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Looks ids up on one connection and updates on another. The open transaction changes neither ids
// nor paths, so the lookups find the right rows before the commit.
double plainLoop(const std::string &dbPath, int count) {
  sqlite3 *main = nullptr, *lookup = nullptr;
  sqlite3_open(dbPath.c_str(), &main);
  sqlite3_open(dbPath.c_str(), &lookup);
  auto start = Clock::now();
  sqlite3_exec(main, "BEGIN;", nullptr, nullptr, nullptr);
  auto run = [&](const char *kind, const char *lookupSql, const char *update, int i) {
    char *sql = sqlite3_mprintf(lookupSql, pathOf(kind, i).c_str());
    char **table = nullptr;
    int rows = 0, columns = 0;
    sqlite3_get_table(lookup, sql, &table, &rows, &columns, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(main, update, -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, i % 5);
    sqlite3_bind_int(stmt, 2, i % 3);
    // table[0] holds the column name, so the first id is table[1]. SQLITE_TRANSIENT makes SQLite
    // keep its own copy.
    sqlite3_bind_text(stmt, 3, rows > 0 ? table[1] : "", -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    sqlite3_free_table(table);
    sqlite3_free(sql);
  };
  for (int i = 0; i < count; ++i)
    run("audio", "SELECT audio_id FROM AudioExtraInfo WHERE filePath='%q';", "UPDATE Audios SET mood=?1, bookmark=?2 where id=?3;", i);
  for (int i = 0; i < count; ++i)
    run("image", "SELECT image_id FROM ImageExtraInfo WHERE filePath='%q';", "UPDATE Images SET color=?1, composition=?2 where id=?3;", i);
  // The commit is inside the timed span, as writing the changes out is part of the cost.
  sqlite3_exec(main, "COMMIT;", nullptr, nullptr, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(lookup);
  sqlite3_close(main);
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  auto dir = std::filesystem::temp_directory_path() / ("velquin-bench-writer-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "thumbs");
  std::string db = (dir / "lib.db").string();
  std::ofstream(dir / "velquin.conf") << "DB_PATH=" << db << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string() << "\n";
  std::fflush(stdout);
  if (VelquinInit((dir / "velquin.conf").c_str(), countEvent) != 0) return 1;
  insertRows(count);
  double writer = writerPass(count);
  VelquinTerminate();
  // Opens the same database file, so it comes after the library has been shut down.
  double plain = plainLoop(db, count);
  std::printf("results: %d mood + %d image\n", count, count);
  std::printf("writer pass: %.3f s (%.0f results/s)\n", writer, 2 * count / writer);
  std::printf("plain loop:  %.3f s (%.0f results/s)\n", plain, 2 * count / plain);
  // Below 1 the writer was faster: 0.5 s against 1.0 s prints 0.50.
  std::printf("ratio writer/plain: %.2f\n", writer / plain);
  std::filesystem::remove_all(dir);
  return 0;
}
