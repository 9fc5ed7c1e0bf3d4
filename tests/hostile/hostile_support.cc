/*
 * Gives hostile-file tests their guards against hanging and the files they feed to importers. Two
 * bounds keep a stuck call from stalling the run: a watchdog thread that unblocks FIFOs in the
 * same process, and a forked child that is killed by an alarm and reports back through a pipe. The
 * remaining helpers check file types without following links, read and write raw bytes, and have
 * ffmpeg make small media.
 */
#include "hostile_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velquin::testing {

const Siblings &Siblings::get() {
  // The first call does the lookups; the language makes concurrent first callers wait for that one
  // initialisation.
  static const Siblings siblings = [] {
    Siblings s;
    s.audio = analyserEntry<ImportEntry>("audio_extractor", "AudioImport");
    s.video = analyserEntry<ImportEntry>("video_extractor", "VideoImport");
    s.image = analyserEntry<ImportEntry>("image_extractor", "ImageImport");
    s.text = analyserEntry<TextImportEntry>("text_extractor", "TextImport");
    s.chapters = analyserEntry<ChapterExtractor>("chapter_analyser", "QelAutoChapterExtractor");
    s.mood = analyserEntry<MoodExtractor>("mood_analyser", "QelMoodExtractor");
    s.imageAnalysis = analyserEntry<ImageExtractor>("image_analyser", "QelImageExtractor");
    return s;
  }();
  return siblings;
}

FifoWatchdog::FifoWatchdog(std::vector<std::string> fifos) : fifos_(std::move(fifos)) {
  // mkfifo stands left of && so that every path is still tried after a failure, while one failure
  // keeps made_ false for good.
  for (const std::string &fifo : fifos_) made_ = ::mkfifo(fifo.c_str(), 0644) == 0 && made_;
  thread_ = std::thread([this] { watch(); });
}

FifoWatchdog::~FifoWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the change cannot fall between the watcher's test of stop_ and its
    // sleep, where the notification would be lost.
    stop_ = true;
  }
  done_.notify_all();
  thread_.join();
}

bool FifoWatchdog::fired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

void FifoWatchdog::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (done_.wait_for(lock, std::chrono::seconds(20), [this] { return stop_; })) return;
  // Set before any FIFO is opened, so a test released by the opens below already sees fired() as
  // true.
  fired_ = true;
  lock.unlock();
  for (const std::string &fifo : fifos_) {
    int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
}

bool isFifo(const std::string &path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool isSymlink(const std::string &path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string fileContent(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool makeSmallVideo(const std::string &path) {
  return makeMedia("ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 '" + path + "'");
}

bool makeSmallTrack(const std::string &path, const std::string &album) {
  return makeMedia("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=1 -metadata 'album=" + album +
                   "' -metadata artist=Hostile -id3v2_version 3 '" + path + "'");
}

ChildCall callInChild(const std::function<int32_t()> &call, unsigned seconds) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  // Output still buffered at the fork would be copied into the child and could appear twice.
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::alarm(seconds);
    // The child starts with the resident pages of its parent: only the rise
    // of the peak during the call counts.
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    ChildCall answer;
    answer.result = call();
    ::getrusage(RUSAGE_SELF, &after);
    answer.peakGrowthBytes = (after.ru_maxrss - before.ru_maxrss) * 1024;  // ru_maxrss counts KiB
    // The few bytes of a ChildCall fit in an empty pipe, so this write does not wait for the
    // parent to read.
    bool sent = ::write(pipeEnds[1], &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    // Skips exit handlers and static destructors, which belong to the state copied from the
    // parent.
    std::_Exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  ChildCall answer;
  // With the parent's write end closed, a child killed before answering gives end of file: read
  // returns 0 and the result falls back to -1.
  if (::read(pipeEnds[0], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) answer = {};
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer = {};
  return answer;
}

std::vector<std::string> namesIn(const std::string &directory) {
  std::vector<std::string> names;
  // Passing an error code keeps a missing directory from throwing; the loop then never starts and
  // the list stays empty.
  std::error_code error;
  // The library's marker (one library to a directory) is the framework's.
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() != ".velquin-library") names.push_back(it->path().filename().string());
  return names;
}

}  // namespace velquin::testing
