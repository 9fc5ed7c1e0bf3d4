// Which of the files a dead process had in flight caused its death. A kill
// from outside (an out-of-memory kill, kill -9, a power cut) leaves the same
// records as a parser's crash, so a record alone proves nothing when other
// files were in flight beside it: only a file in flight alone is the likely
// cause and is quarantined at once. Files in flight together become
// suspects, which the next run retries one at a time; a suspect in flight at
// a second death is quarantined.
#ifndef VELQUIN_QUARANTINE_CRASH_VERDICT_H
#define VELQUIN_QUARANTINE_CRASH_VERDICT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarantine/crash_journal.h"
#include "quarantine/quarantine_list.h"

namespace velquin {

struct CrashedFileFacts {
  uint64_t size = 0;
  std::string modificationDate;
};
// The file's facts now; nothing when it is gone (nothing left to parse).
using CrashedFileFactsOf = std::function<std::optional<CrashedFileFacts>(const std::string &path)>;

QuarantineScope scopeOfRole(JournalRole role);

// Applies the records left by dead processes to the list: the records of
// one area are one death. A file quarantined or suspected before with other
// facts starts afresh.
void judgeCrashRecords(const std::vector<JournalEntry> &records, QuarantineEntries &entries,
                       const CrashedFileFactsOf &factsOf);

}  // namespace velquin

#endif  // VELQUIN_QUARANTINE_CRASH_VERDICT_H
