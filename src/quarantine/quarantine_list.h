// The quarantine list: the files a sibling library crashed on, with the size
// and modification time they had when they were quarantined. It lives in a
// small file of its own beside the database (never in the host's database,
// whose sixteen tables are the host's schema), rewritten whole under a new
// name and renamed into place.
#ifndef VELQUIN_QUARANTINE_QUARANTINE_LIST_H
#define VELQUIN_QUARANTINE_QUARANTINE_LIST_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velquin {

// What a crash stops: the import's parse, the background analysis, or both.
enum QuarantineScope : uint8_t {
  kQuarantineImport = 1,
  kQuarantineAnalysis = 2,
};
inline constexpr uint8_t kQuarantinedScopes = kQuarantineImport | kQuarantineAnalysis;

// The bit of a suspect: a file that was in flight with others when the
// process died, and is retried on its own (see quarantine.h). Kept in the
// same list, with the facts of that moment, but not quarantined.
constexpr uint8_t suspectBitOf(QuarantineScope scope) { return static_cast<uint8_t>(scope << 2); }
inline constexpr uint8_t kEveryScopeBit =
    kQuarantinedScopes | suspectBitOf(kQuarantineImport) | suspectBitOf(kQuarantineAnalysis);

struct QuarantineEntry {
  uint8_t scopes = 0;            // QuarantineScope bits and suspect bits
  uint64_t fileSize = 0;         // at quarantine time
  std::string modificationDate;  // UTC "%Y-%m-%d %H:%M:%S", at quarantine time
};

// By path, as exact bytes.
using QuarantineEntries = std::map<std::string, QuarantineEntry>;

// The file's text form and back. Paths are length-prefixed, so any bytes
// (newlines included) survive; parsing stops at the first damaged entry and
// keeps the ones before it.
std::string formatQuarantine(const QuarantineEntries &entries);
QuarantineEntries parseQuarantine(const std::string &text);

// The list in the file; empty when the file is missing or unreadable.
QuarantineEntries loadQuarantine(const std::string &listPath);
bool saveQuarantine(const std::string &listPath, const QuarantineEntries &entries);

}  // namespace velquin

#endif  // VELQUIN_QUARANTINE_QUARANTINE_LIST_H
