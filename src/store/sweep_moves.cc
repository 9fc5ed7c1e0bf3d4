#include "store/sweep_moves.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/file_identity.h"
#include "media/classification.h"
#include "store/noted_entries.h"
#include "store/offline_rule.h"

namespace velquin {
namespace {

// How far the search looks down from its folder, and how many entries one tree may hold before the rest is left to
// the imports (which find a moved file wherever it went).
constexpr int kLevelsDown = 4;
constexpr std::size_t kEntriesPerTree = 20000;

bool exists(const std::string &path) { return identityOf(path.c_str()).has_value(); }

// The separator that follows `root` in `path` (the stored path it was taken
// from), or the one it ends with.
char separatorAfter(const std::string &root, const std::string &path) {
  if (!root.empty() && (root.back() == '/' || root.back() == '\\')) return root.back();
  return path.size() > root.size() ? path[root.size()] : '/';
}

// A listed path in the form of the stored ones: on Windows the listing joins
// its names with '\', where the host may have stored '/'. The root keeps
// its own text.
std::string inStoredForm(std::string listed, std::size_t rootLength, char separator) {
#if defined(_WIN32)
  for (std::size_t i = rootLength; i < listed.size(); ++i) {
    if (listed[i] == '/' || listed[i] == '\\') listed[i] = separator;
  }
#else
  (void)rootLength;
  (void)separator;
#endif
  return listed;
}

}  // namespace

const SweepMoves::Tree &SweepMoves::treeAt(const std::string &root, char separator) {
  auto known = trees_.find(root);
  if (known != trees_.end()) return known->second;
  Tree &tree = trees_[root];
  std::error_code error;
  std::u8string name(root.begin(), root.end());
  std::filesystem::recursive_directory_iterator it(std::filesystem::path(name),
                                                   std::filesystem::directory_options::skip_permission_denied, error);
  std::size_t seen = 0;
  for (; !error && it != std::filesystem::recursive_directory_iterator() && seen < kEntriesPerTree;
       it.increment(error)) {
    ++seen;
    if (it.depth() >= kLevelsDown) it.disable_recursion_pending();
    std::u8string entry = it->path().u8string();
    std::string path = inStoredForm(std::string(entry.begin(), entry.end()), root.size(), separator);
    if (classifyPath(path.c_str()) == VELQUIN_KIND_UNSUPPORTED) continue;
    auto identity = identityOf(path.c_str());
    if (!identity || !identity->isRegular) continue;
    tree.byInode.emplace(std::make_pair(identity->device, identity->inode), path);
    tree.bySize.emplace(identity->size, path);
  }
  return tree;
}

bool SweepMoves::takenOrStored(const std::string &candidate, MediaKind kind) {
  if (classifyPath(candidate.c_str()) != kind) return true;
  if (std::find(taken_.begin(), taken_.end(), candidate) != taken_.end()) return true;
  if (storedIdOf(db_, kind, candidate.c_str())) return true;
  // Another name of a stored file that is still there (a hard link, the
  // same folder seen through a bind mount) is that file, not a moved one.
  auto identity = identityOf(candidate.c_str());
  if (!identity) return true;
  for (const NotedFile &alias : notedFilesLike(db_, kind, candidate.c_str(), *identity, std::nullopt)) {
    if (exists(alias.path)) return true;
  }
  return false;
}

std::optional<std::pair<NotedFile, std::string>> SweepMoves::movedTo(const std::string &path, MediaKind kind) {
  if (!hasFileState(db_)) return std::nullopt;
  auto id = storedIdOf(db_, kind, path.c_str());
  if (!id) return std::nullopt;
  auto noted = notedFileOfEntry(db_, path.c_str(), *id);
  if (!noted) return std::nullopt;
  // The nearest folder of the path that is there, and its parent: a file
  // renamed in its folder, an album folder renamed or moved beside others.
  std::string root = directoryOf(path);
  while (!exists(root) && directoryOf(root) != root) root = directoryOf(root);
  if (directoryOf(root) != root && directoryOf(root) != "/") root = directoryOf(root);
  if (!exists(root) || root == "/" || root == ".") return std::nullopt;
  const Tree &tree = treeAt(root, separatorAfter(root, path));
  std::optional<std::string> found;
  auto same = tree.byInode.find({noted->identity.device, noted->identity.inode});
  if (noted->identity.inode != 0 && same != tree.byInode.end() && !takenOrStored(same->second, kind)) {
    found = same->second;
  } else if (noted->fingerprint) {
    auto [first, last] = tree.bySize.equal_range(noted->identity.size);
    for (auto it = first; it != last && !found; ++it) {
      if (takenOrStored(it->second, kind)) continue;
      if (contentFingerprintOf(it->second.c_str()) == noted->fingerprint) found = it->second;
    }
  }
  if (!found) return std::nullopt;
  taken_.push_back(*found);
  return std::make_pair(std::move(*noted), std::move(*found));
}

}  // namespace velquin
