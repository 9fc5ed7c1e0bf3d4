#include "store/offline_rule.h"

#include <filesystem>
#include <system_error>

#include "common/platform.h"

namespace velquin {
namespace {

#if defined(_WIN32)
constexpr const char *kSeparators = "/\\";
#else
constexpr const char *kSeparators = "/";
#endif

// Whether the directory holds any entry; false also when it cannot be
// listed, since then nothing proves that its drive is there.
bool holdsEntries(const std::string &directory) {
  std::u8string name(directory.begin(), directory.end());
  std::error_code error;
  std::filesystem::directory_iterator it(std::filesystem::path(name), error);
  return !error && it != std::filesystem::directory_iterator();
}

bool directoryIsOffline(const std::string &directory) {
  auto status = statusOf(directory.c_str());
  if (!status || !status->isDirectory) return true;
  return !holdsEntries(directory);
}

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

bool OfflineRule::looksOffline(const std::string &path) {
  std::string directory = directoryOf(path);
  auto known = offlineByDirectory_.find(directory);
  if (known != offlineByDirectory_.end()) return known->second;
  bool offline = directoryIsOffline(directory);
  offlineByDirectory_.emplace(std::move(directory), offline);
  return offline;
}

}  // namespace velquin
