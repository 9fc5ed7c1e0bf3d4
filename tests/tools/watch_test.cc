// `velquin watch` as a running process over a temporary tree: every change
// a user makes reaches the library within a bound (polled, never slept for),
// moved files keep their entries, and the watch limit falls back to scans.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "flow_process.h"
#include "tool_harness.h"
#include "watch_network.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Values of the watched library, read beside the running tool.
class LibraryReader {
 public:
  explicit LibraryReader(std::string path) : path_(std::move(path)) {}
  // Runs `sql` as a host's own writes would, beside the tool's.
  bool execute(const std::string &sql) const {
    sqlite3 *db = nullptr;
    bool done = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
  }

  // The first value of the first row; "<none>" without a row or database.
  std::string value(const std::string &sql) const {
    sqlite3 *db = nullptr;
    std::string result = "<none>";
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt *statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(statement, 0);
        result = text != nullptr ? reinterpret_cast<const char *>(text) : "<null>";
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
  }

  long count(const std::string &sql) const {
    std::string text = value(sql);
    return text == "<none>" || text == "<null>" ? -1 : std::stol(text);
  }

  long storedFiles() const {
    return count(
        "SELECT (SELECT count(*) FROM AudioExtraInfo) + (SELECT count(*) FROM VideoExtraInfo)"
        " + (SELECT count(*) FROM ImageExtraInfo) + (SELECT count(*) FROM Texts)");
  }

  // The id stored for a path, of whichever kind; "<none>" when not stored.
  std::string idOf(const std::string &path) const {
    char *sql = sqlite3_mprintf(
        "SELECT audio_id FROM AudioExtraInfo WHERE filePath=%Q UNION ALL SELECT video_id FROM VideoExtraInfo "
        "WHERE filePath=%Q UNION ALL SELECT image_id FROM ImageExtraInfo WHERE filePath=%Q UNION ALL "
        "SELECT id FROM Texts WHERE filePath=%Q",
        path.c_str(), path.c_str(), path.c_str(), path.c_str());
    std::string id = value(sql);
    sqlite3_free(sql);
    return id;
  }
  bool stored(const std::string &path) const { return idOf(path) != "<none>"; }

  // SQLite's file change counter: one more for every committed write transaction.
  uint32_t commits() const {
    std::ifstream in(path_, std::ios::binary);
    unsigned char bytes[28] = {};
    in.read(reinterpret_cast<char *>(bytes), sizeof bytes);
    return uint32_t(bytes[24]) << 24 | uint32_t(bytes[25]) << 16 | uint32_t(bytes[26]) << 8 | bytes[27];
  }

 private:
  std::string path_;
};

std::string sqlText(const std::string &text) {
  char *sql = sqlite3_mprintf("%Q", text.c_str());
  std::string result(sql);
  sqlite3_free(sql);
  return result;
}

bool eventually(const std::function<bool()> &condition, std::chrono::seconds bound = 20s) {
  auto deadline = Clock::now() + bound;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// The batch lines of the log: "batch N: K imported, ...".
struct BatchLines {
  std::size_t batches = 0, imported = 0;
};
BatchLines batchLines(const std::string &out) {
  BatchLines lines;
  static const std::regex line(R"(^batch \d+: (\d+) imported)", std::regex::multiline);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
    ++lines.batches;
    lines.imported += std::stoul((*it)[1]);
  }
  return lines;
}

class Watch : public ::testing::Test {
 protected:
  Watch() : library(home.path("data/velquin/library.db")) {}

  void TearDown() override {
    if (tool && !stopped) stop();
  }

  // Starts the watch and waits until it has brought the library in step.
  void start(std::vector<std::string> arguments, long expectedFiles) {
    arguments.insert(arguments.begin(), {"watch", "--settle", "0.5"});
    tool = std::make_unique<RunningTool>(home, arguments);
    ASSERT_TRUE(eventually([&] { return library.storedFiles() == expectedFiles; }, 60s))
        << library.storedFiles() << " stored\n"
        << tool->out() << tool->err();
  }

  void stop(int signal = SIGTERM) {
    stopped = true;
    tool->signal(signal);
    std::chrono::milliseconds took{};
    EXPECT_EQ(tool->wait(Clock::now(), took), 128 + signal) << tool->err();
    EXPECT_NE(tool->err().find("stopped"), std::string::npos) << tool->err();
  }

  std::string explain() const { return "\nout:\n" + tool->out() + "\nerr:\n" + tool->err(); }

  ToolHome home;
  LibraryReader library;
  std::unique_ptr<RunningTool> tool;
  bool stopped = false;
};

TEST_F(Watch, TheLibraryFollowsTheTreeThroughEveryKindOfChange) {
  std::string tree = home.copySampleLibrary();
  // A second watched folder standing for a drive's mount point.
  std::string mount = home.path("mnt");
  fs::create_directories(mount);
  fs::copy(tree + "/documents", mount + "/media", fs::copy_options::recursive);
  start({tree, mount}, kSampleFiles + 2);

  // A file copied slowly, in pieces: nothing of it before it is complete.
  std::string slow = tree + "/documents/slow.txt";
  {
    std::ofstream out(slow);
    out << std::string(3000, 'a') << std::flush;
    std::this_thread::sleep_for(1500ms);  // a pause of the copy, longer than the settle time
    EXPECT_FALSE(library.stored(slow)) << "imported half-written" << explain();
    out << std::string(3000, 'b');
  }
  ASSERT_TRUE(eventually([&] {
    return library.value("SELECT fileSize FROM Texts WHERE filePath=" + sqlText(slow)) == "6000";
  })) << explain();

  // A whole folder copied in.
  std::string more = tree + "/more music";
  fs::copy(tree + "/music/Velvet Tide - Harbour Lights", more, fs::copy_options::recursive);
  std::string moreTrack = more + "/01 Low Water.mp3";
  ASSERT_TRUE(eventually([&] { return library.stored(moreTrack) && library.stored(more + "/02 Lantern.mp3"); }))
      << explain();

  // An ".xml" companion arriving after its track is read with it.
  writeText(more + "/01 Low Water.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<velquin-audio><title>Host title</title></velquin-audio>\n");
  ASSERT_TRUE(eventually([&] {
    return library.value("SELECT a.title FROM Audios a JOIN AudioExtraInfo e ON e.audio_id = a.id WHERE e.filePath=" +
                         sqlText(moreTrack)) == "Host title";
  })) << explain();

  // A renamed file and a renamed folder keep their ids and analysis.
  std::string photo = tree + "/" + kSamplePhoto;
  std::string album = tree + "/music/Velvet Tide - Harbour Lights";
  auto analysed = [&] {
    return library.count("SELECT count(*) FROM Images WHERE color IS NOT NULL") == 1 &&
           library.count(
               "SELECT count(*) FROM Audios a JOIN AudioExtraInfo e ON e.audio_id = a.id WHERE mood "
               "IS NOT NULL AND substr(e.filePath, 1, " +
               std::to_string(album.size() + 1) + ")=" + sqlText(album + "/")) == 2;
  };
  ASSERT_TRUE(eventually(analysed, 90s)) << explain();
  std::string photoId = library.idOf(photo);
  std::string colour = library.value("SELECT color FROM Images WHERE id=" + sqlText(photoId));
  std::string track = album + "/01 Low Water.mp3";
  std::string trackId = library.idOf(track);
  std::string mood = library.value("SELECT mood FROM Audios WHERE id=" + sqlText(trackId));

  std::string renamedPhoto = tree + "/photos/harbour at night.jpg";
  fs::rename(photo, renamedPhoto);
  std::string renamedAlbum = tree + "/music/Harbour Lights (remaster)";
  fs::rename(album, renamedAlbum);
  std::string renamedTrack = renamedAlbum + "/01 Low Water.mp3";
  ASSERT_TRUE(eventually([&] { return library.stored(renamedPhoto) && library.stored(renamedTrack); })) << explain();
  EXPECT_EQ(library.idOf(renamedPhoto), photoId);
  EXPECT_EQ(library.value("SELECT color FROM Images WHERE id=" + sqlText(photoId)), colour);
  EXPECT_EQ(library.idOf(renamedTrack), trackId);
  EXPECT_EQ(library.value("SELECT mood FROM Audios WHERE id=" + sqlText(trackId)), mood);
  EXPECT_FALSE(library.stored(photo));
  EXPECT_FALSE(library.stored(track));
  // The copy in "more music" is an album of its own (one folder's album);
  // the renamed folder's album row follows its tracks.
  EXPECT_EQ(library.count("SELECT count(*) FROM Albums"), 2) << "the album row follows its tracks";

  // A deleted file and a deleted folder leave the library.
  fs::remove(tree + "/" + kSampleText);
  fs::remove_all(more);
  ASSERT_TRUE(eventually([&] {
    return !library.stored(tree + "/" + kSampleText) && !library.stored(moreTrack) &&
           !library.stored(more + "/02 Lantern.mp3");
  })) << explain();

  // Replaced content is imported anew.
  writeText(slow, "a shorter text");
  ASSERT_TRUE(eventually([&] {
    return library.value("SELECT fileSize FROM Texts WHERE filePath=" + sqlText(slow)) == "14";
  })) << explain();

  // The drive's files vanish and leave its mount point empty: kept offline.
  std::string mountedText = mount + "/media/notes.txt";
  fs::remove_all(mount + "/media");
  ASSERT_TRUE(eventually([&] { return tool->out().find("offline " + mountedText) != std::string::npos; })) << explain();
  EXPECT_TRUE(library.stored(mountedText));
  EXPECT_TRUE(library.stored(mount + "/media/report.pdf"));

  long expected = kSampleFiles - 1 /* notes.txt */ + 1 /* slow.txt */ + 2 /* the mount's */;
  EXPECT_EQ(library.storedFiles(), expected) << explain();
  stop(SIGINT);
}

TEST_F(Watch, FiveThousandFilesCopiedAtOnceAreImportedOnceInBatches) {
  std::string tree = home.path("tree");
  writeText(tree + "/first.txt", "first");
  start({tree}, 1);
  constexpr int kFiles = 5000;
  TempDir staging;
  for (int i = 0; i < kFiles; ++i)
    writeText(staging.file("bulk/note " + std::to_string(i) + ".txt"), "note " + std::to_string(i));
  // Nothing more may happen in step with the copy.
  ASSERT_TRUE(eventually([&] { return batchLines(tool->out()).batches >= 1; })) << explain();
  BatchLines before = batchLines(tool->out());
  uint32_t commitsBefore = library.commits();

  fs::copy(staging.file("bulk"), tree + "/bulk", fs::copy_options::recursive);
  ASSERT_TRUE(eventually([&] { return library.storedFiles() == kFiles + 1; }, 180s))
      << library.storedFiles() << " stored" << explain();
  ASSERT_TRUE(eventually([&] { return batchLines(tool->out()).imported == kFiles + before.imported; })) << explain();

  std::string out = tool->out();
  BatchLines after = batchLines(out);
  std::size_t batches = after.batches - before.batches;
  EXPECT_LE(batches, kFiles / 200 + 10) << "batches far smaller than the batch size";
  uint32_t commits = library.commits() - commitsBefore;
  EXPECT_GE(commits, 1u);
  EXPECT_LE(commits, batches + 2) << "more commits than batches";
  // Every file once: one line each, one row each.
  std::map<std::string, int> lines;
  static const std::regex imported(R"(^imported (.*)$)", std::regex::multiline);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), imported); it != std::sregex_iterator(); ++it)
    ++lines[(*it)[1]];
  EXPECT_EQ(lines.size(), std::size_t(kFiles + 1));
  for (const auto &[path, times] : lines) EXPECT_EQ(times, 1) << path;
  EXPECT_EQ(library.count("SELECT count(DISTINCT filePath) FROM Texts"), kFiles + 1);
}

TEST_F(Watch, BeyondTheWatchLimitTheFoldersAreScanned) {
  std::string tree = home.path("tree");
  writeText(tree + "/top.txt", "top");
  writeText(tree + "/a/b/deep.txt", "deep");
  fs::create_directories(tree + "/c");
  // Named by a link, as a user's folder often is.
  std::string link = home.path("tree-link");
  fs::create_directory_symlink(tree, link);
  tree = link;
  start({"--max-watches", "1", "--scan-interval", "1", tree}, 2);
  ASSERT_TRUE(eventually([&] { return tool->err().find("fs.inotify.max_user_watches") != std::string::npos; }))
      << explain();
  EXPECT_NE(tool->err().find("scanned every 1 s"), std::string::npos) << tool->err();

  // One in a folder without a watch, one in the watched one.
  writeText(tree + "/a/b/new.txt", "new");
  writeText(tree + "/c/other.txt", "other");
  writeText(tree + "/watched.txt", "watched");
  ASSERT_TRUE(eventually([&] {
    return library.stored(tree + "/a/b/new.txt") && library.stored(tree + "/c/other.txt") &&
           library.stored(tree + "/watched.txt");
  })) << explain();
  // And a file deleted there leaves the library at the next scan.
  fs::remove(tree + "/a/b/deep.txt");
  ASSERT_TRUE(eventually([&] { return !library.stored(tree + "/a/b/deep.txt"); })) << explain();
}

// A FUSE mount of a folder (bindfs): what is changed in the folder itself
// reaches the mount without an inotify event, as a change another machine
// makes on a network share does.
class FuseMirror {
 public:
  FuseMirror(const std::string &source, std::string mountPoint) : mountPoint_(std::move(mountPoint)) {
    fs::create_directories(source);
    fs::create_directories(mountPoint_);
    if (::access("/usr/bin/bindfs", X_OK) != 0) return;
    mounted_ = runProgram("/usr/bin/bindfs", {source, mountPoint_}, {}, "/").exitCode == 0;
  }
  ~FuseMirror() {
    if (mounted_) runProgram("/usr/bin/fusermount", {"-u", "-z", mountPoint_}, {}, "/");
  }
  bool mounted() const { return mounted_; }

 private:
  std::string mountPoint_;
  bool mounted_ = false;
};

TEST_F(Watch, AFolderOnAFuseMountIsPolledAndChangesMadeBehindItAreFound) {
  std::string source = home.path("share"), share = home.path("mnt/share");
  FuseMirror mirror(source, share);
  if (!mirror.mounted()) GTEST_SKIP() << "bindfs cannot mount a FUSE file system here";
  writeText(source + "/first.txt", "first");
  start({"--poll-interval", "1", share}, 1);
  ASSERT_TRUE(eventually([&] { return tool->out().find("polling " + share + " every 1 s") != std::string::npos; }))
      << explain();
  EXPECT_NE(tool->out().find("it is on FUSE"), std::string::npos) << tool->out();

  // Written to the folder behind the mount: no inotify event on the mount.
  auto written = Clock::now();
  writeText(source + "/second.txt", "second");
  ASSERT_TRUE(eventually([&] { return library.stored(share + "/second.txt"); })) << explain();
  // One poll interval, the settle time and the import: well within a few.
  EXPECT_LT(Clock::now() - written, 6s);
  fs::remove(source + "/first.txt");
  ASSERT_TRUE(eventually([&] { return !library.stored(share + "/first.txt"); })) << explain();
  stop();
}

TEST(WatchNetwork, TheFileSystemsInotifyCannotFollowAreToldByTheirType) {
  const std::pair<long long, const char *> cases[] = {
      {0x6969, "NFS"},
      {0x517B, "SMB"},
      {0xFF534D42LL, "CIFS"},
      {0xFE534D42LL, "SMB2"},
      {0x65735546, "FUSE"},
      {0xEF53, nullptr} /* ext4 */,
      {0x01021994, nullptr} /* tmpfs */,
  };
  for (auto [type, name] : cases) {
    std::optional<std::string> told = tool::unwatchableFileSystem(type);
    EXPECT_EQ(told.value_or("local"), name != nullptr ? name : "local") << std::hex << type;
  }
}

TEST_F(Watch, OnceBringsTheLibraryInStepWithWhatChangedMeanwhile) {
  std::string tree = home.copySampleLibrary();
  ToolRun first = home.run({"watch", "--once", tree});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(library.storedFiles(), kSampleFiles);
  std::string photo = tree + "/" + kSamplePhoto;
  std::string photoId = library.idOf(photo);

  // While nobody watched: a file moved to another folder, one deleted.
  std::string moved = tree + "/documents/harbour.jpg";
  fs::rename(photo, moved);
  fs::remove(tree + "/" + kSampleText);
  ToolRun second = home.run({"watch", "--once", tree});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(library.idOf(moved), photoId) << second.out;
  EXPECT_FALSE(library.stored(photo));
  EXPECT_FALSE(library.stored(tree + "/" + kSampleText));
  EXPECT_EQ(library.storedFiles(), kSampleFiles - 1);
}

// Quick renames in a row, each one before the watch applied the last: the
// entry follows the file to its last name, with its id (and so its
// ratings and play counts), however many names it passed through.
TEST_F(Watch, ARenameChainKeepsTheEntry) {
  std::string tree = home.copySampleLibrary();
  start({tree}, kSampleFiles);
  std::string photo = tree + "/" + kSamplePhoto, track = tree + "/" + kSampleTrack1;
  std::string photoId = library.idOf(photo), trackId = library.idOf(track);
  std::string second = tree + "/photos/b.jpg", third = tree + "/photos/c.jpg", away = track + ".away.mp3";
  fs::rename(photo, second);
  fs::rename(second, third);
  fs::rename(track, away);  // and back again
  fs::rename(away, track);
  ASSERT_TRUE(eventually([&] { return library.stored(third) && !library.stored(photo); })) << explain();
  EXPECT_EQ(library.idOf(third), photoId) << explain();
  EXPECT_FALSE(library.stored(second));
  EXPECT_EQ(library.idOf(track), trackId) << explain();
  EXPECT_FALSE(library.stored(away));
  EXPECT_EQ(library.storedFiles(), kSampleFiles);
}

// The kernel's queue of one inotify instance holds as many events as
// fs.inotify.max_queued_events said when the instance was made. Set small
// while the tool starts and restored at once (root only), it makes the
// tool's queue overflow under a burst of renames.
class SmallEventQueue {
 public:
  explicit SmallEventQueue(int events) {
    std::ifstream in(kPath);
    if (!(in >> saved_)) return;
    std::ofstream out(kPath);
    set_ = static_cast<bool>(out << events);
  }
  ~SmallEventQueue() { restore(); }
  SmallEventQueue(const SmallEventQueue &) = delete;
  SmallEventQueue &operator=(const SmallEventQueue &) = delete;
  bool set() const { return set_; }
  void restore() {
    if (!set_) return;
    std::ofstream out(kPath);
    out << saved_;
    set_ = false;
  }

 private:
  static constexpr const char *kPath = "/proc/sys/fs/inotify/max_queued_events";
  long saved_ = 0;
  bool set_ = false;
};

// 300 files renamed in one burst, far more events than the queue holds: the
// overflow's rescan matches every new name to its old entry by the file
// itself, not by its name, so that each keeps its id and its ratings.
TEST_F(Watch, ThreeHundredRenamesThroughAnEventQueueOverflowLoseNoEntry) {
  constexpr int kFiles = 300;
  std::string tree = home.path("tree");
  std::ifstream sample(sampleLibrary() + "/" + kSampleTrack1, std::ios::binary);
  std::string track((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(track.empty());
  auto name = [&](const char *prefix, int i) { return tree + "/music/" + prefix + std::to_string(i) + ".mp3"; };
  for (int i = 0; i < kFiles; ++i)
    writeText(name("track ", i), track + std::string(static_cast<std::size_t>(i) + 1, 'x'));
  SmallEventQueue queue(16);
  if (!queue.set()) GTEST_SKIP() << "fs.inotify.max_queued_events cannot be set here";
  // Restored as soon as the tool watches (its instance keeps its 16): other
  // programs' instances made meanwhile would get the small queue too.
  tool = std::make_unique<RunningTool>(home, std::vector<std::string>{"watch", "--settle", "0.5", tree});
  bool watching = eventually([&] { return tool->out().find("watching ") != std::string::npos; });
  queue.restore();
  ASSERT_TRUE(watching) << explain();
  ASSERT_TRUE(eventually([&] { return library.storedFiles() == kFiles; }, 60s)) << explain();

  std::vector<std::string> ids;
  std::string rate = "BEGIN;";
  for (int i = 0; i < kFiles; ++i) {
    ids.push_back(library.idOf(name("track ", i)));
    ASSERT_NE(ids.back(), "<none>") << name("track ", i);
    rate += "INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES ('test', " +
            std::to_string(i % 5 + 1) + ", " + sqlText(ids.back()) + ");";
  }
  ASSERT_TRUE(library.execute(rate + "COMMIT;"));

  // The tool held still while the burst happens: its queue keeps the first
  // 16 events, then overflows.
  tool->signal(SIGSTOP);
  for (int i = 0; i < kFiles; ++i) fs::rename(name("track ", i), name("renamed ", i));
  tool->signal(SIGCONT);
  ASSERT_TRUE(eventually(
      [&] {
        for (int i = 0; i < kFiles; ++i)
          if (!library.stored(name("renamed ", i))) return false;
        return library.storedFiles() == kFiles;
      },
      120s))
      << library.storedFiles() << " stored" << explain();
  ASSERT_NE(tool->out().find("event queue overflowed"), std::string::npos) << "no overflow was forced" << explain();
  int lost = 0;
  for (int i = 0; i < kFiles; ++i) {
    if (library.idOf(name("renamed ", i)) != ids[i]) ++lost;
    EXPECT_EQ(library.value("SELECT ratingValue FROM Audio_Ratings WHERE ratingSystem='test' AND audio_id=" +
                            sqlText(ids[i])),
              std::to_string(i % 5 + 1))
        << i;
  }
  EXPECT_EQ(lost, 0) << explain();
}

// A drive really unmounted under the watch, and mounted again: a tmpfs in a
// mount namespace of the tool's own (skipped where that cannot be made).
TEST(WatchMount, AnUnmountedDriveIsKeptOfflineAndSeenAgainWhenMounted) {
  constexpr int kCannotMount = 77;
  ToolHome home;
  LibraryReader library(home.path("data/velquin/library.db"));
  std::string tree = home.path("tree"), drive = home.path("tree/drive");
  writeText(tree + "/local.txt", "local");
  fs::create_directories(drive);
  TempDir capture;
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const std::string &entry : home.environment()) env.push_back(entry);
  std::string binary = toolBinary();
  std::vector<std::string> arguments{binary, "watch", "--settle", "0.5", tree};
  pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=8m") != 0)
      ::_exit(kCannotMount);
    { std::ofstream(drive + "/on the drive.txt") << "kept while the drive is away"; }
    int out = ::open(capture.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(capture.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(home.root().c_str()) != 0) ::_exit(126);
    std::vector<char *> argv, envp;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string &entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  auto exited = [&] { return ::waitpid(child, &status, WNOHANG) == child; };
  bool gone = false;
  ASSERT_TRUE(eventually([&] { return (gone = exited()) || library.storedFiles() == 2; }, 60s));
  if (gone && WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
    GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
  ASSERT_FALSE(gone) << readText(capture.file("err"));

  std::string onDrive = drive + "/on the drive.txt";
  ToolRun unmounted =
      runProgram("/usr/bin/nsenter", {"-t", std::to_string(child), "-m", "umount", drive}, {}, home.root());
  if (unmounted.exitCode != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    GTEST_SKIP() << "cannot unmount inside the tool's namespace: " << unmounted.err;
  }
  EXPECT_TRUE(eventually([&] {
    return readText(capture.file("out")).find("offline " + drive + ": unmounted") != std::string::npos;
  })) << readText(capture.file("out"))
      << readText(capture.file("err"));
  // Events of the unmounted drive must not pass for deletions: still there.
  writeText(tree + "/after.txt", "after");
  EXPECT_TRUE(eventually([&] { return library.stored(tree + "/after.txt"); }));
  EXPECT_TRUE(library.stored(onDrive));

  // Mounted again, with other files: seen at once, not at the next scan (a minute away).
  std::string back = drive + "/back.txt";
  ToolRun mounted = runProgram("/usr/bin/nsenter",
                               {"-t", std::to_string(child), "-m", "/bin/sh", "-c",
                                "mount -t tmpfs -o size=8m tmpfs '" + drive + "' && echo back > '" + back + "'"},
                               {}, home.root());
  ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
  EXPECT_TRUE(eventually([&] { return library.stored(back) && !library.stored(onDrive); }))
      << readText(capture.file("out")) << readText(capture.file("err"));
  ::kill(child, SIGTERM);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
}

}  // namespace
}  // namespace velquin::testing
