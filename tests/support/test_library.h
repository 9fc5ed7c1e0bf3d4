// A temporary media library for tests: a directory with a configuration
// file, a database path and a thumbnail directory, media files of chosen
// sizes and times, argument vectors, and an event recorder.
#ifndef VELQUIN_TESTS_SUPPORT_TEST_LIBRARY_H
#define VELQUIN_TESTS_SUPPORT_TEST_LIBRARY_H

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "velquin.h"

namespace velquin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `size` bytes (a repeating pattern) to `path`, creating directories.
void writeFile(const std::string &path, std::size_t size);
void writeText(const std::string &path, const std::string &text);
std::string readText(const std::string &path);
bool pathExists(const std::string &path);
// Sets the file's modification time (seconds since the epoch, UTC).
void setModificationTime(const std::string &path, std::time_t time);

// The host's argument vector: slot 0 the count, then the paths.
class ArgVector {
 public:
  ArgVector(std::initializer_list<std::string> paths);
  explicit ArgVector(std::vector<std::string> paths);
  // A vector whose count slot says `count`, whatever paths it holds.
  ArgVector &withCount(int32_t count);
  CommandArguments *get() { return slots_.data(); }

 private:
  std::vector<std::string> paths_;
  std::vector<CommandArguments> slots_;
};

// Records events from the framework's threads.
class EventRecorder {
 public:
  struct Event {
    int32_t code;
    std::string path;
  };
  static void callback(int32_t event, const char *path);
  static void clear();
  static std::vector<Event> events();
  static std::size_t count(int32_t code);
};

// Asks the running framework for the extended contract
// (VELQUIN_CMD_SET_CONTRACT_LEVEL); answers the command's result.
ResultCode askForExtendedContract();

// Polls `condition` until it holds or `timeout` passes; answers the last value.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// One library directory with "lib.db" and "thumbs/" inside, configured.
class TestLibrary {
 public:
  TestLibrary();
  const std::string &root() const { return dir_.path(); }
  std::string dbPath() const { return dir_.file("lib.db"); }
  std::string thumbnailDir() const { return dir_.file("thumbs"); }
  std::string configPath() const { return dir_.file("velquin.conf"); }
  std::string file(const std::string &name) const { return dir_.file(name); }
  // A media file of `size` bytes under the library directory.
  std::string media(const std::string &name, std::size_t size = 4096);

  // VelquinInit with this library's configuration and the event recorder.
  ResultCode init(NotifyCallback callback = &EventRecorder::callback);
  // The same, then the extended contract asked for (askForExtendedContract).
  ResultCode initExtended(NotifyCallback callback = &EventRecorder::callback);

  // A single value of a query on a fresh read-only connection (committed
  // data only), or "<none>" / "<null>".
  std::string queryValue(const std::string &sql) const;
  int64_t queryCount(const std::string &sql) const;

 private:
  TempDir dir_;
};

// Runs `body` with standard output captured and answers what it printed.
std::string captureStdout(const std::function<void()> &body);

#if !defined(_WIN32)
// The id of a child process that has ended and been reaped, as a file name
// gives it: no process has it, until the system hands it out again.
std::string endedProcessId();
#endif

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_SUPPORT_TEST_LIBRARY_H
