// What the hostile-file cases share: the real sibling libraries' entry
// points, a library with its database (the siblings write through the
// host's connection, outside the framework's own checks), FIFOs with a
// watchdog, and small real media made by ffmpeg.
#ifndef VELQUIN_TESTS_HOSTILE_HOSTILE_SUPPORT_H
#define VELQUIN_TESTS_HOSTILE_HOSTILE_SUPPORT_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysers/analyser_media.h"
#include "support/test_library.h"

namespace velquin::testing {

using ImportEntry = decltype(&AudioImport);
using TextImportEntry = decltype(&TextImport);

// The entry points, looked up once per process.
struct Siblings {
  ImportEntry audio = nullptr, video = nullptr, image = nullptr;
  TextImportEntry text = nullptr;
  ChapterExtractor chapters = nullptr;
  MoodExtractor mood = nullptr;
  ImageExtractor imageAnalysis = nullptr;
  static const Siblings &get();
};

// Makes a FIFO at each path given. If a sibling still blocks on one after
// the bound, the watchdog opens it itself (read and write, never blocking),
// which releases any open or read waiting on it, and fired() says so: a test
// that would otherwise hang fails instead.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::vector<std::string> fifos);
  ~FifoWatchdog();
  FifoWatchdog(const FifoWatchdog &) = delete;
  FifoWatchdog &operator=(const FifoWatchdog &) = delete;
  bool made() const { return made_; }
  bool fired() const;

 private:
  void watch();

  std::vector<std::string> fifos_;
  bool made_ = true;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;   // guarded by mutex_
  bool fired_ = false;  // guarded by mutex_
  std::thread thread_;
};

bool isFifo(const std::string &path);
bool isSymlink(const std::string &path);
std::string fileContent(const std::string &path);
void writeBytes(const std::string &path, const std::string &bytes);
// A one-second 64x48 video with a moving pattern (MPEG-4 in MP4).
bool makeSmallVideo(const std::string &path);
// A one-second tone with the given album tag (MP3, no picture).
bool makeSmallTrack(const std::string &path, const std::string &album);
// What a call answered in a child process, and how far the child's peak
// resident memory rose during it; a result of -1 when the child died or
// outlived `seconds`.
struct ChildCall {
  int32_t result = -1;
  int64_t peakGrowthBytes = 0;
};
ChildCall callInChild(const std::function<int32_t()> &call, unsigned seconds);
// The names in a directory; none when it does not exist.
std::vector<std::string> namesIn(const std::string &directory);

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_HOSTILE_HOSTILE_SUPPORT_H
