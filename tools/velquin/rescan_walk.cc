#include "rescan_walk.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "classify.h"

namespace velquin::tool {

namespace {

// Paths per command 22: its status calls spread over the threads, its
// folders' statements one after another; the answers are kept only for the
// files, so the size bounds nothing but the call's own arrays.
constexpr std::size_t kPathsPerCheck = 16384;
constexpr int kMostRescanThreads = 16;

// The files a check can answer 19 for: a media file of a kind whose
// unchanged import only answers 19, alone in its vector (no companion).
bool checkable(const MediaFile &file) {
  return file.companions.empty() &&
         (file.kind == VELQUIN_KIND_AUDIO || file.kind == VELQUIN_KIND_IMAGE || file.kind == VELQUIN_KIND_TEXT);
}

// Runs `work(i)` for i in [0, count) on `threads` threads.
template <typename Work>
void inParallel(std::size_t count, int threads, Work work) {
  std::atomic<std::size_t> next{0};
  auto claim = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < threads && static_cast<std::size_t>(t) < count; ++t) helpers.emplace_back(claim);
  } catch (const std::system_error &) {
    // No thread more: the ones started, and this one, do it all.
  }
  claim();
  for (std::thread &helper : helpers) helper.join();
}

}  // namespace

int rescanThreads(int threads) {
  if (threads > 0) return std::min(threads, kMostRescanThreads);
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostRescanThreads);
}

std::vector<char> storedUnchanged(const std::vector<MediaFile> &files, int threads) {
  std::vector<char> unchanged(files.size(), 0);
  std::vector<const char *> paths;
  std::vector<std::size_t> slots;
  std::vector<ResultCode> results;
  auto ask = [&] {
    if (paths.empty()) return true;
    results.assign(paths.size(), VELQUIN_OK);
    VelquinUnchangedCheck request{static_cast<int32_t>(paths.size()), paths.data(), results.data(), threads};
    CommandArguments slotsOfCall[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), &request};
    ResultCode answer = VelquinAPI(VELQUIN_CMD_CHECK_UNCHANGED, slotsOfCall);
    // A framework without the command answers 2: every file is imported.
    if (answer != VELQUIN_OK) return false;
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (results[i] == VELQUIN_UNCHANGED) unchanged[slots[i]] = 1;
    paths.clear();
    slots.clear();
    return true;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!checkable(files[i])) continue;
    paths.push_back(files[i].path.c_str());
    slots.push_back(i);
    if (paths.size() == kPathsPerCheck && !ask()) return unchanged;
  }
  (void)ask();
  return unchanged;
}

RescanWalk walkForRescan(const std::vector<std::string> &paths, const MediaTypes &types, int threads,
                         const OwnFolders *own) {
  threads = rescanThreads(threads);
  RescanWalk rescan;
  rescan.walk = walkPaths(paths, types, {threads, true, own});
  rescan.unchanged = storedUnchanged(rescan.walk.files, threads);
  // The rest is tested as the walk tests it, on the same threads; the
  // reason of the few that fail is asked again for the report.
  std::vector<char> unreadable(rescan.walk.files.size(), 0);
  inParallel(rescan.walk.files.size(), threads, [&](std::size_t i) {
    const MediaFile &file = rescan.walk.files[i];
    if (!rescan.unchanged[i] && file.kind != VELQUIN_KIND_UNSUPPORTED)
      unreadable[i] = unreadableReason(file.path).has_value();
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rescan.walk.files.size(); ++i) {
    if (unreadable[i]) {
      MediaFile &file = rescan.walk.files[i];
      // Readable by now after all: it goes on to its import.
      if (std::optional<std::string> reason = unreadableReason(file.path)) {
        rescan.walk.unreadable.push_back({file.path, *reason});
        continue;
      }
    }
    if (kept != i) {
      rescan.walk.files[kept] = std::move(rescan.walk.files[i]);
      rescan.unchanged[kept] = rescan.unchanged[i];
    }
    ++kept;
  }
  rescan.walk.files.resize(kept);
  rescan.unchanged.resize(kept);
  return rescan;
}

}  // namespace velquin::tool
