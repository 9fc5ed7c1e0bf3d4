// See CMakeLists.txt. Medians of several runs, warm page cache.
#include <sqlite3.h>
#include <unistd.h>

#include <taglib/fileref.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "support/library_files.h"
#include "velquin.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velquin::bench::filesUnder;
using velquin::bench::warmPageCache;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Needs at least one value. Takes a copy, so the caller's order stays as it was. For an even count
// it answers the upper of the two middle values: {1, 2, 3, 4} gives values[2], which is 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The run measures itself and answers its seconds, so whatever it does outside its own clock does
// not count here. runs must be at least 1 for the median to exist.
double medianOf(int runs, const std::function<double()> &run) {
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) values.push_back(run());
  return median(values);
}

// A fresh database file with the framework's schema, opened.
sqlite3 *freshLibrary(const fs::path &dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path config = dir / "velquin.conf";
  // The stream is a temporary, closed at the end of this statement, so the text is on file before
  // VelquinInit reads it.
  std::ofstream(config) << "DB_PATH=" << (dir / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (dir / "thumbs").string()
                        << "\n";
  // This start and stop exist only to have the framework make the schema. It is shut down again
  // before the bench opens the same file on a connection of its own.
  if (VelquinInit(config.c_str(), nullptr) != 0) std::exit(1);
  VelquinTerminate();
  sqlite3 *db = nullptr;
  if (sqlite3_open((dir / "lib.db").c_str(), &db) != SQLITE_OK) std::exit(1);
  return db;
}

// The argument pair an import entry point takes: the number 1 carried as a pointer value, then the
// path. The path is borrowed, not copied, so the string passed in must outlive the Args; a
// temporary string would leave slots[1] dangling.
struct Args {
  explicit Args(const std::string &path)
      : slots{reinterpret_cast<CommandArguments>(intptr_t{1}), const_cast<char *>(path.c_str())} {}
  CommandArguments slots[2];
};

using ReadFunction = int32_t (*)(CommandArguments *, const char *, VelquinImportRecord **);
using WriteFunction = int32_t (*)(VelquinImportRecord *, sqlite3 *);

// Reads on `threads` threads, at most threads + 4 records ahead of the
// writer, which writes them in path order in one transaction.
double splitImport(const std::vector<std::string> &paths, sqlite3 *db, const std::string &thumbs, int threads,
                   ReadFunction read, WriteFunction write, int *failed) {
  // One per path, at the path's own index. A reader fills it and the writer copies it out, both
  // under the lock.
  struct Slot {
    VelquinImportRecord *record = nullptr;
    int32_t result = 0;
    bool done = false;
  };
  std::vector<Slot> slots(paths.size());
  std::mutex lock;
  // The writer waits for its next record, the readers for room ahead.
  std::condition_variable readable, room;
  // next is the first path not yet handed to a reader, written the count of records the writer is
  // done with. Both are guarded by the lock, and written never passes next.
  std::size_t next = 0, written = 0;
  // Room is handed out eight records at a time: a wake-up per record would
  // cost the writer more than some of its writes.
  constexpr std::size_t kRoomStep = 8;
  // The readers' lead over the writer. With 8 threads it is 8 + 16 = 24, so before the first write
  // indexes 0 to 23 may be taken. It must stay above kRoomStep: the writer has to reach the next
  // multiple of eight with records already handed out, or both sides would wait for each other.
  const std::size_t ahead = static_cast<std::size_t>(threads) + 2 * kRoomStep;
  auto start = Clock::now();
  std::vector<std::thread> readers;
  readers.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      for (;;) {
        std::size_t index;
        {
          std::unique_lock guard(lock);
          // The end of the list also ends the wait, so that a reader with nothing left to take
          // returns and can be joined.
          room.wait(guard, [&] { return next >= paths.size() || next < written + ahead; });
          if (next >= paths.size()) return;
          index = next++;
        }
        Args args(paths[index]);
        VelquinImportRecord *record = nullptr;
        // Read outside the lock, which is what lets several files be read at once.
        int32_t result = read(args.slots, thumbs.c_str(), &record);
        bool wanted;
        {
          std::lock_guard guard(lock);
          slots[index] = {record, result, true};
          // The writer can only be waiting for the record at index written, so other records wake
          // nobody. None is missed: the writer checks done under the same lock before it sleeps,
          // and finds a record that came early.
          wanted = index == written;
        }
        if (wanted) readable.notify_one();
      }
    });
  }
  // The connection is used by this thread alone; the readers never touch it.
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Slot slot;
    {
      std::unique_lock guard(lock);
      // Waits for exactly record i, even when later ones are ready, which keeps the writes in path
      // order whatever order the reads finish in.
      readable.wait(guard, [&] { return slots[i].done; });
      slot = slots[i];
    }
    // A read that answers anything but 0 skips the write, and its code stands as the file's
    // result.
    int32_t result = slot.result == 0 ? write(slot.record, db) : slot.result;
    *failed += result != 0 && result != 20;
    {
      std::lock_guard guard(lock);
      written = i + 1;
    }
    // Reading written without the lock is fine here, as only this thread changes it. No reader is
    // left asleep at the end: the last multiple of eight lies at most seven before the end of the
    // list, and the lead is larger than that, so the last wake-up lets them all through.
    if (written % kRoomStep == 0) room.notify_all();
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  for (std::thread &reader : readers) reader.join();
  return secondsSince(start);
}

// The two halves apart: every record read first (on `threads` threads),
// then written in one transaction; answers {read, write} seconds.
std::pair<double, double> halvesApart(const std::vector<std::string> &paths, sqlite3 *db, const std::string &thumbs,
                                      int threads, int *failed) {
  std::vector<VelquinImportRecord *> records(paths.size(), nullptr);
  std::vector<int32_t> results(paths.size(), 0);
  std::atomic<std::size_t> next{0};
  auto start = Clock::now();
  std::vector<std::thread> readers;
  readers.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      // fetch_add gives each index to one thread only, so the threads write to different elements
      // of results and records and need no lock.
      for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
        Args args(paths[i]);
        results[i] = AudioImportRead(args.slots, thumbs.c_str(), &records[i]);
      }
    });
  }
  // The join ends the read time and makes the readers' results visible to this thread before the
  // write loop uses them.
  for (std::thread &reader : readers) reader.join();
  double read = secondsSince(start);
  start = Clock::now();
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    int32_t result = results[i] == 0 ? AudioImportWrite(records[i], db) : results[i];
    *failed += result != 0 && result != 20;
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  return {read, secondsSince(start)};
}

// The sum of sizes and numbers has no meaning of its own; testing it at the end keeps the reads in
// use. Files TagLib cannot open are skipped but their time still counts.
double tagLibLoop(const std::vector<std::string> &paths) {
  std::size_t characters = 0;
  auto start = Clock::now();
  for (const std::string &path : paths) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) continue;
    TagLib::Tag *tag = ref.tag();
    characters += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size() + tag->track();
    if (const TagLib::AudioProperties *properties = ref.audioProperties())
      characters += static_cast<std::size_t>(properties->lengthInMilliseconds() + properties->bitrate());
  }
  double seconds = secondsSince(start);
  if (characters == 0) std::fprintf(stderr, "no tags read\n");
  return seconds;
}

// The rows an import stored, copied into a fresh library with one prepared
// insert per table in one transaction: the floor of writing them.
const char *const kAudioTables[] = {"Albums",       "AlbumExtraInfo", "Audios",     "AudioExtraInfo",
                                    "Audio_Genres", "Audio_Ratings",  "Audio_Album"};

// One table's contents in a flat list: column c of row r is at r * columns + c. The values are
// owned copies that nothing here frees, so whoever holds the rows must call sqlite3_value_free on
// each.
struct TableRows {
  std::string table;
  int columns = 0;
  std::vector<sqlite3_value *> values;  // row by row
};

std::vector<TableRows> rowsOf(sqlite3 *db) {
  std::vector<TableRows> tables;
  for (const char *table : kAudioTables) {
    TableRows rows{table, 0, {}};
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM " + rows.table + ";").c_str(), -1, &select, nullptr);
    rows.columns = sqlite3_column_count(select);
    // A column value is valid only until the next step, so each one is duplicated. The copies do
    // not depend on the connection and can be bound on another one later.
    while (sqlite3_step(select) == SQLITE_ROW)
      for (int c = 0; c < rows.columns; ++c) rows.values.push_back(sqlite3_value_dup(sqlite3_column_value(select, c)));
    sqlite3_finalize(select);
    tables.push_back(std::move(rows));
  }
  return tables;
}

double writeRowsFloor(const std::vector<TableRows> &tables, sqlite3 *db) {
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (const TableRows &rows : tables) {
    // No column names are given: the values go in by position, which fits because SELECT * read
    // them from the same schema.
    std::string sql = "INSERT INTO " + rows.table + " VALUES (";
    for (int c = 0; c < rows.columns; ++c) sql += c == 0 ? "?" : ",?";
    sql += ");";
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) std::exit(2);
    // Goes forward one row at a time: with 3 columns and 6 values, at is 0 and then 3.
    for (std::size_t at = 0; at < rows.values.size(); at += rows.columns) {
      for (int c = 0; c < rows.columns; ++c) sqlite3_bind_value(insert, c + 1, rows.values[at + c]);
      if (sqlite3_step(insert) != SQLITE_DONE) std::fprintf(stderr, "%s: %s\n", rows.table.c_str(), sqlite3_errmsg(db));
      // The statement has to be reset before new values can be bound. Old bindings survive a
      // reset, but every parameter is bound again for the next row.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  return secondsSince(start);
}

// Reads and writes each file in a single call on this thread, the figure the split import is
// compared with.
double oneCallAudio(const std::vector<std::string> &paths, sqlite3 *db, const std::string &thumbs, int *failed) {
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (const std::string &path : paths) {
    Args args(path);
    int32_t result = AudioImport(args.slots, db, thumbs.c_str());
    *failed += result != 0 && result != 20;
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  return secondsSince(start);
}

double oneCallText(const std::vector<std::string> &paths, sqlite3 *db, int *failed) {
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  for (const std::string &path : paths) {
    Args args(path);
    int32_t result = TextImport(args.slots, db);
    *failed += result != 0 && result != 20;
  }
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  return secondsSince(start);
}

}  // namespace

int main(int argc, char **argv) {
  fs::path corpus = argc > 1 ? argv[1] : "/tmp/velquin-split-corpus";
  // At least one run, even when the argument is not a number and atoi answers 0, because the
  // median needs a value.
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // Any other word leaves all three lists empty and ends in the no corpus message.
  std::string only = argc > 3 ? argv[3] : "";  // "audio", "documents" or "images": that part alone
  std::vector<std::string> audio, documents, images;
  if (only.empty() || only == "audio") audio = filesUnder(corpus, {".mp3", ".flac", ".ogg", ".m4a", ".wav", ".wma"});
  if (only.empty() || only == "documents") documents = filesUnder(corpus, {".txt", ".pdf", ".docx", ".odt", ".rtf"});
  if (only.empty() || only == "images") images = filesUnder(corpus, {".jpg", ".jpeg", ".png"});
  if (audio.empty() && documents.empty() && images.empty()) {
    std::fprintf(stderr, "no corpus at %s (see bench/extractor_split/CMakeLists.txt)\n", corpus.c_str());
    return 1;
  }
  warmPageCache(audio);
  warmPageCache(documents);
  warmPageCache(images);
  fs::path work = fs::temp_directory_path() / ("velquin-bench-split-" + std::to_string(getpid()));
  // Must be the same folder that freshLibrary writes as THUMBNAIL_PATH for work / "lib".
  std::string thumbs = (work / "lib" / "thumbs").string();
  // Adds up over every run of every part, so one bad file is counted once for each time it is
  // imported.
  int failed = 0;

  // The framework's start and end (inside freshLibrary) start and end the
  // extractor too: it is started again for the bench's own connection.
  auto fresh = [&](const std::function<double(sqlite3 *)> &body) {
    sqlite3 *db = freshLibrary(work / "lib");
    InitAudioExtractor();
    // VELQUIN_BENCH_TEMP_STORE_MEMORY: the connection keeps SQLite's
    // temporary files, the savepoint journals among them, in memory.
    if (std::getenv("VELQUIN_BENCH_TEMP_STORE_MEMORY") != nullptr)
      sqlite3_exec(db, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
    // The body keeps its own time, so making, opening and closing the library is in none of the
    // figures.
    double seconds = body(db);
    // As the framework does: the extractor's kept statements go after the
    // connection is closed, when the extractor is terminated.
    sqlite3_close_v2(db);
    TerminateAudioExtractor();
    return seconds;
  };

  if (!audio.empty()) {
    double floorRead = medianOf(runs, [&] { return tagLibLoop(audio); });
    std::vector<TableRows> rows;
    // An untimed import that supplies the rows for the write floor. The 0.0 only satisfies the
    // body's signature. The rows are read back after the import has committed and before the
    // connection closes.
    fresh([&](sqlite3 *db) {
      oneCallAudio(audio, db, thumbs, &failed);
      rows = rowsOf(db);
      return 0.0;
    });
    double floorWrite = medianOf(runs, [&] { return fresh([&](sqlite3 *db) { return writeRowsFloor(rows, db); }); });
    // The duplicated values served all runs of the write floor and are released only now.
    for (TableRows &table : rows)
      for (sqlite3_value *value : table.values) sqlite3_value_free(value);
    double floor = floorRead + floorWrite;
    double oneCall =
        medianOf(runs, [&] { return fresh([&](sqlite3 *db) { return oneCallAudio(audio, db, thumbs, &failed); }); });
    std::printf("audio files: %zu, runs: %d (medians)\n", audio.size(), runs);
    std::printf("  floor: TagLib read loop %.3f s + rows in one transaction %.3f s = %.3f s\n", floorRead, floorWrite,
                floor);
    std::printf("  one-call import, one transaction:   %.3f s  ratio %.2f\n", oneCall, oneCall / floor);
    std::pair<double, double> apart;
    std::vector<double> reads, writes;
    for (int run = 0; run < runs; ++run) {
      fresh([&](sqlite3 *db) {
        apart = halvesApart(audio, db, thumbs, 1, &failed);
        return 0.0;
      });
      reads.push_back(apart.first);
      writes.push_back(apart.second);
    }
    // The two medians are taken separately, so they may come from different runs.
    apart = {median(reads), median(writes)};
    std::printf("  halves apart: read on one thread %.3f s, write %.3f s\n", apart.first, apart.second);
    // Each run still writes its records, but only the read half is kept.
    double readOn8 = medianOf(runs, [&] {
      std::pair<double, double> eight;
      fresh([&](sqlite3 *db) {
        eight = halvesApart(audio, db, thumbs, 8, &failed);
        return 0.0;
      });
      return eight.first;
    });
    std::printf("  halves apart: read on eight threads %.3f s\n", readOn8);
    // Every ratio is against the same floor of read loop plus row writes: 3 s over a floor of 1.5
    // s prints 2.00.
    for (int threads : {1, 2, 4, 8}) {
      double split = medianOf(runs, [&] {
        return fresh([&](sqlite3 *db) {
          return splitImport(audio, db, thumbs, threads, AudioImportRead, AudioImportWrite, &failed);
        });
      });
      std::printf("  split import, %d read thread(s):     %.3f s  ratio %.2f\n", threads, split, split / floor);
    }
  }
  if (!documents.empty()) {
    double oneCall =
        medianOf(runs, [&] { return fresh([&](sqlite3 *db) { return oneCallText(documents, db, &failed); }); });
    std::printf("documents: %zu\n  one-call import: %.3f ms each\n", documents.size(),
                oneCall * 1000 / documents.size());
    for (int threads : {1, 8}) {
      double split = medianOf(runs, [&] {
        return fresh([&](sqlite3 *db) {
          return splitImport(documents, db, thumbs, threads, TextImportRead, TextImportWrite, &failed);
        });
      });
      std::printf("  split import, %d read thread(s): %.3f ms each\n", threads, split * 1000 / documents.size());
    }
  }
  if (!images.empty()) {
    std::printf("images: %zu (thumbnails made)\n", images.size());
    double serial = 0;
    for (int threads : {1, 2, 4, 8}) {
      double split = medianOf(runs, [&] {
        return fresh([&](sqlite3 *db) {
          return splitImport(images, db, thumbs, threads, ImageImportRead, ImageImportWrite, &failed);
        });
      });
      // The one-thread run has to come first in the list, since the later speed-ups divide by it:
      // 4 s on one thread and 1 s on eight print 4.00.
      if (threads == 1) serial = split;
      std::printf("  split import, %d read thread(s): %.3f s  speed-up %.2f\n", threads, split, serial / split);
    }
  }
  // VELQUIN_BENCH_KEEP: the last library stays, to be looked into.
  if (std::getenv("VELQUIN_BENCH_KEEP") == nullptr)
    fs::remove_all(work);
  else
    std::printf("library kept in %s\n", work.c_str());
  if (failed > 0) std::fprintf(stderr, "%d imports failed\n", failed);
  return 0;
}
