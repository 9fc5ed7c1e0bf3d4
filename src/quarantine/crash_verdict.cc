#include "quarantine/crash_verdict.h"

#include <map>

namespace velquin {

QuarantineScope scopeOfRole(JournalRole role) {
  return role == JournalRole::Import ? kQuarantineImport : kQuarantineAnalysis;
}

void judgeCrashRecords(const std::vector<JournalEntry> &records, QuarantineEntries &entries,
                       const CrashedFileFactsOf &factsOf) {
  std::map<int, std::size_t> inFlight;  // records per death
  for (const JournalEntry &record : records) ++inFlight[record.area];
  for (const JournalEntry &record : records) {
    auto facts = factsOf(record.path);
    if (!facts) continue;
    QuarantineEntry &entry = entries[record.path];
    if (entry.fileSize != facts->size || entry.modificationDate != facts->modificationDate) entry.scopes = 0;
    QuarantineScope scope = scopeOfRole(record.role);
    uint8_t suspect = suspectBitOf(scope);
    // A batch's read is never alone, even as the last one in flight: the
    // threads beside it had just finished, and a kill is as likely then.
    bool alone = record.company == JournalCompany::Alone && inFlight[record.area] == 1;
    bool secondDeath = record.company == JournalCompany::Retry || (entry.scopes & suspect) != 0;
    if (alone || secondDeath) {
      entry.scopes = static_cast<uint8_t>((entry.scopes & ~suspect) | scope);
    } else if ((entry.scopes & scope) == 0) {
      entry.scopes |= suspect;
    }
    entry.fileSize = facts->size;
    entry.modificationDate = facts->modificationDate;
  }
}

}  // namespace velquin
