// The crash journal: before a sibling library parses or analyses a file, the
// file's path is written into a small file beside the database, and cleared
// when the call returns. A process that dies inside the call (a parser's
// stack overflow, an abort) leaves the path behind, and the next start finds
// it. One positioned write each way and no sync: a process crash keeps what
// the kernel has, and a machine crash is not what this guards against.
//
// Several processes may share one database, so the journal holds one area
// per process, each claimed through a lock on its byte range; the operating
// system drops the lock when its process ends, however it ends. An area
// whose lock can be taken belongs to nobody alive, and what it still says
// is a crash. Each area has one record per calling thread role.
#ifndef VELQUIN_QUARANTINE_CRASH_JOURNAL_H
#define VELQUIN_QUARANTINE_CRASH_JOURNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/platform.h"

namespace velquin {

// Who was calling a sibling when the record was written.
enum class JournalRole : uint8_t {
  Import = 0,  // the host's thread, in an extractor
  Video = 1,   // the analysis workers, in an analyser
  Audio = 2,
  Image = 3,
};
inline constexpr int kJournalRoles = 4;

// Who else was in flight beside the call, as the caller knows it: a file
// parsed by itself, one of the reads of a batch's extraction threads, or a
// suspect of an earlier crash retried on its own (see quarantine.h).
enum class JournalCompany : uint8_t {
  Alone = 0,
  Together = 1,
  Retry = 2,
};

struct JournalEntry {
  JournalRole role;
  std::string path;
  JournalCompany company = JournalCompany::Alone;
  int area = 0;  // the dead process's area: the records of one death share it
};

class CrashJournal {
 public:
  // Opens (or creates) the journal file and claims an area of it. Every
  // record left in an area nobody holds is handed back in `leftOver` and
  // cleared. Null when the file cannot be opened or every area is held;
  // the framework then works without crash records.
  static std::unique_ptr<CrashJournal> open(const std::string &journalPath, std::vector<JournalEntry> &leftOver);

  // Records the path for the role; false (nothing recorded) when the path
  // is too long for a record or the write failed. Each role is written by
  // one thread only, so calls for different roles may run at once.
  bool mark(JournalRole role, const std::string &path, JournalCompany company = JournalCompany::Alone);
  void clear(JournalRole role);
  // The extraction threads of a batch import: one record per thread, each
  // written by its own thread, recorded as imports. `slot` is below
  // kReaderSlots.
  bool markReader(std::size_t slot, const std::string &path, JournalCompany company = JournalCompany::Together);
  void clearReader(std::size_t slot);
  // The further threads of the analysis pools (level 2): one record per
  // thread, each written by its own thread, with its kind's role. `slot`
  // is below kPoolSlots.
  bool markPool(std::size_t slot, JournalRole role, const std::string &path,
                JournalCompany company = JournalCompany::Alone);
  void clearPool(std::size_t slot);
  // Clears every role's, every reader's and every pool thread's record of
  // this process.
  void clearAll();

  // Every record holds a path this long at most (PATH_MAX on Linux).
  static constexpr std::size_t kMaximumPath = 4096;
  // Extraction threads that can each hold a file of their own.
  static constexpr std::size_t kReaderSlots = 64;
  // Pool threads (beyond each kind's worker) that can each hold a file of
  // their own; a thread past them analyses without a record.
  static constexpr std::size_t kPoolSlots = 64;

 private:
  CrashJournal(std::unique_ptr<RecordFile> file, uint64_t areaOffset, uint64_t readerOffset, uint64_t poolOffset)
      : file_(std::move(file)), areaOffset_(areaOffset), readerOffset_(readerOffset), poolOffset_(poolOffset) {}
  uint64_t recordOffset(JournalRole role) const;
  bool writeRecord(uint64_t offset, JournalRole role, const std::string &path, JournalCompany company);

  std::unique_ptr<RecordFile> file_;
  uint64_t areaOffset_;
  uint64_t readerOffset_;  // the area's reader records, past every area
  uint64_t poolOffset_;    // the area's pool records, past every reader area
};

// A pool thread's record for the lifetime of the guard, as JournalMark.
class PoolMark {
 public:
  PoolMark(CrashJournal *journal, std::size_t slot, JournalRole role, const std::string &path,
           JournalCompany company = JournalCompany::Alone)
      : journal_(journal != nullptr && journal->markPool(slot, role, path, company) ? journal : nullptr), slot_(slot) {}
  ~PoolMark() {
    if (journal_ != nullptr) journal_->clearPool(slot_);
  }
  PoolMark(const PoolMark &) = delete;
  PoolMark &operator=(const PoolMark &) = delete;

 private:
  CrashJournal *journal_;
  std::size_t slot_;
};

// The reader's record for the lifetime of the guard, as JournalMark.
class ReaderMark {
 public:
  ReaderMark(CrashJournal *journal, std::size_t slot, const std::string &path)
      : journal_(journal != nullptr && journal->markReader(slot, path) ? journal : nullptr), slot_(slot) {}
  ~ReaderMark() {
    if (journal_ != nullptr) journal_->clearReader(slot_);
  }
  ReaderMark(const ReaderMark &) = delete;
  ReaderMark &operator=(const ReaderMark &) = delete;

 private:
  CrashJournal *journal_;
  std::size_t slot_;
};

// Marks the role's record for the lifetime of the guard (nothing when the
// journal is null or the path cannot be recorded).
class JournalMark {
 public:
  JournalMark(CrashJournal *journal, JournalRole role, const std::string &path,
              JournalCompany company = JournalCompany::Alone)
      : journal_(journal != nullptr && journal->mark(role, path, company) ? journal : nullptr), role_(role) {}
  ~JournalMark() {
    if (journal_ != nullptr) journal_->clear(role_);
  }
  JournalMark(const JournalMark &) = delete;
  JournalMark &operator=(const JournalMark &) = delete;

 private:
  CrashJournal *journal_;
  JournalRole role_;
};

}  // namespace velquin

#endif  // VELQUIN_QUARANTINE_CRASH_JOURNAL_H
