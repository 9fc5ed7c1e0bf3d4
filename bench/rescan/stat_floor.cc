// The floor of a rescan: walk a tree and read the status of every file, on
// as many threads as the rescan uses, with nothing else. A folder is one
// unit of work, so that the threads keep many status calls in flight at
// once, which is what pays a network file system's latency in parallel.
//   velquin_bench_stat_floor DIR THREADS
// Prints "files N", "seconds S" and "files_per_second R".
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class FolderQueue {
 public:
  void push(std::string folder) {
    {
      std::lock_guard lock(mutex_);
      folders_.push_back(std::move(folder));
      ++pending_;
    }
    ready_.notify_one();
  }
  // False once every folder is done.
  bool pop(std::string &folder) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !folders_.empty() || pending_ == 0; });
    if (folders_.empty()) return false;
    folder = std::move(folders_.front());
    folders_.pop_front();
    return true;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--pending_ == 0) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> folders_;
  long pending_ = 0;  // queued or being walked
};

void walk(FolderQueue &queue, std::atomic<long> &files) {
  std::string folder;
  while (queue.pop(folder)) {
    if (DIR *dir = ::opendir(folder.c_str())) {
      while (dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat status{};
        if (::lstat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) queue.push(path);
        else if (S_ISREG(status.st_mode)) files.fetch_add(1, std::memory_order_relaxed);
      }
      ::closedir(dir);
    }
    queue.done();
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR THREADS\n", argv[0]);
    return 2;
  }
  int threads = std::max(1, std::atoi(argv[2]));
  FolderQueue queue;
  std::atomic<long> files{0};
  auto start = std::chrono::steady_clock::now();
  queue.push(argv[1]);
  std::vector<std::thread> walkers;
  for (int i = 0; i < threads; ++i) walkers.emplace_back([&] { walk(queue, files); });
  for (std::thread &walker : walkers) walker.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("files %ld\nseconds %.3f\nfiles_per_second %.0f\n", files.load(), seconds, files.load() / seconds);
  return 0;
}
