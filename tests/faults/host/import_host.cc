// A small host program for the tests that need a second process or a
// process to kill: imports the given files in batches (command 9 for each
// file, command 10 after every `batch` files) and prints each answer.
//   import_host <config> <batch> <path>...
// With VELQUIN_HOST_RETRY_QUARANTINED set in the environment it first lifts
// the crash quarantine of every file (command 12), printing "lifted <code>".
// Output lines: "file <index> <code>", "commit <code> <last SQLite error>",
// "waiting" (event 64), and "done" at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "velquin.h"

namespace {

void onEvent(int32_t event, const char *) {
  if (event == VELQUIN_EVENT_WAITING_FOR_LOCK) {
    std::printf("waiting\n");
    std::fflush(stdout);
  }
}

void commitBatch() {
  ResultCode committed = VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
  ResultCode reason = VelquinAPI(VELQUIN_CMD_LAST_SQLITE_ERROR, nullptr);
  std::printf("commit %d %d\n", committed, reason);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  if (VelquinInit(argv[1], &onEvent) != 0) return 3;
  if (std::getenv("VELQUIN_HOST_RETRY_QUARANTINED") != nullptr) {
    CommandArguments all[1] = {reinterpret_cast<void *>(static_cast<intptr_t>(0))};
    std::printf("lifted %d\n", VelquinAPI(VELQUIN_CMD_LIFT_QUARANTINE, all));
  }
  const int batch = std::atoi(argv[2]);
  int inBatch = 0;
  for (int i = 3; i < argc; ++i) {
    CommandArguments args[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(1)), argv[i]};
    ResultCode result = VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, args);
    std::printf("file %d %d\n", i - 3, result);
    std::fflush(stdout);
    if (++inBatch == batch) {
      commitBatch();
      inBatch = 0;
    }
  }
  if (inBatch > 0) commitBatch();
  VelquinTerminate();
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
