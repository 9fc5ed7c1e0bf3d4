/*
 * Decides whether a file may go to a parser or analyser, from a list of files that were in flight
 * when a process died. The constructor turns leftover journal records into list entries.
 * Afterwards the members answer from entries_, a copy of the list file guarded by mutex_, and each
 * change goes through rewrite, which reloads that file, applies the change and saves it. A
 * process-wide pointer publishes the object between startQuarantine and stopQuarantine.
 */
#include "quarantine/quarantine.h"

#include "common/file_helpers.h"
#include "common/platform.h"
#include "extractors/argument_vector.h"
#include "quarantine/crash_verdict.h"

namespace velquin {
namespace {

struct CurrentFacts {
  uint64_t size;
  std::string modificationDate;
};

// Nothing when the file's status or time cannot be read.
std::optional<CurrentFacts> currentFactsOf(const std::string &path) {
  auto status = statusOf(path.c_str());
  if (!status) return std::nullopt;
  auto date = utcTimeText(status->modificationTime);
  if (!date) return std::nullopt;
  return CurrentFacts{status->size, std::move(*date)};
}

// A host that calls exit() without VelquinTerminate while a worker is inside
// an analyser has not crashed: the process's records go with the static
// objects. A kill, an abort or _exit skip this, and count as a crash.
constinit std::atomic<Quarantine *> processQuarantine{nullptr};

struct RecordsClearedAtExit {
  // After stopQuarantine the pointer is null and nothing is left to clear here.
  ~RecordsClearedAtExit() {
    Quarantine *quarantine = activeQuarantine();
    if (quarantine != nullptr && quarantine->journal() != nullptr) quarantine->journal()->clearAll();
  }
} recordsClearedAtExit;

}  // namespace

Quarantine::Quarantine(const std::string &databasePath) : listPath_(databasePath + ".quarantine") {
  std::vector<JournalEntry> crashed;
  // Opening clears the leftover records as it hands them over, so the verdicts on them must be
  // saved in this same start.
  journal_ = CrashJournal::open(databasePath + ".inflight", crashed);
  std::lock_guard lock(mutex_);
  if (crashed.empty()) {
    entries_ = loadQuarantine(listPath_);
    return;
  }
  rewrite([&](QuarantineEntries &entries) {
    judgeCrashRecords(crashed, entries, [](const std::string &path) -> std::optional<CrashedFileFacts> {
      auto facts = currentFactsOf(path);
      if (!facts) return std::nullopt;
      return CrashedFileFacts{facts->size, std::move(facts->modificationDate)};
    });
  });
}

template <typename Change>
void Quarantine::rewrite(Change change) {
  // Replaces the whole map: iterators into entries_ taken before a rewrite are dead after it, so
  // `change` must look its entry up again.
  entries_ = loadQuarantine(listPath_);
  change(entries_);
  saveQuarantine(listPath_, entries_);
}

bool Quarantine::holds(const std::string &path, QuarantineScope scope) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(path);
  // A mere suspect carries a different bit and passes as not held, which is what lets its retry
  // run.
  if (found == entries_.end() || (found->second.scopes & scope) == 0) return false;
  auto facts = currentFactsOf(path);
  // A file whose facts cannot be read is not imported anyway; it stays.
  if (!facts) return true;
  if (facts->size == found->second.fileSize && facts->modificationDate == found->second.modificationDate) return true;
  // Changed since the crash: a new file deserves a new try.
  rewrite([&](QuarantineEntries &entries) { entries.erase(path); });
  return false;
}

// Unlike holds, a changed file loses just this scope's suspect bit here. An entry that is also
// quarantined for the other scope keeps that bit and stays listed.
bool Quarantine::stillSuspected(const std::string &path, QuarantineScope scope) {
  auto found = entries_.find(path);
  if (found == entries_.end() || (found->second.scopes & suspectBitOf(scope)) == 0) return false;
  auto facts = currentFactsOf(path);
  if (!facts) return true;
  if (facts->size == found->second.fileSize && facts->modificationDate == found->second.modificationDate) return true;
  // Changed since the death: a new file, in question no more.
  rewrite([&](QuarantineEntries &entries) {
    auto entry = entries.find(path);
    if (entry == entries.end()) return;
    entry->second.scopes = static_cast<uint8_t>(entry->second.scopes & ~suspectBitOf(scope));
    if (entry->second.scopes == 0) entries.erase(entry);
  });
  return false;
}

JournalCompany Quarantine::companyFor(const std::string &path, QuarantineScope scope, bool together) {
  std::lock_guard lock(mutex_);
  // Retry wins over `together`, since a death under a Retry record quarantines the file whatever
  // else was in flight. Calling suspected() here would lock mutex_ a second time.
  if (stillSuspected(path, scope)) return JournalCompany::Retry;
  return together ? JournalCompany::Together : JournalCompany::Alone;
}

bool Quarantine::suspected(const std::string &path, QuarantineScope scope) {
  std::lock_guard lock(mutex_);
  return stillSuspected(path, scope);
}

// Runs after the call has returned and its record is cleared; a death inside the call never gets
// here, so the suspect bit survives for the next start.
void Quarantine::retried(const std::string &path, QuarantineScope scope) {
  std::lock_guard lock(mutex_);
  rewrite([&](QuarantineEntries &entries) {
    auto found = entries.find(path);
    if (found == entries.end()) return;
    found->second.scopes = static_cast<uint8_t>(found->second.scopes & ~suspectBitOf(scope));
    if (found->second.scopes == 0) entries.erase(found);
  });
}

std::size_t Quarantine::lift(const std::vector<std::string> &paths) {
  std::lock_guard lock(mutex_);
  std::size_t lifted = 0;
  rewrite([&](QuarantineEntries &entries) {
    for (auto entry = entries.begin(); entry != entries.end();) {
      bool named = paths.empty();
      for (const std::string &path : paths) named = named || entry->first == path;
      if (!named) {
        ++entry;
        continue;
      }
      // Adds 1 per quarantined entry, even with both scopes set, and 0 for a suspect: lifting one
      // of each erases two entries and answers 1.
      lifted += (entry->second.scopes & kQuarantinedScopes) != 0;
      entry = entries.erase(entry);
    }
  });
  return lifted;
}

QuarantineEntries Quarantine::entries() {
  std::lock_guard lock(mutex_);
  QuarantineEntries quarantined;
  for (const auto &[path, entry] : entries_) {
    if ((entry.scopes & kQuarantinedScopes) != 0) quarantined.emplace(path, entry);
  }
  return quarantined;
}

void startQuarantine(const std::string &databasePath) {
  stopQuarantine();
  // The release store pairs with the acquire load in activeQuarantine, so a thread that sees the
  // pointer sees a fully built object.
  processQuarantine.store(new Quarantine(databasePath), std::memory_order_release);
}

// The exchange empties the pointer before the delete, so a repeated call deletes null, which does
// nothing.
void stopQuarantine() { delete processQuarantine.exchange(nullptr); }

Quarantine *activeQuarantine() { return processQuarantine.load(std::memory_order_acquire); }

ResultCode liftQuarantineCommand(CommandArguments *arguments) {
  if (arguments == nullptr) return VELQUIN_MISSING_ARGUMENT;
  Quarantine *quarantine = activeQuarantine();
  if (quarantine == nullptr) return VELQUIN_NO_ROW;
  std::vector<std::string> paths;
  int32_t count = argumentCount(arguments);
  if (count < 0) return VELQUIN_NO_ROW;  // names nothing
  for (int32_t i = 1; i <= count; ++i) {
    if (const char *path = argumentPath(arguments, i)) paths.emplace_back(path);
  }
  // A vector of only null paths names nothing; it must not lift everything.
  if (count > 0 && paths.empty()) return VELQUIN_NO_ROW;
  // A count of 0 leaves `paths` empty, which lift takes as every entry.
  return quarantine->lift(paths) > 0 ? VELQUIN_OK : VELQUIN_NO_ROW;
}

}  // namespace velquin
