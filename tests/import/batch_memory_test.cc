// Command 20 when memory runs short on the calling thread: the Nth
// allocation the framework makes there fails, for N = 1, 2, ... until a
// batch runs without the failure firing. Every run returns (no abort, no
// wait that never ends) with an answer for every file, every record
// released, and the answers saying which files are stored. The fake siblings' own allocations are left alone: the real
// ones catch whatever their code throws, and the fakes need not.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "framework_fixture.h"

namespace {

thread_local long failingAllocation = 0;  // 0: none fails
thread_local long allocations = 0;
thread_local bool failed = false;
thread_local bool inspecting = false;

// True when a frame of the calling stack lies in one of the fake siblings.
bool calledFromFake() {
  inspecting = true;
  void *frames[64];
  int depth = ::backtrace(frames, 64);
  bool fake = false;
  for (int i = 0; i < depth && !fake; ++i) {
    Dl_info info{};
    fake = ::dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "/fakes/");
  }
  inspecting = false;
  return fake;
}

}  // namespace

namespace {

void *allocate(std::size_t size) noexcept {
  if (failingAllocation > 0 && !inspecting && !calledFromFake() && ++allocations == failingAllocation) {
    failed = true;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void *allocateOrThrow(std::size_t size) {
  if (void *block = allocate(size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Every form but the aligned ones, so that no block is released by another
// allocator than the one that made it (a sanitizer's own among them).
void *operator new(std::size_t size) { return allocateOrThrow(size); }
void *operator new[](std::size_t size) { return allocateOrThrow(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

namespace velquin::testing {
namespace {

// The batch of one child process: split reads (audio, image) on two
// threads, a serial video, a repeated path; 0 the fault fired and the
// batch came through (with every file's answer, true to what is stored,
// when it answered 0), 10 it did not fire, anything else a failure.
int batchWithFailingAllocation(TestLibrary &library, long failing) {
  fakes::resetFakes();
  if (library.init(nullptr) != 0) return 90;
  std::deque<ArgVector> vectors;
  for (const char *name : {"a.mp3", "b.jpg", "c.mp4", "d.mp3", "a.mp3", "e.jpg", "f.mp3", "g.jpg"})
    vectors.emplace_back(std::initializer_list<std::string>{library.media(name, 20000)});
  std::vector<CommandArguments *> files;
  files.reserve(vectors.size());
  for (ArgVector &vector : vectors) files.push_back(vector.get());
  std::vector<ResultCode> results(files.size(), -1);
  VelquinImportBatch request{static_cast<int32_t>(files.size()), files.data(), results.data(), 2};
  CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
  allocations = 0;
  failed = false;
  failingAllocation = failing;
  ResultCode answer = VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots);
  failingAllocation = 0;
  // A batch that could not even start answers for itself alone.
  for (ResultCode result : results) {
    if (answer == VELQUIN_OK && result == -1) return 91;
  }
  if (fakes::liveFakeRecords() != 0) return 92;
  // A path is stored exactly when one of its files answered that it is.
  for (std::size_t i = 0; answer == VELQUIN_OK && i < files.size(); ++i) {
    std::string path = static_cast<const char *>(files[i][1]);
    bool answeredStored = false;
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (path == static_cast<const char *>(files[j][1]))
        answeredStored = answeredStored || results[j] == 0 || results[j] == VELQUIN_IMPORTED_PARTLY;
    }
    const char *table = path.ends_with(".jpg")   ? "ImageExtraInfo"
                        : path.ends_with(".mp4") ? "VideoExtraInfo"
                                                 : "AudioExtraInfo";
    if (library.queryCount(std::string("SELECT count(*) FROM ") + table + " WHERE filePath='" + path + "';") !=
        (answeredStored ? 1 : 0))
      return 93;
  }
  VelquinTerminate();
  return failed ? 0 : 10;
}

TEST(BatchMemory, EveryBatchReturnsWithAllItsAnswersWhereverAnAllocationFails) {
  for (long n = 1; n < 2000; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n);
    TestLibrary library;
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) ::_exit(batchWithFailingAllocation(library, n));
    int status = 0;
    bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the batch never returned";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == 10) return;
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  FAIL() << "the failure still fired after 2000 allocations";
}

}  // namespace
}  // namespace velquin::testing
#endif
