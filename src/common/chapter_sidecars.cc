/*
 * Works out where a video's chapter sidecar goes and creates the folders above it. The folder sits
 * behind a lock and the analyser's ability in an atomic flag, both shared by the whole process. A
 * lookup uses the folder only at the extended level with the flag set; otherwise the sidecar path
 * is the one beside the video.
 */
#include "common/chapter_sidecars.h"

#include <atomic>

#include "common/contract_level.h"
#include "common/file_helpers.h"
#include "common/mutex.h"
#include "common/platform.h"

namespace velquin {
namespace {

// Written at start-up and tear-down; read by the workers and the host's thread.
struct ConfiguredFolder {
  Mutex lock;
  std::optional<std::string> folder VELQUIN_GUARDED_BY(lock);
};
ConfiguredFolder &configured() {
  static ConfiguredFolder folder;
  return folder;
}
std::atomic<bool> analyserTakesPath{false};

bool separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

void setChapterSidecarFolder(std::optional<std::string> folder) {
  while (folder && folder->size() > 1 && separator(folder->back())) folder->pop_back();
  // An empty name counts as no folder; a lone separator survives the trimming above as the root.
  if (folder && folder->empty()) folder.reset();
  ConfiguredFolder &setting = configured();
  MutexLock hold(setting.lock);
  setting.folder = std::move(folder);
}

void setChapterAnalyserTakesPath(bool takesPath) { analyserTakesPath.store(takesPath); }

std::optional<std::string> chapterSidecarFolder() {
  if (!extendedContract() || !analyserTakesPath.load()) return std::nullopt;
  ConfiguredFolder &setting = configured();
  MutexLock hold(setting.lock);
  return setting.folder;
}

std::optional<std::string> chapterSidecarPathOf(const char *videoPath) {
  if (videoPath == nullptr || *videoPath == '\0') return std::nullopt;
  std::optional<std::string> folder = chapterSidecarFolder();
  if (!folder) return sidecarPathOf(videoPath);
  std::string relative;
  for (const char *c = videoPath; *c != '\0'; ++c)
    if (*c != ':') relative += *c;
  // With folder "/side", "C:/v/a.mp4" loses its colon, gains a leading slash and gives
  // "/side/C/v/a.mp4.mta".
  if (relative.empty() || !separator(relative.front())) relative.insert(relative.begin(), '/');
  return *folder + relative + kSidecarSuffix;
}

bool makeSidecarFolders(const std::string &sidecarPath) {
  std::size_t end = sidecarPath.size();
  while (end > 0 && !separator(sidecarPath[end - 1])) --end;
  // No separator, or only a leading one: there is no folder to create.
  if (end <= 1) return true;
  std::string folder = sidecarPath.substr(0, end - 1);
  // For "/side/v/a.mta" this tries "/side", then "/side/v"; starting at 1 skips the root.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && !separator(folder[at])) continue;
    std::string level = folder.substr(0, at);
    if (auto status = statusOf(level.c_str()); status && status->isDirectory) continue;
    // A failure here is ignored, since the status read after the loop decides the answer.
    if (auto narrow = narrowPathOf(level.c_str())) makeDirectory(narrow->c_str());
  }
  auto status = statusOf(folder.c_str());
  return status && status->isDirectory;
}

}  // namespace velquin
