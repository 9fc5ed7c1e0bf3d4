/*
 * Waits until the framework's background analysis has finished and reports each result as it
 * arrives. The framework's threads only put events into a shared inbox; the waiting thread takes
 * them out, updates the counts, the bar and the listener, and imports a video again when its
 * chapters are ready. The loop asks the framework how much is pending on each round and stops when
 * nothing is left, on an interrupt, after too long without a result, or when the question cannot
 * be answered.
 */
#include "wait.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "analysis_rates.h"
#include "console.h"
#include "interrupt.h"
#include "session.h"
#include "sidecar_place.h"
#include "walk.h"

namespace velquin::tool {

namespace {

// State below is shared with the framework's threads and guarded by inboxMutex.
std::mutex inboxMutex;
std::condition_variable inboxCondition;
std::vector<FrameworkEvent> inbox;

// Set once per process, so the notice is printed a single time however many threads meet the lock.
std::atomic<bool> toldWaitingForLock{false};

// Also the loop's pace: it is the longest that one round waits for an event.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// While the workers are still busy the writer is woken now and then, so
// that the bar moves; once only results wait, at every poll.
constexpr auto kWakeInterval = std::chrono::seconds(1);

void tell(AnalysisSink &sink, const std::string &outcome, const std::string &path, const std::string &reason) {
  if (sink.listener != nullptr) sink.listener(sink.context, outcome, path, reason);
}

}  // namespace

namespace {
std::atomic<EventInbox::FileHook> batchFileHook{nullptr};
std::atomic<void *> batchFileContext{nullptr};
}  // namespace

// The context is stored before the hook, so that a callback that finds a newly set hook also finds
// its context.
void EventInbox::onBatchFile(FileHook hook, void *context) {
  batchFileContext = context;
  batchFileHook = hook;
}

// Runs on the framework's threads. A finished batch file goes straight to the hook on that thread,
// so the hook must be fit to run there; the lock notice is printed here, and other events are
// queued for take.
void EventInbox::callback(int32_t event, const char *path) {
  if (event == VELQUIN_EVENT_BATCH_FILE_DONE) {
    if (FileHook hook = batchFileHook.load()) hook(batchFileContext.load(), path != nullptr ? path : "");
    return;
  }
  if (event == VELQUIN_EVENT_WAITING_FOR_LOCK) {
    if (!toldWaitingForLock.exchange(true)) {
      // On a terminal the line may share the screen with the bar: start clean.
      fmt::print(stderr, "{}velquin: waiting for another process to finish with the library\n",
                 ::isatty(STDERR_FILENO) == 1 ? "\r\x1b[K" : "");
      std::fflush(stderr);
    }
    return;
  }
  {
    std::lock_guard lock(inboxMutex);
    inbox.push_back({event, path != nullptr ? path : ""});
  }
  inboxCondition.notify_one();
}

// Returns as soon as the inbox holds something, and an empty list when the time runs out. The
// whole inbox is handed over under the lock, so no event is taken twice; a timeout of 0 just
// collects what is there.
std::vector<FrameworkEvent> EventInbox::take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(inboxMutex);
  inboxCondition.wait_for(lock, timeout, [] { return !inbox.empty(); });
  return std::exchange(inbox, {});
}

std::optional<PendingAnalysis> pendingAnalysis() {
  int32_t values[3] = {0, 0, 0};
  // The first slot carries the plain number 1 in place of a pointer; the second points to the
  // array the call fills.
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)), values};
  if (VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots) != 0) return std::nullopt;
  return PendingAnalysis{values[0], values[1], values[2]};
}

// Answers the import's result alone; that of the delete is not looked at.
ResultCode reimportWithSidecar(const std::string &videoPath) {
  ArgumentVector key({videoPath});
  VelquinAPI(VELQUIN_CMD_DELETE, key.get());
  // The sidecar first, as for every import with companions.
  ArgumentVector withSidecar({sidecarOf(videoPath), videoPath});
  return VelquinAPI(VELQUIN_CMD_IMPORT, withSidecar.get());
}

// Returns how many events it acted on, which waitForAnalysis uses to restart its idle clock.
std::size_t handleAnalysisEvents(AnalysisSink &sink, std::chrono::milliseconds timeout) {
  std::size_t handled = 0;
  for (const FrameworkEvent &event : EventInbox::take(timeout)) {
    switch (event.code) {
      case VELQUIN_EVENT_MOOD_STORED:
        ++sink.counts.moods;
        sink.progress.step("mood", event.path);
        tell(sink, "mood", event.path, "");
        break;
      case VELQUIN_EVENT_IMAGE_STORED:
        ++sink.counts.images;
        sink.progress.step("analysed", event.path);
        tell(sink, "analysed", event.path, "");
        break;
      case VELQUIN_EVENT_CHAPTERS_READY: {
        // The import runs here, on the waiting thread, and not inside the framework's callback.
        ResultCode result = reimportWithSidecar(event.path);
        if (result == 0 || result == VELQUIN_IMPORTED_PARTLY) {
          ++sink.counts.chapters;
          sink.progress.step("chapters", event.path);
          tell(sink, "chapters", event.path, "");
        } else {
          std::string reason = "its chapters cannot be stored: " + failureWords(result, true);
          sink.counts.failed.push_back(event.path);
          sink.progress.message(fmt::format("velquin: {}: {}", event.path, reason));
          sink.progress.advance(1);
          tell(sink, "failed", event.path, reason);
        }
        break;
      }
      case VELQUIN_EVENT_ANALYSIS_FAILED:
        // A file queued again while its first analysis failed fails twice;
        // it is one file without a result.
        if (std::find(sink.counts.failed.begin(), sink.counts.failed.end(), event.path) == sink.counts.failed.end())
          sink.counts.failed.push_back(event.path);
        sink.progress.step("no result", event.path);
        tell(sink, "failed", event.path, "the analyser found no result");
        break;
      default:
        // Leaves the switch and the count alike, so an unknown event does not pass for progress.
        continue;
    }
    ++handled;
  }
  return handled;
}

WaitEnd waitForAnalysis(AnalysisCounts &counts, const WaitOptions &options, AnalysisListener listener,
                        void *context) {
  Progress progress("analysed", 0, options.style);
  AnalysisSink sink{counts, progress, listener, context};
  KindRates rates;  // each kind's rate and time left, shown in the bar
  auto lastResult = std::chrono::steady_clock::now();
  // A default time point, far enough back that the first wake normally need not wait for the
  // interval.
  auto lastWake = std::chrono::steady_clock::time_point{};
  WaitEnd end = WaitEnd::Complete;
  for (;;) {
    if (interrupted()) {
      end = WaitEnd::Interrupted;
      break;
    }
    std::optional<PendingAnalysis> pending = pendingAnalysis();
    if (!pending) {
      end = WaitEnd::Unsupported;
      break;
    }
    auto now = std::chrono::steady_clock::now();
    // Events may still lie in the inbox when nothing is pending, so it is emptied once more
    // without waiting before the loop ends.
    if (pending->total() == 0) {
      // Every result is committed and every event already sent.
      handleAnalysisEvents(sink, std::chrono::milliseconds(0));
      break;
    }
    if (std::optional<AnalysisFigures> figures = analysisFigures()) {
      rates.update(*figures, now);
      progress.setUnit("analysed" + rates.summary());
    }
    // The total is recomputed each round because work can be added meanwhile: 30 done and 12
    // pending make 42.
    progress.setTotal(progress.done() + pending->total());
    bool onlyResults = pending->queued == 0 && pending->inHand == 0;
    // With five files queued and two results waiting, the writer is woken about every tenth poll;
    // with nothing queued or in hand, at each one.
    if (pending->waiting > 0 && (onlyResults || now - lastWake >= kWakeInterval)) {
      VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
      lastWake = now;
    }
    if (handleAnalysisEvents(sink, kPollInterval) > 0) lastResult = std::chrono::steady_clock::now();
    // An idle timeout of 0 means no limit. The clock counts from the last handled event, not from
    // the start of the wait.
    if (options.idleTimeout.count() > 0 && std::chrono::steady_clock::now() - lastResult > options.idleTimeout) {
      end = WaitEnd::IdleTimeout;
      break;
    }
  }
  progress.finish();
  return end;
}

}  // namespace velquin::tool
