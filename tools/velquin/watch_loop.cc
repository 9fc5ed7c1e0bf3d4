#include "watch_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/ranges.h>

#include "config.h"
#include "console.h"
#include "errors.h"
#include "file_descriptor.h"
#include "interrupt.h"
#include "library_access.h"
#include "rescan_walk.h"
#include "wait.h"
#include "walk.h"
#include "watch_changes.h"
#include "watch_network.h"

namespace velquin::tool {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A closed file waits this long for a reopening before it counts as complete.
constexpr auto kCloseGrace = std::chrono::milliseconds(200);
// Ready changes wait for a pause in the events this long, to fill a batch...
constexpr auto kQuiet = std::chrono::milliseconds(300);
// ...but not longer than this.
constexpr auto kLongestWait = std::chrono::seconds(2);
// IN_MOVED_FROM without its IN_MOVED_TO after this long: moved out.
constexpr auto kMovePairing = std::chrono::milliseconds(500);
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr auto kWriterWake = std::chrono::seconds(1);
constexpr auto kRetryDelay = std::chrono::seconds(5);

bool isUnder(const std::string &path, const std::string &directory) {
  if (directory == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/';
}
bool atOrUnder(const std::string &path, const std::string &directory) {
  return path == directory || isUnder(path, directory);
}

std::string parentOf(const std::string &path) {
  std::size_t at = path.rfind('/');
  if (at == std::string::npos || path == "/") return "";
  return at == 0 ? "/" : path.substr(0, at);
}

std::string joined(const std::string &directory, const std::string &name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

bool isDirectory(const std::string &path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// Which directory a path names now: a drive mounted over a folder (or
// taken away from it) gives the path another one.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity &) const = default;
};
std::optional<Identity> identityOf(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

// The kernel's mount table, which tells by POLLPRI that it changed.
class MountTable {
 public:
  MountTable() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) { drain(); }

  bool changed() {
    if (!fd_) return false;
    pollfd ready{fd_.get(), POLLPRI, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLPRI | POLLERR)) == 0) return false;
    drain();
    return true;
  }

 private:
  // Read to the end, which is what lets the next change be told.
  void drain() {
    if (!fd_ || ::lseek(fd_.get(), 0, SEEK_SET) < 0) return;
    char buffer[8192];
    while (::read(fd_.get(), buffer, sizeof buffer) > 0) {
    }
  }
  Descriptor fd_;
};

bool entryExists(const std::string &path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool isMountPoint(const std::string &directory) {
  struct stat own {};
  struct stat parent {};
  if (::stat(directory.c_str(), &own) != 0 || ::stat((directory + "/..").c_str(), &parent) != 0) return false;
  return own.st_dev != parent.st_dev;
}

bool emptyOrMissing(const std::string &directory) {
  std::error_code error;
  fs::directory_iterator it(directory, error);
  return error || it == fs::directory_iterator();
}

// Modified within the last `window`: possibly still being written.
bool recentlyModified(const std::string &path, std::chrono::duration<double> window) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  auto modified =
      std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
  return std::chrono::system_clock::now() - modified < window;
}

template <typename Map, typename Key>
void rekeyUnder(Map &map, const std::string &from, const std::string &to, Key key) {
  std::vector<typename Map::value_type> moved;
  for (auto it = map.begin(); it != map.end();) {
    if (atOrUnder(key(*it), from)) {
      moved.push_back(*it);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  for (auto &entry : moved) {
    typename Map::value_type renamed{to + key(entry).substr(from.size()), entry.second};
    map.insert(std::move(renamed));
  }
}

struct PendingFile {
  Clock::time_point last;
  bool writing = false;  // written to since its last close
  bool closed = false;   // closed after writing, or moved in whole
  bool renewed = false;  // a companion arrived
};

struct MoveStart {
  std::string path;
  bool directory = false;
  Clock::time_point at;
};

class Watcher {
 public:
  Watcher(const WatchOptions &options, const MediaTypes &types, WatchBackend *backend, std::string thumbnails,
          OwnFolders own)
      : options_(options),
        types_(types),
        backend_(backend),
        thumbnails_(std::move(thumbnails)),
        own_(std::move(own)),
        settle_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.settleSeconds))) {
    for (const std::string &path : options.paths) {
      std::string root = absolutePath(path);
      std::error_code error;
      if (fs::exists(fs::symlink_status(root, error)) && !fs::is_directory(fs::status(root, error)))
        fail(kExitUsage, "{} is not a directory: watch takes directories", path);
      if (roots_.insert(root).second) rootOrder_.push_back(root);
    }
  }

  int run() {
    std::vector<std::string> present;
    for (const std::string &root : rootOrder_) {
      if (!emptyOrMissing(root)) {
        present.push_back(root);
        continue;
      }
      // An empty folder may be the mount point of a drive not mounted yet:
      // a watch of it would not see the drive arrive.
      warn("{} is {}: its entries are kept, and it is looked at again when a drive is mounted and every {} s", root,
           isDirectory(root) ? "empty" : "not there", options_.scanIntervalSeconds);
      uncovered_.insert(root);
    }
    if (!options_.once) {
      for (const std::string &root : present) watchTree(root, false);
      logLine(LogLevel::Normal, fmt::format("watching {} folder{} under {}", watchOf_.size(),
                                            watchOf_.size() == 1 ? "" : "s", fmt::join(present, ", ")));
    }
    bringInStep(present, true);
    if (options_.once) return finishOnce();

    auto lastScan = Clock::now();
    auto lastPoll = Clock::now();
    auto lastWake = Clock::now();
    bool more = false;
    while (!interrupted()) {
      // While batches are ready the events are only looked at, not waited for.
      for (const RawEvent &event : backend_->read(more ? std::chrono::milliseconds(0) : kTick)) handle(event);
      if (rescan_) rescanEverything();
      if (mounts_.changed()) mountsChanged();
      more = flush(false);
      dispatch(EventInbox::take(std::chrono::milliseconds(0)));
      auto now = Clock::now();
      if (now - lastWake >= kWriterWake) {
        lastWake = now;
        if (std::optional<PendingAnalysis> pending = pendingAnalysis(); pending && pending->waiting > 0)
          VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
      }
      if (!polled_.empty() && now - lastPoll >= std::chrono::seconds(options_.pollIntervalSeconds)) {
        pollTrees();
        lastPoll = Clock::now();
      }
      if (!uncovered_.empty() && now - lastScan >= std::chrono::seconds(options_.scanIntervalSeconds)) {
        scanUncovered();
        lastScan = Clock::now();
      }
    }
    std::fflush(Console::out());
    warn("stopped; every batch applied so far is committed");
    return interruptExitCode();
  }

 private:
  bool excluded(const std::string &path) const {
    return (!thumbnails_.empty() && atOrUnder(path, thumbnails_)) || own_.which(path).has_value();
  }
  bool isMedia(const std::string &path) const { return types_.classify(path) != VELQUIN_KIND_UNSUPPORTED; }

  // ---- the watched tree ----

  // Watches `directory` and every directory below it (links are not
  // followed). With `collect`, the files found are taken as new: a folder
  // copied in holds files made before its watch was.
  void watchTree(const std::string &directory, bool collect) {
    std::vector<std::string> stack{directory};
    while (!stack.empty()) {
      std::string dir = std::move(stack.back());
      stack.pop_back();
      if (excluded(dir)) continue;
      if (polledInstead(dir)) continue;
      int watch = backend_->addWatch(dir);
      if (watch == -ENOSPC) {
        limitReached(dir);
        if (collect) collectFiles(dir);
        continue;
      }
      if (watch < 0) {
        if (watch != -ENOENT && watch != -ENOTDIR) {
          warn("cannot watch {}: {}; it is scanned every {} s instead", dir, std::strerror(-watch),
               options_.scanIntervalSeconds);
          uncovered_.insert(dir);
        }
        continue;
      }
      // The same directory under another path (a rename not seen as one):
      // the watch is the directory's, so its old path goes.
      if (auto known = dirOf_.find(watch); known != dirOf_.end() && known->second != dir) watchOf_.erase(known->second);
      dirOf_[watch] = dir;
      watchOf_[dir] = watch;
      if (std::optional<Identity> identity = identityOf(dir)) identities_[watch] = *identity;
      std::error_code error;
      for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::string path = it->path().string();
        std::error_code statusError;
        fs::file_status status = it->symlink_status(statusError);
        if (fs::is_directory(status))
          stack.push_back(path);
        else if (collect)
          noteFile(path, false, false);
      }
    }
  }

  // A folder inotify cannot follow (a network file system, a FUSE mount,
  // or every folder with --poll) is polled instead: rescanned every poll
  // interval, with all below it. Said once per folder, at once.
  bool polledInstead(const std::string &dir) {
    for (const std::string &polled : polled_)
      if (atOrUnder(dir, polled)) return true;
    std::optional<std::string> system = options_.poll ? std::nullopt : unwatchableFileSystemOf(dir);
    if (!options_.poll && !system) return false;
    polled_.insert(dir);
    logLine(LogLevel::Normal,
            system ? fmt::format("polling {} every {} s: it is on {} (a network or FUSE file system), whose changes "
                                 "made elsewhere inotify does not report",
                                 dir, options_.pollIntervalSeconds, *system)
                   : fmt::format("polling {} every {} s", dir, options_.pollIntervalSeconds));
    return true;
  }

  // The polled trees brought in step: new and changed files imported, and
  // entries whose files are gone there removed.
  void pollTrees() {
    std::vector<std::string> present;
    for (const std::string &dir : polled_)
      if (!emptyOrMissing(dir)) present.push_back(dir);
    if (present.empty()) return;
    logLine(LogLevel::Verbose, fmt::format("polling {}", fmt::join(present, ", ")));
    bringInStep(present, false);
    for (const std::string &dir : present)
      for (const std::string &stored : storedPathsUnder(dir))
        if (!entryExists(stored)) fileRemoved(stored, false);
  }

  // The files of a tree that has no watch, taken as new.
  void collectFiles(const std::string &directory) {
    for (const MediaFile &file : walkPaths({directory}, types_, WalkOptions{1, false, &own_}).files)
      if (file.kind != VELQUIN_KIND_UNSUPPORTED && !excluded(file.path)) noteFile(file.path, false, false);
  }

  void limitReached(const std::string &directory) {
    uncovered_.insert(directory);
    if (toldLimit_) return;
    toldLimit_ = true;
    warn(
        "the inotify watch limit is reached ({}): {} and the folders below it are not watched, and are "
        "scanned every {} s instead; raise fs.inotify.max_user_watches (sysctl) to follow every folder at once",
        backend_->limitWords(), directory, options_.scanIntervalSeconds);
  }

  void forgetTree(const std::string &directory) {
    for (auto it = watchOf_.begin(); it != watchOf_.end();) {
      if (atOrUnder(it->first, directory)) {
        backend_->removeWatch(it->second);
        dirOf_.erase(it->second);
        identities_.erase(it->second);
        it = watchOf_.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(uncovered_, [&](const std::string &dir) { return isUnder(dir, directory); });
    std::erase_if(pending_, [&](const auto &entry) { return isUnder(entry.first, directory); });
  }

  void renameTree(const std::string &from, const std::string &to) {
    auto path = [](const auto &entry) -> const std::string & { return entry.first; };
    rekeyUnder(watchOf_, from, to, path);
    for (const auto &[dir, watch] : watchOf_) dirOf_[watch] = dir;
    rekeyUnder(pending_, from, to, path);
    std::set<std::string> uncovered;
    for (const std::string &dir : uncovered_)
      uncovered.insert(atOrUnder(dir, from) ? to + dir.substr(from.size()) : dir);
    uncovered_ = std::move(uncovered);
    for (Move &move : moves_)
      if (isUnder(move.to, from)) move.to = to + move.to.substr(from.size());
  }

  // ---- events ----

  void handle(const RawEvent &event) {
    if (event.mask & IN_Q_OVERFLOW) {
      rescan_ = true;
      return;
    }
    auto found = dirOf_.find(event.watch);
    if (found == dirOf_.end()) return;
    const std::string dir = found->second;
    if (event.mask & IN_IGNORED) {
      if (auto known = watchOf_.find(dir); known != watchOf_.end() && known->second == event.watch)
        watchOf_.erase(known);
      identities_.erase(event.watch);
      dirOf_.erase(found);
      return;
    }
    if (event.mask & IN_UNMOUNT) {
      unmounted(dir);
      return;
    }
    if (event.name.empty()) {
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && roots_.count(dir)) rootGone(dir);
      return;
    }
    std::string path = joined(dir, event.name);
    if (excluded(path)) return;
    lastEvent_ = Clock::now();
    if (event.mask & IN_ISDIR) {
      directoryEvent(event, path);
      return;
    }
    if (event.mask & IN_MOVED_FROM) {
      moveStarts_[event.cookie] = {path, false, lastEvent_};
    } else if (event.mask & IN_MOVED_TO) {
      if (std::optional<MoveStart> start = takeMoveStart(event.cookie))
        fileMoved(start->path, path);
      else
        noteFile(path, false, true);
    } else if (event.mask & IN_DELETE) {
      fileRemoved(path, false);
    } else if (event.mask & IN_MODIFY) {
      noteFile(path, true, false);
    } else if (event.mask & IN_CLOSE_WRITE) {
      noteFile(path, false, true);
    } else if (event.mask & (IN_CREATE | IN_ATTRIB)) {
      noteFile(path, false, false);
    }
  }

  void directoryEvent(const RawEvent &event, const std::string &path) {
    if (event.mask & IN_MOVED_FROM) {
      moveStarts_[event.cookie] = {path, true, lastEvent_};
    } else if (event.mask & IN_MOVED_TO) {
      std::optional<MoveStart> start = takeMoveStart(event.cookie);
      if (start && start->directory)
        directoryMoved(start->path, path);
      else
        watchTree(path, true);
    } else if (event.mask & IN_CREATE) {
      watchTree(path, true);
    } else if (event.mask & IN_DELETE) {
      forgetTree(path);
      for (const std::string &stored : storedPathsUnder(path)) removals_[stored] = false;
    }
  }

  std::optional<MoveStart> takeMoveStart(uint32_t cookie) {
    auto found = moveStarts_.find(cookie);
    if (found == moveStarts_.end()) return std::nullopt;
    MoveStart start = found->second;
    moveStarts_.erase(found);
    return start;
  }

  // A file that appeared, was written to or closed.
  void noteFile(const std::string &path, bool writing, bool closed) {
    auto now = Clock::now();
    if (!isMedia(path)) {
      // A companion counts once it is complete.
      if (!isCompanionName(path) || writing) return;
      for (const std::string &owner : ownersOfCompanion(path, types_)) {
        PendingFile &file = pending_[owner];
        file.last = now;
        file.closed = file.closed || closed;
        file.renewed = true;
      }
      return;
    }
    removals_.erase(path);
    PendingFile &file = pending_[path];
    file.last = now;
    if (writing) {
      file.writing = true;
      file.closed = false;
    } else if (closed) {
      file.writing = false;
      file.closed = true;
    }
  }

  void fileMoved(const std::string &from, const std::string &to) {
    if (!isMedia(from)) {
      noteFile(to, false, true);
      return;
    }
    // Command 24 decides: the entry follows, or the new file is imported.
    pending_.erase(from);
    removals_.erase(from);
    // A rename of a file whose last rename is not applied yet: the entry
    // goes from its stored path straight to the newest name (applied one by
    // one, the first move would find no file at its name, and the entry
    // would be swept and made anew). Back at the stored name, nothing moves.
    for (auto it = moves_.begin(); it != moves_.end(); ++it) {
      if (it->to != from) continue;
      if (it->from == to)
        moves_.erase(it);
      else
        it->to = to;
      return;
    }
    moves_.push_back({from, to});
  }

  void fileRemoved(const std::string &path, bool definite) {
    if (!isMedia(path)) return;
    pending_.erase(path);
    removals_[path] = definite;
  }

  void directoryMoved(const std::string &from, const std::string &to) {
    renameTree(from, to);
    for (const std::string &stored : storedPathsUnder(from)) {
      removals_.erase(stored);
      moves_.push_back({stored, to + stored.substr(from.size())});
    }
  }

  void movedOut(const MoveStart &start) {
    if (start.directory) {
      forgetTree(start.path);
      for (const std::string &stored : storedPathsUnder(start.path)) removals_[stored] = true;
    } else {
      fileRemoved(start.path, true);
    }
  }

  void unmounted(const std::string &directory) {
    // Every watch of the drive tells; the topmost one stands for them all.
    bool inside = false, told = false;
    for (const std::string &dir : uncovered_) {
      inside = inside || isUnder(directory, dir);
      told = told || isUnder(dir, directory);
    }
    forgetTree(directory);
    if (inside) return;
    uncovered_.insert(directory);
    if (!told)
      logLine(LogLevel::Normal, fmt::format("offline {}: unmounted; its entries are kept, and it is scanned every {} s "
                                            "until it is back",
                                            directory, options_.scanIntervalSeconds));
  }

  void rootGone(const std::string &root) {
    forgetTree(root);
    uncovered_.insert(root);
    logLine(LogLevel::Normal, fmt::format("offline {}: the folder is gone; its entries are kept, and it is scanned "
                                          "every {} s until it is back",
                                          root, options_.scanIntervalSeconds));
  }

  // ---- batches ----

  bool due(const PendingFile &file, Clock::time_point now) const {
    if (file.writing) return false;
    return now - file.last >= (file.closed ? Clock::duration(kCloseGrace) : settle_);
  }

  // The sweep's rule for a file that is gone: kept when the folder that
  // holds its tree (a watched folder, or a mount point) is empty or gone.
  bool keptOffline(const std::string &path) const {
    for (std::string dir = parentOf(path); !dir.empty(); dir = parentOf(dir)) {
      if (roots_.count(dir) || (isDirectory(dir) && isMountPoint(dir))) return emptyOrMissing(dir);
      if (dir == "/") break;
    }
    return false;
  }

  // Applies a batch when one is ready; answers whether a full one applied,
  // so that more may be ready at once.
  bool flush(bool force) {
    auto now = Clock::now();
    for (auto it = moveStarts_.begin(); it != moveStarts_.end();) {
      if (force || now - it->second.at >= kMovePairing) {
        movedOut(it->second);
        it = moveStarts_.erase(it);
      } else {
        ++it;
      }
    }
    std::size_t ready = moves_.size() + removals_.size();
    for (const auto &entry : pending_)
      if (due(entry.second, now)) ++ready;
    if (ready == 0) {
      readySince_.reset();
      // Once the moves are over: one look at the whole library is enough.
      if (analysisAfterMoves_) {
        analysisAfterMoves_ = false;
        queueMissingAnalysis();
      }
      return false;
    }
    if (!readySince_) readySince_ = now;
    if (now < retryAt_) return false;
    std::size_t limit = static_cast<std::size_t>(options_.batchSize);
    if (!force && ready < limit && now - lastEvent_ < kQuiet && now - *readySince_ < kLongestWait) return false;

    ChangeBatch batch;
    while (!moves_.empty() && batch.size() < limit) {
      batch.moves.push_back(moves_.front());
      moves_.pop_front();
    }
    for (auto it = pending_.begin(); it != pending_.end() && batch.size() < limit;) {
      if (!due(it->second, now)) {
        ++it;
        continue;
      }
      batch.imports.push_back(it->first);
      if (it->second.renewed) batch.renewed.insert(it->first);
      it = pending_.erase(it);
    }
    for (auto it = removals_.begin(); it != removals_.end() && batch.size() < limit;) {
      if (!it->second && keptOffline(it->first)) {
        logLine(LogLevel::Normal, fmt::format("offline {} (kept: its drive or folder is not there)", it->first));
      } else {
        batch.removals.push_back(it->first);
      }
      it = removals_.erase(it);
    }
    readySince_.reset();
    if (batch.empty()) return false;
    BatchOutcome outcome = applyBatch(batch, types_, ++batches_);
    failures_ += outcome.failed;
    if (!outcome.committed)
      requeue(batch);
    else if (!batch.moves.empty())
      analysisAfterMoves_ = true;
    return outcome.committed && batch.size() >= limit;
  }

  // A batch that was not stored is tried again a little later.
  void requeue(const ChangeBatch &batch) {
    retryAt_ = Clock::now() + kRetryDelay;
    for (const auto &move : batch.moves) moves_.push_back(move);
    for (const std::string &path : batch.imports) {
      PendingFile &file = pending_[path];
      file.closed = true;
      file.renewed = batch.renewed.count(path) > 0;
    }
    for (const std::string &path : batch.removals) removals_[path] = true;
  }

  // A file moved while its analysis was under way gets its result under the
  // new path only from a new analysis.
  void queueMissingAnalysis() {
    ResultCode queued = VelquinAPI(VELQUIN_CMD_QUEUE_MISSING_ANALYSIS, nullptr);
    if (queued != 0 && queued != VELQUIN_NO_ROW)
      warn("cannot queue the files that lack their analysis: {}", failureWords(queued));
  }

  // ---- bringing the library in step ----

  void applyInBatches(std::vector<Move> moves, const std::vector<std::string> &imports) {
    std::size_t limit = static_cast<std::size_t>(options_.batchSize);
    std::size_t nextImport = 0;
    while ((!moves.empty() || nextImport < imports.size()) && !interrupted()) {
      ChangeBatch batch;
      while (!moves.empty() && batch.size() < limit) {
        batch.moves.push_back(moves.back());
        moves.pop_back();
      }
      while (nextImport < imports.size() && batch.size() < limit) batch.imports.push_back(imports[nextImport++]);
      BatchOutcome outcome = applyBatch(batch, types_, ++batches_);
      failures_ += outcome.failed;
      if (!outcome.committed) requeue(batch);
    }
  }

  // The sweep's entries (events 8 and 16, or 8 alone), the rest dispatched.
  void sweep(int32_t command, std::vector<std::string> *gone, bool log) {
    dispatch(EventInbox::take(std::chrono::milliseconds(0)));
    ResultCode result = VelquinAPI(command, nullptr);
    if (result != 0 && result != VELQUIN_NO_ROW) warn("the sweep failed: {}", failureWords(result));
    std::vector<FrameworkEvent> others;
    for (FrameworkEvent &event : EventInbox::take(std::chrono::milliseconds(0))) {
      if (event.code == VELQUIN_EVENT_SWEEP_REMOVED) {
        if (gone != nullptr) gone->push_back(event.path);
        if (log) logLine(LogLevel::Normal, fmt::format("removed {} (gone from disk)", event.path));
      } else if (event.code == VELQUIN_EVENT_SWEEP_OFFLINE) {
        if (gone != nullptr) gone->push_back(event.path);
        if (log)
          logLine(LogLevel::Normal, fmt::format("offline {} (kept: its drive or folder is not there)", event.path));
      } else {
        others.push_back(std::move(event));
      }
    }
    dispatch(others);
  }

  void bringInStep(const std::vector<std::string> &directories, bool sweepAfter) {
    // What the sweep would remove or keep as offline may have moved within
    // the trees meanwhile: a new file of the same name is tried as its move.
    std::vector<std::string> vanished;
    if (sweepAfter) sweep(VELQUIN_CMD_SWEEP_DRY_RUN, &vanished, false);
    std::multimap<std::string, std::string> vanishedByName;
    for (const std::string &path : vanished) vanishedByName.emplace(fs::path(path).filename().string(), path);

    // The stored, unchanged files are told first, by their status alone:
    // they are neither imported nor tried as moves.
    RescanWalk rescan = walkForRescan(directories, types_, 0, &own_);
    const WalkResult &walk = rescan.walk;
    for (const Unreadable &item : walk.unreadable) warn("cannot read {}: {}", item.path, item.reason);
    std::vector<Move> moves;
    std::vector<std::string> imports;
    for (std::size_t index = 0; index < walk.files.size(); ++index) {
      const MediaFile &file = walk.files[index];
      if (rescan.unchanged[index] || file.kind == VELQUIN_KIND_UNSUPPORTED || excluded(file.path)) continue;
      if (!options_.once && recentlyModified(file.path, settle_)) {
        noteFile(file.path, false, false);  // may still be being written
        continue;
      }
      auto candidate = vanishedByName.find(fs::path(file.path).filename().string());
      if (candidate != vanishedByName.end() && !isStored(file.path)) {
        moves.push_back({candidate->second, file.path, true});
        vanishedByName.erase(candidate);
        continue;
      }
      imports.push_back(file.path);
    }
    std::size_t unchanged = std::count(rescan.unchanged.begin(), rescan.unchanged.end(), 1);
    if (unchanged > 0) logLine(LogLevel::Verbose, fmt::format("{} files unchanged", unchanged));
    applyInBatches(std::move(moves), imports);
    if (interrupted()) return;
    if (sweepAfter) sweep(VELQUIN_CMD_SWEEP, nullptr, true);
    queueMissingAnalysis();
  }

  void rescanEverything() {
    rescan_ = false;
    logLine(LogLevel::Normal, "the kernel's event queue overflowed: bringing the library in step again");
    (void)flush(true);
    std::vector<std::string> present;
    for (const std::string &root : rootOrder_)
      if (isDirectory(root) && !uncovered_.count(root)) present.push_back(root);
    for (const std::string &root : present) watchTree(root, false);
    bringInStep(present, true);
  }

  // The folders without a watch: watched when that works now, and scanned.
  void scanUncovered() {
    std::vector<std::string> directories(uncovered_.begin(), uncovered_.end());
    uncovered_.clear();
    scanTrees(directories);
  }

  // Watched when that works now, brought in step, and what is gone there
  // goes; a tree still missing or empty stays in the scan list.
  void scanTrees(const std::vector<std::string> &directories) {
    std::vector<std::string> present;
    for (const std::string &dir : directories) {
      if (emptyOrMissing(dir)) {
        // Still not there; a watch of an empty mount point would not see
        // the drive mounted over it again, a scan does.
        uncovered_.insert(dir);
        continue;
      }
      watchTree(dir, false);
      present.push_back(dir);
    }
    if (present.empty()) return;
    logLine(LogLevel::Verbose, fmt::format("scanning {}", fmt::join(present, ", ")));
    bringInStep(present, false);
    // Only these trees, not a sweep of the whole library at every scan: what
    // is gone goes as a deletion seen by a watch would.
    for (const std::string &dir : present)
      for (const std::string &stored : storedPathsUnder(dir))
        if (!entryExists(stored)) fileRemoved(stored, false);
  }

  // A drive mounted or taken away: a watched folder that names another
  // directory now is watched anew (or is offline when it is empty), and
  // the folders waiting for their drive are looked at at once.
  void mountsChanged() {
    std::vector<std::string> replaced;
    for (const auto &[dir, watch] : watchOf_) {
      auto known = identities_.find(watch);
      std::optional<Identity> now = identityOf(dir);
      if (known != identities_.end() && now && !(*now == known->second)) replaced.push_back(dir);
    }
    // The topmost of each replaced tree stands for the folders below it.
    std::sort(replaced.begin(), replaced.end());
    std::vector<std::string> tops;
    for (const std::string &dir : replaced)
      if (tops.empty() || !isUnder(dir, tops.back())) tops.push_back(dir);
    std::vector<std::string> directories(uncovered_.begin(), uncovered_.end());
    uncovered_.clear();
    for (const std::string &dir : tops) {
      if (emptyOrMissing(dir)) {
        unmounted(dir);
        continue;
      }
      forgetTree(dir);
      directories.push_back(dir);
    }
    scanTrees(directories);
  }

  int finishOnce() {
    if (interrupted()) return interruptExitCode();
    AnalysisCounts counts;
    WaitOptions wait{std::chrono::seconds(0), Progress::Style::Quiet};
    WaitEnd end = waitForAnalysis(counts, wait, &Watcher::analysisListener, this);
    if (end == WaitEnd::Interrupted) return interruptExitCode();
    return failures_ > 0 || !counts.failed.empty() ? kExitPartialFailure : kExitSuccess;
  }

  static void analysisListener(void *, const std::string &outcome, const std::string &path, const std::string &reason) {
    logLine(LogLevel::Normal,
            reason.empty() ? fmt::format("{} {}", outcome, path) : fmt::format("{} {}: {}", outcome, path, reason));
  }

  // The framework's events of the analysis, a line each.
  void dispatch(const std::vector<FrameworkEvent> &events) {
    for (const FrameworkEvent &event : events) {
      switch (event.code) {
        case VELQUIN_EVENT_MOOD_STORED: logLine(LogLevel::Normal, fmt::format("mood stored {}", event.path)); break;
        case VELQUIN_EVENT_IMAGE_STORED: logLine(LogLevel::Normal, fmt::format("image analysed {}", event.path)); break;
        case VELQUIN_EVENT_CHAPTERS_READY: {
          // The sidecar's own notification may have brought it in already.
          ResultCode result = videoNeedsSidecar(event.path) ? reimportWithSidecar(event.path) : 0;
          if (result == 0 || result == VELQUIN_IMPORTED_PARTLY) {
            logLine(LogLevel::Normal, fmt::format("chapters stored {}", event.path));
          } else {
            ++failures_;
            fmt::print(stderr, "velquin: {}: its chapters cannot be stored: {}\n", event.path,
                       failureWords(result, true));
          }
          break;
        }
        case VELQUIN_EVENT_ANALYSIS_FAILED:
          logLine(LogLevel::Normal, fmt::format("no analysis result for {}", event.path));
          break;
        case VELQUIN_EVENT_SWEEP_REMOVED:
          logLine(LogLevel::Normal, fmt::format("removed {} (gone from disk)", event.path));
          break;
        case VELQUIN_EVENT_SWEEP_OFFLINE:
          logLine(LogLevel::Normal, fmt::format("offline {} (kept: its drive or folder is not there)", event.path));
          break;
        default: break;
      }
    }
  }

  const WatchOptions &options_;
  const MediaTypes &types_;
  WatchBackend *backend_;
  std::string thumbnails_;
  // The thumbnail and database folders however they are reached (a link in
  // a watched tree, another spelling of the path).
  OwnFolders own_;
  Clock::duration settle_;
  std::set<std::string> roots_;
  std::vector<std::string> rootOrder_;

  std::unordered_map<int, std::string> dirOf_;    // watch -> directory
  std::map<std::string, int> watchOf_;            // directory -> watch
  std::unordered_map<int, Identity> identities_;  // watch -> the directory it was made for
  std::set<std::string> uncovered_;               // trees without a watch, scanned
  std::set<std::string> polled_;                  // trees inotify cannot follow, polled
  MountTable mounts_;
  bool toldLimit_ = false;
  bool rescan_ = false;
  bool analysisAfterMoves_ = false;

  std::map<std::string, PendingFile> pending_;  // media files to import
  std::map<uint32_t, MoveStart> moveStarts_;    // IN_MOVED_FROM by cookie
  std::deque<Move> moves_;
  std::map<std::string, bool> removals_;  // path -> removed whatever the offline rule
  Clock::time_point lastEvent_{};
  std::optional<Clock::time_point> readySince_;
  Clock::time_point retryAt_{};
  std::size_t batches_ = 0;
  std::size_t failures_ = 0;
};

std::string thumbnailDirectoryOf(const std::string &configPath) {
  std::optional<ConfigValue> value = readConfigKey(configPath, "THUMBNAIL_PATH=", kThumbnailPathPiece);
  if (!value || value->value.empty()) return "";
  return absolutePath(value->value);
}

}  // namespace

int runWatch(const WatchOptions &options, Session &session, std::unique_ptr<WatchBackend> backend) {
  requireWritableLibrary("no change could be stored");
  Watcher watcher(options, session.mediaTypes(), backend.get(), thumbnailDirectoryOf(session.configPath()),
                  OwnFolders::of(session));
  return watcher.run();
}

int runWatch(const WatchOptions &options, Session &session) {
  std::unique_ptr<WatchBackend> backend;
  if (!options.once) {
    backend = makeInotifyBackend();
    if (options.maxWatches > 0) backend = capWatches(std::move(backend), options.maxWatches);
  }
  return runWatch(options, session, std::move(backend));
}

}  // namespace velquin::tool
