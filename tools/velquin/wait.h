// Waiting for the background analysis, and the framework's events.
//
// The framework reports through its callback on its own threads: event 1
// (a mood stored) and 4 (an image's colour and composition stored) from the
// result writer, 2 (a video's chapters found) and 32 (a file's analysis
// failed) from the workers; 8 and 16 (a sweep's removed and offline
// entries) and 64 (waiting for another process's lock) on the calling
// thread during a call. The callback only hands events to the main thread,
// except 64, which it prints at once (once per run): the main thread is then
// inside the very call that waits. Every call into the framework (waking
// the writer, re-importing a video) is made on the main thread, never in
// the callback, where it could overlap the host's own calls.
//
// How long to wait is the framework's to say: command 17 counts the files
// queued, in hand on a worker and waiting for the writer, and the wait ends
// as soon as all three are 0.
#ifndef VELQUIN_TOOL_WAIT_H
#define VELQUIN_TOOL_WAIT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "progress.h"
#include "velquin.h"

// Built beside this tool: the numbers are given here until the header has them.
#ifndef VELQUIN_EVENT_SWEEP_REMOVED
#define VELQUIN_EVENT_SWEEP_REMOVED 8
#endif
#ifndef VELQUIN_EVENT_SWEEP_OFFLINE
#define VELQUIN_EVENT_SWEEP_OFFLINE 16
#endif
#ifndef VELQUIN_EVENT_WAITING_FOR_LOCK
#define VELQUIN_EVENT_WAITING_FOR_LOCK 64
#endif

namespace velquin::tool {

struct FrameworkEvent {
  int32_t code;
  std::string path;
};

// Events from the framework's threads, in arrival order.
class EventInbox {
 public:
  // The NotifyCallback: copies the event and returns at once.
  static void callback(int32_t event, const char *path);
  // The events that arrived, waiting up to `timeout` for the first one.
  static std::vector<FrameworkEvent> take(std::chrono::milliseconds timeout);
  // Event 128 (a file of a batch import answered) comes on the calling
  // thread, inside command 20: it goes to `hook` at once rather than to the
  // inbox, so that a bar moves while the batch runs. Null: not handled.
  using FileHook = void (*)(void *context, const std::string &path);
  static void onBatchFile(FileHook hook, void *context);
};

// What the analysis events led to.
struct AnalysisCounts {
  std::size_t moods = 0;          // event 1
  std::size_t images = 0;         // event 4
  std::size_t chapters = 0;       // event 2, re-imported with the sidecar
  std::vector<std::string> failed;  // event 32, and event 2 whose re-import failed
};

// Command 17's three counts.
struct PendingAnalysis {
  int32_t queued = 0, inHand = 0, waiting = 0;
  std::size_t total() const { return static_cast<std::size_t>(queued + inHand + waiting); }
};
// Nothing when the framework does not answer the command.
std::optional<PendingAnalysis> pendingAnalysis();

// Delete a video's metadata (command 4), then import it again with its
// ".mta" sidecar (command 0), so that the chapters reach the database. With
// the sidecar among the paths the video is not queued for analysis again.
ResultCode reimportWithSidecar(const std::string &videoPath);

// Called for every analysis event handled, with its outcome ("mood",
// "analysed", "chapters", "failed") and a reason for a failure.
using AnalysisListener = void (*)(void *context, const std::string &outcome, const std::string &path,
                                  const std::string &reason);

struct AnalysisSink {
  AnalysisCounts &counts;
  Progress &progress;
  AnalysisListener listener = nullptr;
  void *context = nullptr;
};

// Handles the analysis events that have arrived, waiting for the first up
// to `timeout`; other events are dropped. Answers how many it handled.
std::size_t handleAnalysisEvents(AnalysisSink &sink, std::chrono::milliseconds timeout);

struct WaitOptions {
  // Give up after this long without a result; zero waits as long as
  // analysis is pending.
  std::chrono::seconds idleTimeout{0};
  Progress::Style style = Progress::Style::Lines;
};

enum class WaitEnd { Complete, Interrupted, IdleTimeout, Unsupported };

// Runs until nothing is pending, the user interrupts or the idle timeout
// passes, with a bar of the files analysed.
WaitEnd waitForAnalysis(AnalysisCounts &counts, const WaitOptions &options, AnalysisListener listener = nullptr,
                        void *context = nullptr);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WAIT_H
