#include "store/offline_rule.h"

#include "common/file_identity.h"
#include "store/noted_entries.h"

namespace velquin {
namespace {

#if defined(_WIN32)
constexpr const char *kSeparators = "/\\";
#else
constexpr const char *kSeparators = "/";
#endif

}  // namespace

std::string directoryOf(const std::string &path) {
  std::size_t separator = path.find_last_of(kSeparators);
  if (separator == std::string::npos) return ".";
  if (separator == 0) return path.substr(0, 1);
  std::string directory = path.substr(0, separator);
  // "C:" alone names the drive's current directory, not its root.
  if (directory.size() == 2 && directory[1] == ':') directory.push_back(path[separator]);
  return directory;
}

bool OfflineRule::volumeAway(const Volume &volume) {
  auto known = awayByMountPoint_.find(volume.mountPoint + '\n' + volume.fileSystem + '\n' + volume.source);
  if (known != awayByMountPoint_.end()) return known->second;
  bool away = !volumeMounted(volume);
  awayByMountPoint_.emplace(volume.mountPoint + '\n' + volume.fileSystem + '\n' + volume.source, away);
  return away;
}

std::optional<Volume> OfflineRule::volumeOfNearestFolder(const std::string &path, bool &unreachable) {
  std::string folder = directoryOf(path);
  auto known = folders_.find(folder);
  if (known != folders_.end()) {
    unreachable = known->second.unreachable;
    return known->second.volume;
  }
  FolderVerdict verdict;
  for (std::string at = folder;; at = directoryOf(at)) {
    int error = 0;
    if (identityOf(at.c_str(), &error)) {
      verdict.volume = volumeOf(at);
      break;
    }
    if (meansUnreachable(error)) {
      verdict.unreachable = true;
      break;
    }
    if (at == directoryOf(at)) break;  // the root, or "." for a relative path
  }
  folders_.emplace(folder, verdict);
  unreachable = verdict.unreachable;
  return verdict.volume;
}

bool OfflineRule::looksOffline(const std::string &path, MediaKind kind, int openError) {
  if (meansUnreachable(openError)) return true;
  std::optional<Volume> volume;
  if (auto id = storedIdOf(db_, kind, path.c_str())) {
    if (auto noted = notedFileOfEntry(db_, path.c_str(), *id)) volume = noted->volume;
  }
  if (volume) return volumeAway(*volume);
  bool unreachable = false;
  volume = volumeOfNearestFolder(path, unreachable);
  if (unreachable) return true;
  // The nearest existing folder is there, so is its volume: the file has
  // vanished from it. Without any volume (a relative path, no mount table)
  // nothing says that the file is out of reach either.
  return false;
}

}  // namespace velquin
