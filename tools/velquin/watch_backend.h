// The kernel's notification of changes in directories, behind an interface:
// inotify on Linux, and a cap on the number of watches that behaves as the
// system's limit does (ENOSPC), so that the fallback for trees too large for
// the limit can be tried without changing the system.
#ifndef VELQUIN_TOOL_WATCH_BACKEND_H
#define VELQUIN_TOOL_WATCH_BACKEND_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velquin::tool {

// One notification: the watch it came from, inotify's mask bits (IN_*), the
// cookie that pairs IN_MOVED_FROM with IN_MOVED_TO, and the entry's name
// inside the watched directory (empty for events of the directory itself).
struct RawEvent {
  int watch = -1;
  uint32_t mask = 0;
  uint32_t cookie = 0;
  std::string name;
};

class WatchBackend {
 public:
  virtual ~WatchBackend() = default;
  // A watch of one directory (not its subdirectories): its descriptor, or
  // -errno (-ENOSPC at the watch limit).
  virtual int addWatch(const std::string &directory) = 0;
  virtual void removeWatch(int watch) = 0;
  // The events that arrived, waiting up to `timeout` for the first.
  virtual std::vector<RawEvent> read(std::chrono::milliseconds timeout) = 0;
  // Words for the limit's message: the setting and its value.
  virtual std::string limitWords() const = 0;
};

// inotify; throws ToolError when no inotify instance can be made.
std::unique_ptr<WatchBackend> makeInotifyBackend();

// `inner` with at most `maxWatches` watches at a time; further watches
// answer -ENOSPC.
std::unique_ptr<WatchBackend> capWatches(std::unique_ptr<WatchBackend> inner, std::size_t maxWatches);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WATCH_BACKEND_H
