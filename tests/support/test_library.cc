/*
 * Builds throwaway media libraries on disk for tests and collects what the framework reports back.
 * A TestLibrary writes its configuration into its own temporary directory when constructed, init()
 * hands that file to VelquinInit, and the directory is removed with the object. Events from any
 * thread land in one list per process behind a mutex; init() empties it, so two libraries in one
 * process share it. A test passes paths through an ArgVector, polls the recorder with waitUntil,
 * then checks the database over a separate read-only connection.
 */
#include "test_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velquin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velquin-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the mutable buffer and not a constant
  // string.
  char *made = ::mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // An owner without write or search permission could not empty the directory, so these rights
  // come back first. This touches only the top directory, and errors are dropped because a
  // destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

namespace {
void makeParentDirectories(const std::string &path) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}
}  // namespace

void writeFile(const std::string &path, std::size_t size) {
  makeParentDirectories(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(4096, '\0');
  // The alphabet restarts with each block: 4096 is 157 * 26 + 14, so a block ends in 'n' and the
  // next begins with 'a'. A size of 5000 is written as 4096 and then 904 bytes.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  while (size > 0) {
    std::size_t n = std::min(size, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    size -= n;
  }
}

void writeText(const std::string &path, const std::string &text) {
  makeParentDirectories(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool pathExists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void setModificationTime(const std::string &path, std::time_t time) {
  struct utimbuf times{time, time};
  ::utime(path.c_str(), &times);
}

ArgVector::ArgVector(std::initializer_list<std::string> paths) : ArgVector(std::vector<std::string>(paths)) {}

ArgVector::ArgVector(std::vector<std::string> paths) : paths_(std::move(paths)) {
  // The count itself is stored in the pointer-sized slot, not a pointer to it. Two paths give
  // three slots: 2, first path, second path.
  slots_.push_back(reinterpret_cast<CommandArguments>(static_cast<intptr_t>(paths_.size())));
  // These pointers lead into the strings of paths_, which must stay unchanged while the slots are
  // in use.
  for (const std::string &path : paths_) slots_.push_back(const_cast<char *>(path.c_str()));
}

ArgVector &ArgVector::withCount(int32_t count) {
  slots_[0] = reinterpret_cast<CommandArguments>(static_cast<intptr_t>(count));
  return *this;
}

namespace {
std::mutex eventMutex;
std::vector<EventRecorder::Event> recordedEvents;
}  // namespace

void EventRecorder::callback(int32_t event, const char *path) {
  std::lock_guard lock(eventMutex);
  recordedEvents.push_back({event, path ? path : ""});
}
void EventRecorder::clear() {
  std::lock_guard lock(eventMutex);
  recordedEvents.clear();
}
std::vector<EventRecorder::Event> EventRecorder::events() {
  std::lock_guard lock(eventMutex);
  return recordedEvents;
}
std::size_t EventRecorder::count(int32_t code) {
  std::lock_guard lock(eventMutex);
  std::size_t n = 0;
  for (const Event &event : recordedEvents) n += event.code == code;
  return n;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // One last check, so a condition that came true during the final sleep still counts.
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TestLibrary::TestLibrary() {
  fs::create_directories(thumbnailDir());
  writeText(configPath(), "DB_PATH=" + dbPath() + "\nTHUMBNAIL_PATH=" + thumbnailDir() + "\n");
}

std::string TestLibrary::media(const std::string &name, std::size_t size) {
  std::string path = file(name);
  writeFile(path, size);
  return path;
}

ResultCode TestLibrary::init(NotifyCallback callback) {
  // Cleared before the start, so events sent during VelquinInit are kept.
  EventRecorder::clear();
  return VelquinInit(configPath().c_str(), callback);
}

ResultCode askForExtendedContract() {
  CommandArguments level[1] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(VELQUIN_CONTRACT_EXTENDED))};
  return VelquinAPI(VELQUIN_CMD_SET_CONTRACT_LEVEL, level);
}

ResultCode TestLibrary::initExtended(NotifyCallback callback) {
  ResultCode started = init(callback);
  return started != VELQUIN_OK ? started : askForExtendedContract();
}

std::string TestLibrary::queryValue(const std::string &sql) const {
  sqlite3 *db = nullptr;
  std::string value = "<none>";
  if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char *text = sqlite3_column_text(stmt, 0);
      // Copied here because SQLite's text is gone once the statement is finalized.
      value = text ? reinterpret_cast<const char *>(text) : "<null>";
    }
    sqlite3_finalize(stmt);
  }
  // A failed open can still leave a handle to release; closing null does nothing.
  sqlite3_close(db);
  return value;
}

int64_t TestLibrary::queryCount(const std::string &sql) const {
  std::string value = queryValue(sql);
  return value == "<none>" || value == "<null>" ? -1 : std::stoll(value);
}

std::string captureStdout(const std::function<void()> &body) {
  // Pushes out text buffered earlier, which would otherwise show up in the capture.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

#if !defined(_WIN32)
std::string endedProcessId() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);  // nothing else: the parent may have threads
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return std::to_string(child);
}
#endif

}  // namespace velquin::testing
