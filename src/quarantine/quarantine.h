// The crash quarantine. Before a sibling library parses a file on the host's
// thread, or analyses one on a worker, the file is recorded in the crash
// journal (crash_journal.h), and the record is cleared when the call
// returns. At the next start a record still there means that the process
// died inside the call: the file joins the quarantine list
// (quarantine_list.h) with its size and modification time. Its imports then
// answer 22 (VELQUIN_QUARANTINED) and its analysis is skipped, without the
// sibling being called, until the file's size or modification time changes
// or the host lifts it (VELQUIN_CMD_LIFT_QUARANTINE). Only a file that was
// in flight alone, or in flight a second time, is quarantined; files in
// flight together are suspects, retried on their own (crash_verdict.h).
#ifndef VELQUIN_QUARANTINE_QUARANTINE_H
#define VELQUIN_QUARANTINE_QUARANTINE_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quarantine/crash_journal.h"
#include "quarantine/quarantine_list.h"
#include "velquin.h"

namespace velquin {

class Quarantine {
 public:
  // The journal "<database>.inflight" and the list "<database>.quarantine"
  // beside the database file (names that SQLite never uses for its own).
  // Records left by a crashed process join the list here.
  explicit Quarantine(const std::string &databasePath);

  // True when `path` is quarantined for `scope` and still has the size and
  // modification time it had then. A changed file leaves the list here and
  // answers false. Any thread.
  bool holds(const std::string &path, QuarantineScope scope);

  // How the record of a call on `path` is to be written: Retry for a
  // suspect of the scope (unless the file changed since: then it is a
  // suspect no more), else Together or Alone as the caller says.
  JournalCompany companyFor(const std::string &path, QuarantineScope scope, bool together);
  bool suspected(const std::string &path, QuarantineScope scope);
  // A suspect's retry returned: it is no longer in question.
  void retried(const std::string &path, QuarantineScope scope);

  // Removes the paths from the list, suspects included (every path for an
  // empty vector); answers how many of them were quarantined.
  std::size_t lift(const std::vector<std::string> &paths);

  // The quarantined files (no suspects).
  QuarantineEntries entries();

  // Null when the journal could not be opened: no crash is recorded then.
  CrashJournal *journal() { return journal_.get(); }

 private:
  // Reads the file again (another process sharing the database may have
  // changed it), applies `change` and writes it back. mutex_ is held.
  template <typename Change>
  void rewrite(Change change);
  // A suspect of the scope whose file has not changed since. mutex_ is held.
  bool stillSuspected(const std::string &path, QuarantineScope scope);

  const std::string listPath_;
  std::unique_ptr<CrashJournal> journal_;  // its roles are written without mutex_
  std::mutex mutex_;                       // guards entries_ and writes of the list file
  QuarantineEntries entries_;
};

// The process's one quarantine, beside its one database: created at
// VelquinInit once the database is open, released after the threads have
// been joined. Null meanwhile; any thread may read it while the framework
// is initialised.
void startQuarantine(const std::string &databasePath);
void stopQuarantine();
[[nodiscard]] Quarantine *activeQuarantine();

// Runs `analyse` on a worker unless the path's analysis is quarantined,
// with the path in the crash journal meanwhile. False when it was skipped:
// the caller tells the host, as after an analyser's failure.
template <typename Analyse>
[[nodiscard]] bool analyseUnlessQuarantined(JournalRole role, const std::string &path, Analyse analyse) {
  Quarantine *quarantine = activeQuarantine();
  if (quarantine == nullptr) {
    analyse();
    return true;
  }
  if (quarantine->holds(path, kQuarantineAnalysis)) return false;
  JournalCompany company = quarantine->companyFor(path, kQuarantineAnalysis, false);
  {
    JournalMark mark(quarantine->journal(), role, path, company);
    analyse();
  }
  if (company == JournalCompany::Retry) quarantine->retried(path, kQuarantineAnalysis);
  return true;
}

// Runs an extractor's `import` of `path` on the calling thread with the
// path in the crash journal meanwhile: as a suspect's retry when it is one,
// else alone or `together` with the reads of other threads. The caller has
// asked holds() first.
template <typename Import>
ResultCode importRecorded(Quarantine &quarantine, const std::string &path, bool together, Import import) {
  JournalCompany company = quarantine.companyFor(path, kQuarantineImport, together);
  ResultCode result;
  {
    JournalMark mark(quarantine.journal(), JournalRole::Import, path, company);
    result = import();
  }
  if (company == JournalCompany::Retry) quarantine.retried(path, kQuarantineImport);
  return result;
}

// The same as analyseUnlessQuarantined for a further thread of an analysis
// pool, in its own record (`poolSlot`, see CrashJournal::markPool) with its
// kind's role. The pool's other records of a death count as in flight
// beside it, so none of them is taken for the cause alone.
template <typename Analyse>
[[nodiscard]] bool analyseUnlessQuarantined(JournalRole role, std::size_t poolSlot, const std::string &path,
                                            Analyse analyse) {
  Quarantine *quarantine = activeQuarantine();
  if (quarantine == nullptr) {
    analyse();
    return true;
  }
  if (quarantine->holds(path, kQuarantineAnalysis)) return false;
  JournalCompany company = quarantine->companyFor(path, kQuarantineAnalysis, false);
  {
    PoolMark mark(quarantine->journal(), poolSlot, role, path, company);
    analyse();
  }
  if (company == JournalCompany::Retry) quarantine->retried(path, kQuarantineAnalysis);
  return true;
}

// VELQUIN_CMD_LIFT_QUARANTINE: lifts the vector's paths, every quarantined file for a count
// of 0. 0 when at least one was lifted; 10 when none was quarantined; 11
// for a null vector.
ResultCode liftQuarantineCommand(CommandArguments *arguments);

// Read selector 80: "filePath", "fileSize", "modificationDate" of every
// quarantined file for "", or of that one path. 0 with a table the host
// releases with sqlite3_free_table; 10 none; 15 the table could not be made.
ResultCode readQuarantine(const char *path, ResultTable *table, int32_t *rows, int32_t *columns);

}  // namespace velquin

#endif  // VELQUIN_QUARANTINE_QUARANTINE_H
