// The cost of the framework's operations at each library size, as a table:
// per-file import (batched with commands 9 and 10, and with command 0), a
// read, an update, deleting a track and an album, a sweep with 0.1 % of the
// files vanished, the album listing, VelquinInit and VelquinTerminate.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bare_read.h"
#include "generated_library.h"
#include "operation_timer.h"
#include "velquin.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace velquin::bench;

namespace {

// The import list holds both groups end to end: files 0 to 199 go in batched, 200 to 249 singly,
// so no file is imported twice in one measurement.
constexpr int kBatchedImports = 200;
constexpr int kSingleImports = 50;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void mustBe(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::exit(1);
}

// Tagged one-second tracks, ten an album, made once with ffmpeg.
std::vector<std::string> importFiles(const fs::path &directory, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    int album = i / kTracksPerAlbum;
    fs::path folder = directory / ("import album " + std::to_string(album));
    fs::path file = folder / (std::to_string(i % kTracksPerAlbum + 1) + " song.mp3");
    if (!fs::exists(file)) {
      fs::create_directories(folder);
      fs::path first = folder / "1 song.mp3";
      // ffmpeg runs once per album, for its first song; the other nine are copies of that file and
      // so carry the same tags and the same sound.
      if (!fs::exists(first)) {
        std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 -b:a 64k "
                              "-metadata album='Import Album " + std::to_string(album) +
                              "' -metadata artist='Importer " + std::to_string(album) +
                              "' -metadata title=Song '" + first.string() + "'";
        mustBe(std::system(command.c_str()) == 0, "ffmpeg made the import files");
      }
      if (file != first) fs::copy_file(first, file);
    }
    files.push_back(file.string());
  }
  return files;
}

struct Arguments {
  // The slots borrow the path's characters, so the string must outlive the call they are passed
  // to. The const_cast is there because the slots are plain void pointers.
  explicit Arguments(const std::string &path) : slots{reinterpret_cast<void *>(intptr_t{1}), const_cast<char *>(path.c_str())} {}
  CommandArguments slots[2];
};

// Also carries the deletions, whose second slot is a track path or an album id in place of a file
// to import.
ResultCode importOne(int32_t command, const std::string &path) {
  Arguments arguments(path);
  return VelquinAPI(command, arguments.slots);
}

void touch(const std::string &path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd >= 0) ::close(fd);
}

// The LEFT JOIN keeps albums without tracks in the list, and counting `audio_id` rather than rows
// gives them 0 instead of 1.
constexpr const char *kAlbumListing =
    "SELECT Albums.id AS id, Albums.title AS title, Albums.artistName AS artist, Albums.date AS date,"
    " count(Audio_Album.audio_id) AS tracks"
    " FROM Albums LEFT JOIN Audio_Album ON Audio_Album.album_id = Albums.id"
    " GROUP BY Albums.id ORDER BY Albums.artistName, Albums.title;";

// Runs the operations for one size on a private copy of the database and records each figure. The
// order matters: reads and the title updates come before the deletions, because they pick from all
// generated tracks and would otherwise hit deleted ones.
void measure(const GeneratedLibrary &library, const fs::path &root, const std::vector<std::string> &imports,
             FigureTable &table) {
  const int size = library.entries();
  // The process id keeps runs at the same time out of each other's work directory.
  fs::path work = root / ("work-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "thumbs");
  fs::copy_file(library.baseDatabase(), work / "lib.db");
  // The copy's pages are written back now: otherwise the first operation
  // that syncs the file pays for writing the whole copy.
  ::sync();
  fs::path config = work / "velquin.conf";
  std::ofstream(config) << "DB_PATH=" << (work / "lib.db").string() << "\nTHUMBNAIL_PATH=" << (work / "thumbs").string()
                        << "\n";
  std::fprintf(stderr, "measuring %d entries ...\n", size);

  std::vector<double> inits, terminations;
  // Opens and closes the same database five times; the median keeps one slow start from deciding
  // the figure. The framework is left closed, so it is started once more below for the remaining
  // operations.
  for (int run = 0; run < 5; ++run) {
    auto start = Clock::now();
    mustBe(VelquinInit(config.c_str(), nullptr) == 0, "VelquinInit");
    inits.push_back(since(start));
    start = Clock::now();
    VelquinTerminate();
    terminations.push_back(since(start));
  }
  table.record("VelquinInit (indexes already there)", false, size, median(inits));
  table.record("VelquinTerminate", false, size, median(terminations));

  mustBe(VelquinInit(config.c_str(), nullptr) == 0, "VelquinInit");
  // A fixed seed gives the same sequence of tracks for a given size on every run, which keeps
  // figures comparable.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> anyTrack(0, size - 1);

  table.record("VelquinRead of one file (selector 1)", true, size, perOperation(2000, [&](int) {
                 ResultTable rows = nullptr;
                 int32_t count = 0, columns = 0;
                 mustBe(VelquinRead(VELQUIN_READ_MAIN, library.trackPath(anyTrack(random)).c_str(), &rows, &count,
                                    &columns) == 0,
                        "VelquinRead");
                 // Freeing the result is part of the timed read, as a host would have to do it
                 // too.
                 sqlite3_free_table(rows);
               }));

  // Other tracks than the framework's reads, so that neither finds the
  // other's pages warm in the page cache.
  std::mt19937 bareRandom(7);
  double bare = bareReadSeconds(work / "lib.db", 2000, [&](int) { return library.trackPath(anyTrack(bareRandom)); });
  // A negative answer means the database could not be opened or the query failed.
  mustBe(bare > 0, "the bare read");
  table.record("  the same query on a bare connection", false, size, bare);

  table.record("VelquinUpdate of one track's title", true, size, perOperation(200, [&](int i) {
                 // Value initialization zeroes the fields not set here. `title` must stay alive
                 // until VelquinUpdate returns, since the struct only points at it.
                 AudioUpdate update{};
                 std::string title = "Retitled " + std::to_string(i);
                 update.title = title.c_str();
                 update.mood = -1;
                 update.preference = -1;
                 mustBe(VelquinUpdate(VELQUIN_UPDATE_MAIN, library.trackPath(anyTrack(random)).c_str(), &update) == 0,
                        "VelquinUpdate");
               }));

  // The batch is timed as one operation and then divided by 200, so the commit's cost is spread
  // over the files it covers.
  table.record("import per file, commands 9 and 10", true, size,
               perOperation(1, [&](int) {
                 for (int i = 0; i < kBatchedImports; ++i) {
                   ResultCode result = importOne(VELQUIN_CMD_IMPORT_IN_TRANSACTION, imports[i]);
                   mustBe(result == 0 || result == 20, "batched import");
                 }
                 VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
               }) / kBatchedImports);

  table.record("import per file, command 0", true, size, perOperation(kSingleImports, [&](int i) {
                 ResultCode result = importOne(VELQUIN_CMD_IMPORT, imports[kBatchedImports + i]);
                 mustBe(result == 0 || result == 20, "import");
               }));

  // Even albums lose one track (the album stays), odd albums go whole.
  const int deletions = std::min(100, library.albums() / 2);
  // Spreads the deletions over the whole library. With 100000 entries there are 10000 albums, so
  // 100 deletions and a stride of 50: albums 0, 100, 200 and so on lose a track, and albums 1,
  // 101, 201 and so on go entirely.
  const int stride = library.albums() / 2 / deletions;
  table.record("delete one track (command 4)", true, size, perOperation(deletions, [&](int i) {
                 int album = 2 * i * stride;
                 mustBe(importOne(VELQUIN_CMD_DELETE, library.trackPath(album * kTracksPerAlbum + 1)) == 0,
                        "track deletion");
               }));
  table.record("delete one album (command 4)", true, size, perOperation(deletions, [&](int i) {
                 mustBe(importOne(VELQUIN_CMD_DELETE, GeneratedLibrary::albumId(2 * i * stride + 1)) == 0,
                        "album deletion");
               }));

  // The callback reads the clock itself and returns seconds, so medianOf compares whole listings,
  // each with its result freed.
  table.record("list every album (the tool's listing)", false, size, medianOf(3, [&] {
                 auto start = Clock::now();
                 ResultTable rows = nullptr;
                 int32_t count = 0, columns = 0;
                 mustBe(VelquinExeQueryRet(kAlbumListing, &rows, &count, &columns) == 0, "album listing");
                 sqlite3_free_table(rows);
                 return since(start);
               }));

  // 0.1 % of the files vanish from folders that stay.
  std::vector<std::string> vanished;
  // Tracks 5, 1005, 2005 and so on lie in albums 0, 100, 200: even ones, which the deletions above
  // leave in place, and at a position they do not touch. The vanished tracks are thus still stored
  // when the sweep looks for them.
  for (int track = 5; track < size; track += 1000) vanished.push_back(library.trackPath(track));
  for (const std::string &path : vanished) fs::remove(path);
  auto start = Clock::now();
  ResultCode swept = VelquinAPI(VELQUIN_CMD_SWEEP, nullptr);
  double sweep = since(start);
  mustBe(swept == 0, "sweep");
  // Only the database is a copy; the track files belong to the generated library, which later runs
  // reuse, so the removed ones are put back empty.
  for (const std::string &path : vanished) touch(path);
  table.record("sweep, 0.1 % vanished (whole sweep)", false, size, sweep);
  table.record("sweep, per stored entry", false, size, sweep / size);

  // The framework lets go of the database before its directory is removed.
  VelquinTerminate();
  fs::remove_all(work);
}

}  // namespace

int main(int argc, char **argv) {
  // The framework's log goes to standard output; the table goes there too,
  // alone: the log is sent to /dev/null while the operations run.
  std::fflush(stdout);
  // Keeps a second descriptor for the real standard output, through which the table is printed at
  // the end. Progress messages use stderr and stay visible.
  int tableOutput = ::dup(STDOUT_FILENO);
  int devNull = ::open("/dev/null", O_WRONLY);
  mustBe(tableOutput >= 0 && devNull >= 0 && ::dup2(devNull, STDOUT_FILENO) >= 0, "redirecting the log");
  ::close(devNull);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 100000, 1000000};
  fs::path root = "/tmp/velquin-scale-bench";
  // One set of import files serves all sizes, since each measurement starts from a fresh database
  // copy that does not know them.
  std::vector<std::string> imports = importFiles(root / "import", kBatchedImports + kSingleImports);
  FigureTable table;
  for (int size : sizes) {
    GeneratedLibrary library(root, size);
    measure(library, root, imports, table);
  }
  // Log text still in the stdio buffer must go to /dev/null before the descriptor is switched
  // back, or it would appear ahead of the table.
  std::fflush(stdout);
  ::dup2(tableOutput, STDOUT_FILENO);
  table.print();
  return 0;
}
