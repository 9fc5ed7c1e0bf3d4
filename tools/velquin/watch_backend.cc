/*
 * Puts inotify behind the WatchBackend interface, with a decorator that limits how many watches
 * are held. Directories are registered through addWatch, and read then returns raw events carrying
 * the descriptors addWatch gave. The decorator owns the backend it wraps and keeps a set of live
 * descriptors, updated by addWatch, removeWatch and the events passing through read.
 */
#include "watch_backend.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "errors.h"
#include "file_descriptor.h"

namespace velquin::tool {

namespace {

// Links are followed: a watched folder named by a link is watched as the
// walk reads it; links met inside the trees are never offered as folders.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

class InotifyBackend final : public WatchBackend {
 public:
  // Non-blocking, because read() drains the queue until a read finds nothing more.
  InotifyBackend() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd_) fail(kExitFramework, "cannot follow changes: inotify: {}", std::strerror(errno));
  }

  int addWatch(const std::string &directory) override {
    int watch = ::inotify_add_watch(fd_.get(), directory.c_str(), kWatchMask);
    return watch >= 0 ? watch : -errno;
  }

  void removeWatch(int watch) override { ::inotify_rm_watch(fd_.get(), watch); }

  std::vector<RawEvent> read(std::chrono::milliseconds timeout) override {
    std::vector<RawEvent> events;
    pollfd ready{fd_.get(), POLLIN, 0};
    // A timeout and a wait broken by a signal both give an empty list.
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return events;
    // Room for many events at once; an event is at most NAME_MAX + 1 bytes
    // of name beyond its header.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        // The kernel pads the name with NUL bytes up to len, so the string ends at the first NUL;
        // with len 0 there is no name to read.
        events.push_back(
            {event->wd, event->mask, event->cookie, event->len > 0 ? std::string(event->name) : std::string()});
        // The padding counts too: a 16-byte header with len 16 puts the next event 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return events;
  }

  std::string limitWords() const override {
    // If the setting cannot be read, the value stays empty and only the setting's name is
    // returned.
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    std::string value;
    in >> value;
    return "fs.inotify.max_user_watches" + (value.empty() ? std::string() : " = " + value);
  }

 private:
  Descriptor fd_;
};

class CappedBackend final : public WatchBackend {
 public:
  CappedBackend(std::unique_ptr<WatchBackend> inner, std::size_t maxWatches)
      : inner_(std::move(inner)), max_(maxWatches) {}

  int addWatch(const std::string &directory) override {
    // With a cap of 2 and two watches held, a third is refused here without asking the inner
    // backend.
    if (held_.size() >= max_) return -ENOSPC;
    int watch = inner_->addWatch(directory);
    // A set, because inotify answers with the same descriptor for a directory it already watches;
    // that one counts once.
    if (watch >= 0) held_.insert(watch);
    return watch;
  }

  void removeWatch(int watch) override {
    held_.erase(watch);
    inner_->removeWatch(watch);
  }

  std::vector<RawEvent> read(std::chrono::milliseconds timeout) override {
    std::vector<RawEvent> events = inner_->read(timeout);
    // A watch the kernel dropped (its directory is gone) is free again.
    for (const RawEvent &event : events)
      if (event.mask & IN_IGNORED) held_.erase(event.watch);
    return events;
  }

  std::string limitWords() const override {
    return "--max-watches = " + std::to_string(max_) + "; the system's limit is " + inner_->limitWords();
  }

 private:
  std::unique_ptr<WatchBackend> inner_;
  std::size_t max_;
  std::set<int> held_;
};

}  // namespace

std::unique_ptr<WatchBackend> makeInotifyBackend() { return std::make_unique<InotifyBackend>(); }

// Counting starts at zero: watches made on `inner` before the wrapping are not counted.
std::unique_ptr<WatchBackend> capWatches(std::unique_ptr<WatchBackend> inner, std::size_t maxWatches) {
  return std::make_unique<CappedBackend>(std::move(inner), maxWatches);
}

}  // namespace velquin::tool
