// The extraction threads of a batch import: each runs one extractor's read
// half (parsing, decoding, a thumbnail under its temporary name) into a
// record held in memory, while the host's thread writes the records that
// are ready, in the batch's order.
#ifndef VELQUIN_IMPORT_EXTRACTION_POOL_H
#define VELQUIN_IMPORT_EXTRACTION_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "velquin.h"

namespace velquin {

class Quarantine;

// One file's read. The submitter fills the inputs and keeps the job alive
// until waitFor() has returned for it; the pool sets the outputs.
struct ReadJob {
  CommandArguments *arguments = nullptr;
  std::string path;  // the path the selection chose, for the quarantine and journal
  VelquinImportReadFunction read = nullptr;
  // Called in place of `read` when the sibling has it, with the slot of `path`.
  VelquinImportReadAtFunction readAt = nullptr;
  int32_t chosenSlot = 0;
  ResultCode result = 0;                  // the read's answer, or 22 for a quarantined file
  VelquinImportRecord *record = nullptr;  // set when result is 0
  bool done = false;                      // guarded by the pool's mutex
};

class ExtractionPool {
 public:
  // Starts up to `threads` threads (fewer when the system refuses more;
  // threadCount() tells). Each thread keeps its own record in `quarantine`'s
  // crash journal while it reads.
  ExtractionPool(std::size_t threads, Quarantine *quarantine, const char *thumbnailDir);
  // Finishes the reads in hand and the queued ones, then joins.
  ~ExtractionPool();
  ExtractionPool(const ExtractionPool &) = delete;
  ExtractionPool &operator=(const ExtractionPool &) = delete;

  std::size_t threadCount() const { return threads_.size(); }
  // Several jobs under one lock and at most one wakeup from the caller: a
  // thread that takes a job wakes the next idle one while work is queued,
  // so that the submitter (the writing thread) is not the one who pays for
  // every wakeup.
  void submit(const std::vector<ReadJob *> &jobs);
  // From the submitting thread only (one waiter at a time).
  void waitFor(ReadJob &job);
  // Reads not begun yet are not made: each such job is done at once with
  // 25 and no record.
  void withdrawQueued();

 private:
  void run(std::size_t slot);
  void read(ReadJob &job, std::size_t slot);

  Quarantine *quarantine_;
  const char *thumbnailDir_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<ReadJob *> queue_;  // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  // The job waitFor() sleeps on: a thread finishing any other read does not
  // wake the submitter, which mostly finds its next record ready anyway.
  const ReadJob *awaited_ = nullptr;  // guarded by mutex_
  std::size_t idle_ = 0;              // threads waiting for work; guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace velquin

#endif  // VELQUIN_IMPORT_EXTRACTION_POOL_H
