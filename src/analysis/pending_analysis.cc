#include "analysis/pending_analysis.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/chapter_sidecars.h"
#include "common/file_helpers.h"
#include "common/host_events.h"
#include "common/sqlite_owners.h"

namespace velquin {
namespace {

// The writer holds batchLock for a whole pass, from taking a result off its
// queue until the pass's COMMIT. While it is held here, no result is between
// its queue and a committed row. A pass that does not end within the bound
// (a busy database) is not waited for: it counts as one result waiting.
class WriterPassFence {
 public:
  explicit WriterPassFence(Mutex &batchLock) : lock_(batchLock.native(), std::defer_lock) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!lock_.try_lock()) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bool held() const { return lock_.owns_lock(); }

 private:
  // Not known to the analysis: whether it is held is decided at run time,
  // and nothing guarded by batchLock is touched here.
  std::unique_lock<std::mutex> lock_;
};

constexpr WorkerKind kKinds[] = {WorkerKind::Video, WorkerKind::Audio, WorkerKind::Image};

struct PendingCounts {
  int32_t queued = 0;
  int32_t inHand = 0;
  int32_t waiting = 0;
};

// Queued and in hand are read in one step per kind, under the lock that
// makes the pop and the mark in hand one step; results are read after them,
// because a worker queues a result before it lets go of the path.
PendingCounts countPending(AnalysisQueues &queues, AnalysisControl &control, bool writerFenced) {
  PendingCounts counts;
  for (WorkerKind kind : kKinds) {
    WorkerSync &sync = syncOf(control, kind);
    MutexLock lock(sync.wakeMutex);
    counts.queued += pathQueueOf(queues, kind).count();
    counts.inHand += static_cast<int32_t>(sync.pathsInHand.size());
  }
  {
    MutexLock lock(control.video.resultLock);
    counts.waiting += queues.videoResults.count();
  }
  {
    MutexLock lock(control.audio.resultLock);
    counts.waiting += queues.moodResults.count();
  }
  {
    MutexLock lock(control.image.resultLock);
    counts.waiting += queues.imageResults.count();
  }
  counts.waiting += control.resultsAwaitingDecision.load();
  if (!writerFenced) counts.waiting += 1;
  return counts;
}

// Every path whose analysis is on its way, of every kind.
std::unordered_set<std::string> pendingPaths(AnalysisQueues &queues, AnalysisControl &control) {
  std::unordered_set<std::string> paths;
  for (WorkerKind kind : kKinds) {
    WorkerSync &sync = syncOf(control, kind);
    MutexLock lock(sync.wakeMutex);
    pathQueueOf(queues, kind).forEach([&](const PathRecord &record) { paths.insert(record.path); });
    paths.insert(sync.pathsInHand.begin(), sync.pathsInHand.end());
  }
  {
    MutexLock lock(control.audio.resultLock);
    queues.moodResults.forEach([&](const MoodResult &record) {
      if (record.path) paths.insert(*record.path);
    });
    paths.insert(control.audio.resultsWithWriter.begin(), control.audio.resultsWithWriter.end());
  }
  {
    MutexLock lock(control.image.resultLock);
    queues.imageResults.forEach([&](const ImageResult &record) {
      if (record.path) paths.insert(*record.path);
    });
    paths.insert(control.image.resultsWithWriter.begin(), control.image.resultsWithWriter.end());
  }
  return paths;
}

struct MissingQuery {
  WorkerKind kind;
  const char *sql;
  bool needsSidecarCheck;
};

// The writer stores only moods of 1 to 5 and NULL is what the extractor
// leaves, so any other value is no analysis result. A video's result is its
// sidecar file, checked on disk; WMV files are never given to the chapter
// analyser, as at import.
constexpr MissingQuery kMissingQueries[] = {
    {WorkerKind::Audio,
     "SELECT e.filePath FROM AudioExtraInfo e JOIN Audios a ON a.id = e.audio_id "
     "WHERE a.mood IS NULL OR a.mood NOT BETWEEN 1 AND 5;",
     false},
    {WorkerKind::Image,
     "SELECT e.filePath FROM ImageExtraInfo e JOIN Images i ON i.id = e.image_id "
     "WHERE i.color IS NULL OR i.composition IS NULL;",
     false},
    {WorkerKind::Video, "SELECT filePath FROM VideoExtraInfo;", true},
};

bool listPaths(sqlite3 *connection, const char *sql, std::vector<std::string> &paths) {
  Statement statement;
  if (sqlite3_prepare_v2(connection, sql, -1, statement.out(), nullptr) != SQLITE_OK) return false;
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char *text = sqlite3_column_text(statement.get(), 0);
    if (text != nullptr && *text != '\0') paths.emplace_back(reinterpret_cast<const char *>(text));
  }
  return step == SQLITE_DONE;
}

bool hasWmvMark(const std::string &path) {
  return path.find(".wmv") != std::string::npos || path.find(".WMV") != std::string::npos;
}

bool lacksSidecar(const std::string &path) {
  if (hasWmvMark(path)) return false;
  std::optional<std::string> sidecar = chapterSidecarPathOf(path.c_str());
  return sidecar && !fileExists(sidecar->c_str());
}

}  // namespace

ResultCode queueMissingAnalysis(MetadataDb &db, AnalysisControl &control, AnalysisQueues &queues) {
  WriterPassFence fence(control.writer.batchLock);
  std::unordered_set<std::string> pending = pendingPaths(queues, control);
  bool queuedAny = false;
  for (const MissingQuery &query : kMissingQueries) {
    std::vector<std::string> paths;
    if (!listPaths(db.mainConnection, query.sql, paths)) return VELQUIN_DB_FAILURE;
    for (const std::string &path : paths) {
      if (pending.count(path) != 0) continue;
      if (query.needsSidecarCheck && !lacksSidecar(path)) continue;
      // A file gone from disk is the sweep's business, not the analysers'.
      if (!fileExists(path.c_str())) continue;
      queuePathForAnalysis(queues, control, query.kind, path.c_str());
      pending.insert(path);
      queuedAny = true;
    }
  }
  return queuedAny ? VELQUIN_OK : VELQUIN_NO_ROW;
}

ResultCode reportPendingAnalysis(AnalysisControl &control, AnalysisQueues &queues, CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  if (static_cast<int32_t>(reinterpret_cast<intptr_t>(arguments[0])) < 1) return VELQUIN_MISSING_ARGUMENT;
  auto *out = static_cast<int32_t *>(arguments[1]);
  if (out == nullptr) return VELQUIN_MISSING_ARGUMENT;
  WriterPassFence fence(control.writer.batchLock);
  PendingCounts counts = countPending(queues, control, fence.held());
  out[0] = counts.queued;
  out[1] = counts.inHand;
  out[2] = counts.waiting;
  return VELQUIN_OK;
}

void notifyAnalysisFailed(const std::string &path) {
  notifyHostOfExtension(VELQUIN_EVENT_ANALYSIS_FAILED, path.c_str());
}

void settlePathInHand(WorkerSync &sync, const std::string &path) {
  MutexLock lock(sync.wakeMutex);
  auto inHand = sync.pathsInHand.find(path);
  if (inHand != sync.pathsInHand.end()) sync.pathsInHand.erase(inHand);
  sync.pathsAnalysing.erase(path);
  sync.analysed.fetch_add(1, std::memory_order_relaxed);
  // A pool thread may hold the same path back until now.
  sync.pathSettled.notify_all();
}

}  // namespace velquin
