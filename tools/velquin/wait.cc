#include "wait.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "console.h"
#include "interrupt.h"
#include "session.h"
#include "walk.h"

namespace velquin::tool {

namespace {

// State below is shared with the framework's threads and guarded by inboxMutex.
std::mutex inboxMutex;
std::condition_variable inboxCondition;
std::vector<FrameworkEvent> inbox;

// The writer otherwise stores results only every 10 seconds.
constexpr auto kWakeInterval = std::chrono::milliseconds(250);

}  // namespace

void EventInbox::callback(int32_t event, const char *path) {
  {
    std::lock_guard lock(inboxMutex);
    inbox.push_back({event, path != nullptr ? path : ""});
  }
  inboxCondition.notify_one();
}

std::vector<FrameworkEvent> EventInbox::take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(inboxMutex);
  inboxCondition.wait_for(lock, timeout, [] { return !inbox.empty(); });
  return std::exchange(inbox, {});
}

std::deque<AnalysisTracker::Queued> &AnalysisTracker::queueFor(int32_t event) {
  if (event == VELQUIN_EVENT_MOOD_STORED) return audio_;
  if (event == VELQUIN_EVENT_CHAPTERS_READY) return video_;
  return image_;
}

void AnalysisTracker::expect(MediaKind kind, const std::string &path) {
  if (kind == VELQUIN_KIND_AUDIO) audio_.push_back({path});
  else if (kind == VELQUIN_KIND_VIDEO) video_.push_back({path});
  else if (kind == VELQUIN_KIND_IMAGE) image_.push_back({path});
}

std::vector<std::string> AnalysisTracker::settle(int32_t event, const std::string &path) {
  std::vector<std::string> withoutResult;
  std::deque<Queued> &queue = queueFor(event);
  auto it = std::find_if(queue.begin(), queue.end(), [&](const Queued &q) { return !q.settled && q.path == path; });
  if (it == queue.end()) return withoutResult;  // not queued by this run
  for (auto earlier = queue.begin(); earlier != it; ++earlier)
    if (!std::exchange(earlier->settled, true)) withoutResult.push_back(earlier->path);
  it->settled = true;
  ++withResult_;
  return withoutResult;
}

bool AnalysisTracker::complete() const { return settled() == expected(); }

std::size_t AnalysisTracker::expected() const { return audio_.size() + video_.size() + image_.size(); }

std::size_t AnalysisTracker::settled() const {
  std::size_t n = 0;
  for (const auto *queue : {&audio_, &video_, &image_})
    n += std::count_if(queue->begin(), queue->end(), [](const Queued &q) { return q.settled; });
  return n;
}

std::vector<std::string> AnalysisTracker::outstanding() const {
  std::vector<std::string> paths;
  for (const auto *queue : {&audio_, &video_, &image_})
    for (const Queued &q : *queue)
      if (!q.settled) paths.push_back(q.path);
  return paths;
}

ResultCode reimportWithSidecar(const std::string &videoPath) {
  ArgumentVector key({videoPath});
  VelquinAPI(VELQUIN_CMD_DELETE, key.get());
  // The sidecar first, as for every import with companions.
  ArgumentVector withSidecar({sidecarOf(videoPath), videoPath});
  return VelquinAPI(VELQUIN_CMD_IMPORT, withSidecar.get());
}

std::size_t handleEvents(AnalysisTracker &tracker, AnalysisCounts &counts, Progress &progress,
                         std::chrono::milliseconds timeout) {
  std::vector<FrameworkEvent> events = EventInbox::take(timeout);
  for (const FrameworkEvent &event : events) {
    switch (event.code) {
      case VELQUIN_EVENT_MOOD_STORED:
        ++counts.moods;
        progress.step("mood", event.path);
        break;
      case VELQUIN_EVENT_IMAGE_STORED:
        ++counts.images;
        progress.step("analysed", event.path);
        break;
      case VELQUIN_EVENT_CHAPTERS_READY: {
        ResultCode result = reimportWithSidecar(event.path);
        if (result == 0 || result == VELQUIN_IMPORTED_PARTLY) {
          ++counts.chapters;
          progress.step("chapters", event.path);
        } else {
          ++counts.reimportFailed;
          progress.message(fmt::format("velquin: cannot import {} with its chapters (result {})", event.path, result));
        }
        break;
      }
      default:
        continue;
    }
    for (const std::string &path : tracker.settle(event.code, event.path)) progress.step("no result", path);
  }
  return events.size();
}

bool waitForAnalysis(AnalysisTracker &tracker, AnalysisCounts &counts, const WaitOptions &options) {
  Progress progress("analysed", tracker.expected(), options.style);
  progress.skip(tracker.settled());  // reported while importing
  auto lastEvent = std::chrono::steady_clock::now();
  while (!tracker.complete() && !interrupted()) {
    VelquinAPI(VELQUIN_CMD_WAKE_WRITER, nullptr);
    if (handleEvents(tracker, counts, progress, kWakeInterval) > 0) lastEvent = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - lastEvent > options.idleTimeout) break;
  }
  progress.finish();
  return tracker.complete();
}

}  // namespace velquin::tool
