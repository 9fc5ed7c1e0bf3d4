#include "import/batch_import.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/analysis_pools.h"
#include "analysis/control.h"
#include "common/host_events.h"
#include "common/mutex.h"
#include "extractors/argument_vector.h"
#include "import/extraction_pool.h"
#include "import/import_command.h"
#include "import/split_siblings.h"
#include "quarantine/quarantine.h"
#include "store/sqlite_failures.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

// Files in hand (queued, being read, or read and waiting for their write)
// per thread. The writes go in the batch's order, so while the writing
// thread waits for one slow file (a 12 MP image) the other threads go on
// only as far as this window reaches; beyond one file per thread they
// would sit idle behind it. Memory stays bounded by the threads all the
// same: a decoded image is tens of megabytes only while it is read, and a
// record waiting for its write holds its rows (and a staged thumbnail's
// name).
constexpr std::size_t kFilesInHandPerThread = 4;

// The look-ahead refills by this many at once, so that the writing thread
// hands work over (and wakes a thread) once per several files rather than
// after every write.
std::size_t refillStepOf(std::size_t threads) { return std::max<std::size_t>(1, threads / 2); }

// A cancel sets cancelRequested only while the batch it saw running still
// runs: with the two flags apart, one arriving as a batch ended could land
// after the next batch had cleared it, and stop that one instead.
Mutex batchFlagsLock;
bool batchRunning VELQUIN_GUARDED_BY(batchFlagsLock) = false;
std::atomic<bool> cancelRequested{false};

class RunningBatch {
 public:
  RunningBatch() {
    MutexLock flags(batchFlagsLock);
    cancelRequested = false;
    batchRunning = true;
  }
  ~RunningBatch() {
    MutexLock flags(batchFlagsLock);
    batchRunning = false;
  }
  RunningBatch(const RunningBatch &) = delete;
  RunningBatch &operator=(const RunningBatch &) = delete;
};

// One file of the batch between its selection ahead of time and its write.
struct BatchFile {
  ImportSelection predicted;
  const SplitPair *pair = nullptr;  // set when the file is read on the pool
  ReadJob job;
};

class BatchRun {
 public:
  BatchRun(const BatchEnvironment &environment, const VelquinImportBatch &request, std::size_t threads)
      : env_(environment),
        request_(request),
        files_(static_cast<std::size_t>(request.fileCount)),
        thumbnails_(environment.db.thumbnailDir ? environment.db.thumbnailDir->c_str() : nullptr) {
    if (threads > 1) {
      pool_ = std::make_unique<ExtractionPool>(threads, env_.quarantine, thumbnails_);
      if (pool_->threadCount() == 0) {
        pool_.reset();
      } else {
        refillStep_ = refillStepOf(pool_->threadCount());
        readAhead_ = pool_->threadCount() * kFilesInHandPerThread;
        submitting_.reserve(readAhead_);  // a refill then never allocates
      }
    }
  }

  ResultCode run();

 private:
  std::size_t count() const { return files_.size(); }
  CommandArguments *argumentsOf(std::size_t index) const { return request_.files[index]; }
  void answer(std::size_t index, ResultCode result) { request_.results[index] = result; }

  bool beginTransaction();
  bool transactionIntact(bool afterFile);
  void endTransaction();
  void predictAhead();
  void predictRefill();
  bool stillHolds(const BatchFile &file) const;
  ResultCode importFile(std::size_t index);
  ResultCode importSerially(int32_t outcome, CommandArguments *arguments, const std::string &path);
  void discardRead(std::size_t index);
  void notifyWritten(std::size_t index);

  const BatchEnvironment &env_;
  const VelquinImportBatch &request_;
  std::vector<BatchFile> files_;
  const char *thumbnails_;
  std::unique_ptr<ExtractionPool> pool_;
  std::size_t readAhead_ = 0;
  std::size_t refillStep_ = 1;
  std::vector<ReadJob *> submitting_;  // the jobs of one refill
  std::size_t predicted_ = 0;          // files [0, predicted_) have their prediction
  std::size_t readsInHand_ = 0;        // submitted and not yet written or discarded
  std::optional<std::size_t> aloneAt_;  // a suspect's file: no read is in flight while it is written
  bool inHostTransaction_ = false;
  bool lost_ = false;                             // the transaction was lost: the rest answer 15
  std::size_t heldFrom_ = 0;                      // the first file inside the batch's own transaction
  std::size_t written_ = 0;                       // files answered so far
  std::optional<std::string> chosen_;             // the path the file being answered chose
  std::unordered_set<std::string> chosenBefore_;  // every path the files answered so far chose
};

// The batch's own transaction, begun or joined as command 0 does; inside
// the host's transaction of command 9 every file checks it as command 9
// does.
bool BatchRun::beginTransaction() {
  AnalysisControl &control = env_.control;
  inHostTransaction_ = control.hostTransactionOpen;
  if (inHostTransaction_) return true;
  MutexLock transaction(control.writer.transactionLock);
  control.writerPaused = true;
  control.terminateRequested = false;
  control.importRollbacks = rollbackCount(env_.db);
  if (transactionOpen(env_.db)) return true;
  ResultCode begun = beginWriteTransaction(env_.db);
  control.importRollbacks = rollbackCount(env_.db);
  return begun == 0;
}

bool BatchRun::transactionIntact(bool afterFile) {
  if (inHostTransaction_) return checkHostTransaction(env_.control, env_.db) == 0;
  if (!afterFile) return true;
  return rollbackCount(env_.db) == env_.control.importRollbacks && transactionOpen(env_.db);
}

// Commits the batch's own transaction; a lost one or a failed COMMIT takes
// every file it held, which then answer 15, as command 0 answers.
void BatchRun::endTransaction() {
  if (inHostTransaction_) return;
  AnalysisControl &control = env_.control;
  std::unique_lock transaction(control.writer.transactionLock);
  bool stored = !lost_;
  if (stored && (rollbackCount(env_.db) != control.importRollbacks || !transactionOpen(env_.db))) {
    noteConnectionFailure(env_.db.mainConnection);
    stored = false;
  }
  if (!stored) {
    (void)rollbackIfOpen(env_.db);  // a failure is printed; the answers are 15 already
  } else if (commitOrAbandon(env_.db) != 0) {
    stored = false;
  }
  if (!stored) {
    for (std::size_t index = heldFrom_; index < written_; ++index) answer(index, VELQUIN_DB_FAILURE);
  }
  control.writerPaused = false;
  transaction.unlock();
  // The results that waited for the batch are stored now, as after command
  // 10, rather than held in memory until the writer's next pass.
  wakeWriter(control);
}

// Selects ahead of the writes, without writing, and hands the files that a
// split extractor reads to the pool, as long as the read-ahead allows.
void BatchRun::predictAhead() {
  if (!pool_) return;
  // A suspect of an earlier crash is read on its own: nothing is handed
  // to the pool until the writes have passed it.
  if (aloneAt_) {
    if (written_ <= *aloneAt_) return;
    aloneAt_.reset();
  }
  // Nothing in hand, or room for a whole refill.
  if (readsInHand_ > 0 && readsInHand_ + refillStep_ > readAhead_) return;
  submitting_.clear();
  try {
    predictRefill();
  } catch (...) {
    // Memory ran short for a later file: the jobs gathered so far count as
    // in hand, so they reach the pool, or nobody could wait for them.
    pool_->submit(submitting_);
    throw;
  }
  pool_->submit(submitting_);
}

void BatchRun::predictRefill() {
  while (predicted_ < count() && readsInHand_ < readAhead_ && !cancelRequested && !lost_) {
    BatchFile &file = files_[predicted_];
    CommandArguments *arguments = argumentsOf(predicted_);
    ++predicted_;
    if (arguments == nullptr) continue;
    {
      MutexLock record(env_.control.writer.recordLock);
      file.predicted = selectImport(env_.db, arguments, false);
    }
    if (!file.predicted.chosen || !parsesFile(file.predicted.outcome)) continue;
    if (env_.quarantine != nullptr && env_.quarantine->suspected(*file.predicted.chosen, kQuarantineImport)) {
      // Imported serially once every read before it is written, with no
      // read after it begun: if it crashes again, it was alone.
      aloneAt_ = predicted_ - 1;
      return;
    }
    const SplitPair *pair = env_.siblings.forOutcome(file.predicted.outcome);
    if (pair == nullptr) continue;  // a sibling without the pair: written serially
    file.job.arguments = arguments;  // the host's, unchanged, as for the import function
    file.job.path = *file.predicted.chosen;
    file.job.read = pair->read;
    file.job.readAt = pair->readAt;
    file.job.chosenSlot = slotOfPath(arguments, file.job.path.c_str());
    // Only a job that will reach the pool is awaited later.
    submitting_.push_back(&file.job);
    file.pair = pair;
    ++readsInHand_;
  }
}

// Releases a read that is not written: the file's selection changed under
// it (an earlier file of the batch stored the same path), or the batch ends.
void BatchRun::discardRead(std::size_t index) {
  BatchFile &file = files_[index];
  if (file.pair == nullptr) return;
  pool_->waitFor(file.job);
  if (file.job.record != nullptr) (void)file.pair->write(file.job.record, nullptr);
  file.job.record = nullptr;
  file.pair = nullptr;
  --readsInHand_;
}

ResultCode BatchRun::importSerially(int32_t outcome, CommandArguments *arguments, const std::string &path) {
  auto extract = [&] { return runImportFunction(outcome, arguments, path, env_.db.mainConnection, thumbnails_); };
  if (env_.quarantine == nullptr || !parsesFile(outcome)) return extract();
  if (env_.quarantine->holds(path, kQuarantineImport)) return VELQUIN_QUARANTINED;
  // Beside the extraction threads, this parse is in flight with theirs.
  return importRecorded(*env_.quarantine, path, pool_ != nullptr, extract);
}

// A selection ahead that found no stored entry chose the only path it
// looked up, and only a file of this batch can have stored that path since:
// if none chose it, the selection now would be the same, and is skipped.
bool BatchRun::stillHolds(const BatchFile &file) const {
  return file.pair != nullptr && !file.predicted.dependsOnRows && file.predicted.chosen &&
         !chosenBefore_.contains(*file.predicted.chosen);
}

// One file, as commands 0 and 9 import it: the selection now (it sees what
// the files before it wrote), then the read record's write when the read
// was for this selection, or the import function otherwise.
ResultCode BatchRun::importFile(std::size_t index) {
  CommandArguments *arguments = argumentsOf(index);
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  BatchFile &file = files_[index];
  ImportSelection selection = stillHolds(file) ? file.predicted : selectImport(env_.db, arguments, true);
  chosen_ = selection.chosen;
  if (chosen_) chosenBefore_.insert(*chosen_);
  if (selection.outcome == kUnchangedWithSidecar || !selection.chosen) {
    discardRead(index);
    return selection.outcome == kUnchangedWithSidecar ? VELQUIN_UNCHANGED : VELQUIN_NOT_SUPPORTED;
  }
  const std::string &path = *selection.chosen;
  ResultCode result;
  if (file.pair != nullptr && file.predicted.outcome == selection.outcome && file.job.path == path) {
    pool_->waitFor(file.job);
    result = file.job.result;
    // The write parses nothing: the read, which did, had its record in the
    // journal on its own thread.
    if (result == 0) result = file.pair->write(file.job.record, env_.db.mainConnection);
    file.job.record = nullptr;
    file.pair = nullptr;
    --readsInHand_;
  } else {
    discardRead(index);
    result = importSerially(selection.outcome, arguments, path);
  }
  finishImportedFile(env_.db, env_.queues, env_.control, selection, result);
  queueImportedForAnalysis(env_.queues, env_.control, selection.outcome, result, arguments, path);
  return result;
}

void BatchRun::notifyWritten(std::size_t index) {
  const char *path = nullptr;
  if (chosen_) {
    path = chosen_->c_str();
  } else if (argumentCount(argumentsOf(index)) > 0) {
    path = argumentPath(argumentsOf(index), 1);
  }
  notifyHost(VELQUIN_EVENT_BATCH_FILE_DONE, path != nullptr ? path : "");
}

ResultCode BatchRun::run() {
  if (!beginTransaction()) {
    lost_ = true;
    heldFrom_ = count();  // nothing was begun, so nothing was held
  }
  bool cancelled = false;
  for (std::size_t index = 0; index < count(); ++index) {
    if (cancelRequested) {
      cancelled = true;
      break;
    }
    ResultCode result = VELQUIN_DB_FAILURE;
    chosen_.reset();
    try {
      predictAhead();
      // The read is awaited before the connection's lock is taken: the
      // result writer need not wait for a parse.
      if (files_[index].pair != nullptr) pool_->waitFor(files_[index].job);
      if (!lost_) {
        MutexLock record(env_.control.writer.recordLock);
        if (transactionIntact(false)) {
          result = importFile(index);
          if (!transactionIntact(true)) {
            // The rows of this file went with the transaction.
            if (!inHostTransaction_) noteConnectionFailure(env_.db.mainConnection);
            result = VELQUIN_DB_FAILURE;
            lost_ = true;
          }
        } else {
          lost_ = true;
        }
      }
      if (lost_) discardRead(index);
    } catch (...) {
      // Memory ran short for this file: answered as command 0 would, and
      // its read (if any) released rather than kept in hand to the end.
      result = VELQUIN_MISSING_ARGUMENT;
      discardRead(index);
    }
    answer(index, result);
    written_ = index + 1;
    notifyWritten(index);
  }
  // Reads in hand are released unwritten; their files, and the files not
  // reached, are not imported.
  if (pool_) pool_->withdrawQueued();
  for (std::size_t index = written_; index < count(); ++index) {
    if (index < predicted_) discardRead(index);
    answer(index, VELQUIN_CANCELLED);
  }
  // What was written is committed: a cancelled batch keeps it.
  endTransaction();
  return cancelled ? VELQUIN_CANCELLED : VELQUIN_OK;
}

}  // namespace

int32_t maximumImportThreads() { return static_cast<int32_t>(CrashJournal::kReaderSlots); }

ResultCode batchImportCommand(CommandArguments *arguments, const BatchEnvironment &environment) {
  if (arguments == nullptr || argumentCount(arguments) < 1 || arguments[1] == nullptr) return VELQUIN_MISSING_ARGUMENT;
  const auto &request = *static_cast<const VelquinImportBatch *>(arguments[1]);
  if (request.fileCount < 0 || request.threads < 0) return VELQUIN_MISSING_ARGUMENT;
  if (request.fileCount > 0 && (request.files == nullptr || request.results == nullptr))
    return VELQUIN_MISSING_ARGUMENT;
  int32_t threads = request.threads > 0 ? request.threads : environment.configuredThreads;
  threads = std::clamp(threads, 1, maximumImportThreads());
  RunningBatch running;
  // At level 2 the analysis pools take no new file until the batch is over.
  BatchAnalysisPause analysisPause(environment.control);
  BatchRun batch(environment, request, static_cast<std::size_t>(threads));
  return batch.run();
}

ResultCode cancelBatchImport() {
  MutexLock flags(batchFlagsLock);
  if (!batchRunning) return VELQUIN_NO_ROW;
  cancelRequested = true;
  return VELQUIN_OK;
}

}  // namespace velquin
