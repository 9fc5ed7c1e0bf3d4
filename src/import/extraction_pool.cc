#include "import/extraction_pool.h"

#include <system_error>

#include "quarantine/quarantine.h"

namespace velquin {

ExtractionPool::ExtractionPool(std::size_t threads, Quarantine *quarantine, const char *thumbnailDir)
    : quarantine_(quarantine), thumbnailDir_(thumbnailDir) {
  if (threads > CrashJournal::kReaderSlots) threads = CrashJournal::kReaderSlots;
  threads_.reserve(threads);
  for (std::size_t slot = 0; slot < threads; ++slot) {
    try {
      threads_.emplace_back([this, slot] { run(slot); });
    } catch (...) {
      break;  // the threads started so far do the work
    }
  }
}

ExtractionPool::~ExtractionPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

void ExtractionPool::submit(const std::vector<ReadJob *> &jobs) {
  if (jobs.empty()) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < jobs.size(); ++index) {
      jobs[index]->done = false;
      try {
        queue_.push_back(jobs[index]);
      } catch (...) {
        // Memory ran short: the jobs not queued are done at once, answered
        // as command 0 answers then, so that no one waits for them.
        for (std::size_t rest = index; rest < jobs.size(); ++rest) {
          jobs[rest]->result = VELQUIN_MISSING_ARGUMENT;
          jobs[rest]->record = nullptr;
          jobs[rest]->done = true;
        }
        break;
      }
    }
    wake = idle_ > 0;
  }
  // Busy threads take the jobs when they finish theirs; only an idle one
  // needs the (system-call) wakeup, and it passes it on.
  if (wake) work_.notify_one();
}

void ExtractionPool::waitFor(ReadJob &job) {
  std::unique_lock lock(mutex_);
  if (job.done) return;
  awaited_ = &job;
  done_.wait(lock, [&] { return job.done; });
  awaited_ = nullptr;
}

void ExtractionPool::withdrawQueued() {
  {
    std::lock_guard lock(mutex_);
    for (ReadJob *job : queue_) {
      job->result = VELQUIN_CANCELLED;
      job->record = nullptr;
      job->done = true;
    }
    queue_.clear();
  }
  done_.notify_all();
}

void ExtractionPool::run(std::size_t slot) {
  for (;;) {
    ReadJob *job = nullptr;
    bool wakeAnother = false;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      --idle_;
      // Queued reads are done even when stopping: their submitter waits
      // for each and releases its record.
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
      wakeAnother = !queue_.empty() && idle_ > 0;
    }
    if (wakeAnother) work_.notify_one();
    read(*job, slot);
    bool awaited = false;
    {
      std::lock_guard lock(mutex_);
      job->done = true;
      awaited = job == awaited_;
    }
    if (awaited) done_.notify_all();
  }
}

void ExtractionPool::read(ReadJob &job, std::size_t slot) {
  job.record = nullptr;
  try {
    if (quarantine_ != nullptr && quarantine_->holds(job.path, kQuarantineImport)) {
      job.result = VELQUIN_QUARANTINED;
      return;
    }
    ReaderMark mark(quarantine_ != nullptr ? quarantine_->journal() : nullptr, slot, job.path);
    job.result = job.readAt != nullptr ? job.readAt(job.arguments, job.chosenSlot, thumbnailDir_, &job.record)
                                       : job.read(job.arguments, thumbnailDir_, &job.record);
  } catch (...) {
    // Memory ran short around the read; the file is answered as command 0
    // would when memory is short.
    job.result = VELQUIN_MISSING_ARGUMENT;
  }
  if (job.result != 0) job.record = nullptr;  // the contract: no record with a failure
}

}  // namespace velquin
