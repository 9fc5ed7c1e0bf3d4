// Waiting for the background analysis of what an import queued.
//
// The framework reports stored results through its callback on its own
// threads: event 1 (a mood stored) and 4 (an image's colour and composition
// stored) from the result writer, event 2 (a video's chapters found) from the
// video worker. The callback only hands events to the main thread; every
// call into the framework (waking the writer, re-importing a video) is made
// on the main thread, never inside the callback, where it could overlap the
// host's own calls.
#ifndef VELQUIN_TOOL_WAIT_H
#define VELQUIN_TOOL_WAIT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "progress.h"
#include "velquin.h"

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
};

// Which paths the import queued for each worker, in queue order, and which
// of them are settled. A worker takes its paths strictly in queue order, so
// an event for one path means every path queued before it for that worker
// has been analysed too (those without an event gave no result).
class AnalysisTracker {
 public:
  void expect(MediaKind kind, const std::string &path);
  // Answers the earlier paths settled without an event of their own.
  std::vector<std::string> settle(int32_t event, const std::string &path);
  bool complete() const;
  std::size_t expected() const;
  std::size_t settled() const;
  // Settled by an event of their own.
  std::size_t withResult() const { return withResult_; }
  std::vector<std::string> outstanding() const;

 private:
  struct Queued {
    std::string path;
    bool settled = false;
  };
  std::deque<Queued> &queueFor(int32_t event);
  std::deque<Queued> audio_, video_, image_;
  std::size_t withResult_ = 0;
};

// What the events led to.
struct AnalysisCounts {
  std::size_t moods = 0;          // event 1
  std::size_t images = 0;         // event 4
  std::size_t chapters = 0;       // event 2, re-imported with the sidecar
  std::size_t reimportFailed = 0; // event 2, re-import failed
};

// Delete a video's metadata (command 4), then import it again with its
// ".mta" sidecar (command 0), so that the chapters reach the database. With
// the sidecar among the paths the video is not queued for analysis again.
ResultCode reimportWithSidecar(const std::string &videoPath);

// Handles the events that have arrived, waiting for them up to `timeout`.
// Answers how many events it handled.
std::size_t handleEvents(AnalysisTracker &tracker, AnalysisCounts &counts, Progress &progress,
                         std::chrono::milliseconds timeout);

struct WaitOptions {
  std::chrono::seconds idleTimeout{120};
  Progress::Style style = Progress::Style::Lines;
};

// Runs until every queued analysis is settled, or no event came for the
// idle timeout, or the user interrupts. Answers whether it completed.
bool waitForAnalysis(AnalysisTracker &tracker, AnalysisCounts &counts, const WaitOptions &options);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WAIT_H
