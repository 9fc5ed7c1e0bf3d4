#include "walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "console.h"
#include "sidecar_place.h"

namespace velquin::tool {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const std::string &path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The ".xml" of an audio file, either "song.mp3.xml" or "song.xml".
std::vector<std::string> xmlCandidates(const std::string &audioPath) {
  std::vector<std::string> names{audioPath + ".xml"};
  fs::path stem = fs::path(audioPath).replace_extension(".xml");
  // For a path that already ends in ".xml" the replacement gives the same path, which would make
  // the file its own companion.
  if (stem.string() != audioPath) names.push_back(stem.string());
  return names;
}

}  // namespace

// Why a file cannot be read as media, or nothing when it can: opened the
// way the framework opens media (without blocking on a FIFO).
std::optional<std::string> unreadableReason(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // errno is read before any other call can change it.
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat status {};
  // Asks about the open descriptor rather than the path, so the answer concerns the very file that
  // was opened.
  bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  if (!regular) return std::string("not a regular file");
  return std::nullopt;
}

namespace {

// One directory entry as listed: its name and the type the listing gave
// (DT_UNKNOWN where the file system gives none).
struct Listed {
  std::string name;
  unsigned char type;
};

// What one folder's listing gave, kept apart per folder so that the
// folders can be walked on several threads and joined in any order.
struct FolderFinds {
  std::vector<std::string> files;
  std::vector<Unreadable> unreadable;
  std::vector<std::string> folders;  // to walk next
  std::vector<std::string> companions;
  std::vector<std::string> ownMet;  // the library's own folders met, passed over
};

std::string joined(const std::string &dir, const std::string &name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool isMediaPath(const MediaTypes &types, const std::string &path) {
  return types.classify(path) != VELQUIN_KIND_UNSUPPORTED;
}

// A file given by name or met in a directory; only media files are
// examined (unless their test waits for the rescan's check), the rest is
// passed over as unsupported.
void takeFile(const MediaTypes &types, bool checkReadable, const std::string &path, FolderFinds &finds) {
  if (checkReadable && isMediaPath(types, path)) {
    if (std::optional<std::string> reason = unreadableReason(path)) {
      finds.unreadable.push_back({path, *reason});
      return;
    }
  }
  finds.files.push_back(path);
}

// The type of an entry whose listing did not tell it, or of a link's target.
unsigned char typeOfStatus(const struct stat &status) {
  if (S_ISDIR(status.st_mode)) return DT_DIR;
  if (S_ISREG(status.st_mode)) return DT_REG;
  if (S_ISLNK(status.st_mode)) return DT_LNK;
  return DT_UNKNOWN;  // a device, a FIFO, a socket
}

// One entry of a walked directory: a folder is walked, a link to a
// directory is not followed, a link to a file is taken as the file.
void takeEntry(const MediaTypes &types, bool checkReadable, const std::string &path, unsigned char type,
               FolderFinds &finds) {
  if (type == DT_UNKNOWN) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      // A path too long to open may be a folder full of media: it is said,
      // never passed over in silence.
      if (isMediaPath(types, path) || errno == ENAMETOOLONG) finds.unreadable.push_back({path, std::strerror(errno)});
      return;
    }
    type = typeOfStatus(status);
    if (type == DT_UNKNOWN) {
      if (isMediaPath(types, path)) finds.unreadable.push_back({path, "not a regular file"});
      return;
    }
  }
  if (type == DT_LNK) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
      if (isMediaPath(types, path)) finds.unreadable.push_back({path, "a link to nothing"});
      return;
    }
    if (S_ISDIR(target.st_mode)) return;  // not followed
    takeFile(types, checkReadable, path, finds);
    return;
  }
  if (type == DT_DIR) {
    finds.folders.push_back(path);
  } else if (type == DT_REG) {
    takeFile(types, checkReadable, path, finds);
  } else if (isMediaPath(types, path)) {
    finds.unreadable.push_back({path, "not a regular file"});
  }
}

// Whether a listed name is a regular file (or a link to one).
bool listedRegular(const std::string &dir, const Listed &entry) {
  if (entry.type == DT_REG) return true;
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  return isRegularFile(joined(dir, entry.name));
}

// The ".xml" companions of the folder's audio files, found in its own
// listing: no status call for a name that is not there.
void findCompanions(const MediaTypes &types, const std::string &dir, const std::vector<Listed> &entries,
                    FolderFinds &finds) {
  std::unordered_map<std::string_view, const Listed *> byName;
  for (const Listed &entry : entries)
    if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".xml") == 0)
      byName.emplace(entry.name, &entry);
  if (byName.empty()) return;
  for (const Listed &entry : entries) {
    if (types.classify(entry.name) != VELQUIN_KIND_AUDIO) continue;
    for (const std::string &candidate : xmlCandidates(entry.name)) {
      auto found = byName.find(candidate);
      if (found != byName.end() && listedRegular(dir, *found->second)) {
        finds.companions.push_back(joined(dir, candidate));
        break;
      }
    }
  }
}

FolderFinds walkFolder(const MediaTypes &types, bool checkReadable, const OwnFolders *own, const std::string &dir) {
  FolderFinds finds;
  if (own != nullptr && own->which(dir)) {
    finds.ownMet.push_back(dir);
    return finds;
  }
  DIR *stream = ::opendir(dir.c_str());
  if (stream == nullptr) {
    finds.unreadable.push_back({dir, std::strerror(errno)});
    return finds;
  }
  std::vector<Listed> entries;
  errno = 0;
  while (dirent *entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      entries.push_back({entry->d_name, entry->d_type});
    errno = 0;
  }
  int error = errno;
  ::closedir(stream);
  for (const Listed &entry : entries) takeEntry(types, checkReadable, joined(dir, entry.name), entry.type, finds);
  findCompanions(types, dir, entries, finds);
  if (error != 0) finds.unreadable.push_back({dir, std::strerror(error)});
  return finds;
}

// The folders below `root`, walked on `threads` threads, a folder at a
// time: many listings (and status calls) are in flight at once, which is
// what pays a network file system's latency in parallel.
class TreeWalk {
 public:
  TreeWalk(const MediaTypes &types, bool checkReadable, const OwnFolders *own)
      : types_(types), checkReadable_(checkReadable), own_(own) {}

  FolderFinds run(const std::string &root, int threads) {
    pending_.push_back(root);
    std::vector<std::thread> helpers;
    try {
      for (int t = 1; t < threads; ++t) helpers.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
      // No thread more: the ones started, and this one, walk it all.
    }
    work();
    for (std::thread &helper : helpers) helper.join();
    return std::move(all_);
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return !pending_.empty() || busy_ == 0; });
      if (pending_.empty()) return;
      std::string dir = std::move(pending_.back());
      pending_.pop_back();
      ++busy_;
      lock.unlock();
      FolderFinds finds = walkFolder(types_, checkReadable_, own_, dir);
      lock.lock();
      --busy_;
      for (std::string &folder : finds.folders) pending_.push_back(std::move(folder));
      moveAppend(all_.files, finds.files);
      moveAppend(all_.unreadable, finds.unreadable);
      moveAppend(all_.companions, finds.companions);
      moveAppend(all_.ownMet, finds.ownMet);
      ready_.notify_all();
    }
  }

  template <typename T>
  static void moveAppend(std::vector<T> &to, std::vector<T> &from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }

  const MediaTypes &types_;
  bool checkReadable_;
  const OwnFolders *own_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::string> pending_;
  int busy_ = 0;
  FolderFinds all_;
};

// Sorts a large list in parts on several threads, then merges the parts
// pairwise (each round's merges on threads of their own too): a walk of a
// million files spends more on its sort than on its listings otherwise.
void sortOnThreads(std::vector<std::string> &names, int threads) {
  constexpr std::size_t kSortedAlone = 65536;
  if (threads <= 1 || names.size() < kSortedAlone) {
    std::sort(names.begin(), names.end());
    return;
  }
  auto parts = static_cast<std::size_t>(threads);
  std::vector<std::size_t> bounds;
  for (std::size_t i = 0; i <= parts; ++i) bounds.push_back(names.size() * i / parts);
  auto at = [&](std::size_t bound) { return names.begin() + static_cast<std::ptrdiff_t>(bound); };
  auto each = [](std::size_t count, auto work) {
    std::vector<std::thread> helpers;
    try {
      for (std::size_t i = 1; i < count; ++i) helpers.emplace_back(work, i);
    } catch (const std::system_error &) {
      for (std::size_t i = helpers.size() + 1; i < count; ++i) work(i);  // no thread more: done here
    }
    work(0);
    for (std::thread &helper : helpers) helper.join();
  };
  each(parts, [&](std::size_t part) { std::sort(at(bounds[part]), at(bounds[part + 1])); });
  for (std::size_t width = 1; width < parts; width *= 2) {
    std::size_t merges = (parts + 2 * width - 1) / (2 * width);
    each(merges, [&](std::size_t merge) {
      std::size_t first = merge * 2 * width;
      std::size_t middle = std::min(parts, first + width), last = std::min(parts, first + 2 * width);
      if (middle < last) std::inplace_merge(at(bounds[first]), at(bounds[middle]), at(bounds[last]));
    });
  }
}

}  // namespace

// Works on the text of the path, so the file need not exist. "/music/x/../a/" becomes "/music/a",
// and "/" keeps its slash.
std::string absolutePath(const std::string &path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::vector<std::string> companionsOf(const std::string &path, MediaKind kind) {
  std::vector<std::string> companions;
  if (kind == VELQUIN_KIND_AUDIO) {
    for (const std::string &candidate : xmlCandidates(path))
      if (isRegularFile(candidate)) {
        companions.push_back(candidate);
        // One companion at most: with both "song.mp3.xml" and "song.xml" present, the first is
        // taken.
        break;
      }
  } else if (kind == VELQUIN_KIND_VIDEO && isRegularFile(sidecarOf(path))) {
    companions.push_back(sidecarOf(path));
  }
  return companions;
}

WalkResult walkPaths(const std::vector<std::string> &paths, const MediaTypes &types, const WalkOptions &options) {
  WalkResult result;
  const bool checkReadable = !options.deferReadability;
  std::vector<std::string> found;
  std::unordered_set<std::string> audioCompanions;  // found in the folders' listings
  for (const std::string &argument : paths) {
    std::string path = absolutePath(argument);
    std::error_code error;
    fs::file_status own = fs::symlink_status(path, error);
    if (error || !fs::exists(own)) {
      result.missing.push_back(argument);
      continue;
    }
    FolderFinds finds;
    // A link named on the command line is followed, also to a directory.
    fs::file_status target = fs::status(path, error);
    if (!error && fs::is_directory(target)) {
      finds = TreeWalk(types, checkReadable, options.own).run(path, std::max(1, options.threads));
    } else if (options.own != nullptr && options.own->which(fs::path(path).parent_path().string())) {
      finds.ownMet.push_back(fs::path(path).parent_path().string());
    } else {
      struct stat status {};
      unsigned char type = DT_UNKNOWN;
      if (::lstat(path.c_str(), &status) == 0) type = typeOfStatus(status);
      takeEntry(types, checkReadable, path, type, finds);
      if (type == DT_DIR) finds.folders.clear();  // a directory that vanished meanwhile is not walked
      // A file named on its own has no listing to find its companion in.
      if (types.classify(path) == VELQUIN_KIND_AUDIO) finds.companions = companionsOf(path, VELQUIN_KIND_AUDIO);
    }
    sortOnThreads(finds.files, std::max(1, options.threads));
    found.insert(found.end(), std::make_move_iterator(finds.files.begin()), std::make_move_iterator(finds.files.end()));
    // The folders were listed on several threads: named in path order.
    std::sort(finds.unreadable.begin(), finds.unreadable.end(),
              [](const Unreadable &a, const Unreadable &b) { return a.path < b.path; });
    result.unreadable.insert(result.unreadable.end(), finds.unreadable.begin(), finds.unreadable.end());
    audioCompanions.insert(finds.companions.begin(), finds.companions.end());
    std::sort(finds.ownMet.begin(), finds.ownMet.end());
    result.ownFolders.insert(result.ownFolders.end(), finds.ownMet.begin(), finds.ownMet.end());
  }

  // A file named twice (a directory and a file inside it) is imported once;
  // one walk alone names no file twice.
  std::unordered_set<std::string> seen;
  const bool mayRepeat = paths.size() > 1;
  std::vector<MediaFile> &media = result.files;
  media.reserve(found.size());
  std::set<std::string> companionPaths;
  for (std::string &path : found) {
    if (mayRepeat && !seen.insert(path).second) continue;
    MediaFile file;
    file.kind = types.classify(path);
    file.path = std::move(path);
    if (file.kind == VELQUIN_KIND_AUDIO && !audioCompanions.empty()) {
      for (const std::string &candidate : xmlCandidates(file.path))
        if (audioCompanions.contains(candidate)) {
          file.companions.push_back(candidate);
          break;
        }
    } else if (file.kind == VELQUIN_KIND_VIDEO) {
      // The sidecar may lie in a folder of its own: looked up on disk.
      file.companions = companionsOf(file.path, file.kind);
    }
    companionPaths.insert(file.companions.begin(), file.companions.end());
    media.push_back(std::move(file));
  }
  std::vector<std::string>().swap(found);
  if (!companionPaths.empty()) {
    std::erase_if(media, [&](const MediaFile &file) {
      return file.kind == VELQUIN_KIND_UNSUPPORTED && companionPaths.count(file.path) > 0;
    });
  }
  return result;
}

}  // namespace velquin::tool
