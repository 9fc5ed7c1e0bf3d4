// Which files of a dead process are quarantined: only the likely cause. A
// file in flight alone, or in flight at a second death, is; files in flight
// together are suspects, which are not quarantined.
#include <gtest/gtest.h>

#include <set>

#include "quarantine/crash_verdict.h"

namespace velquin {
namespace {

// Suspicion has a bit of its own for each scope, in the same byte as the quarantine bits, so a
// file can be quarantined for analysis and merely suspected for import.
constexpr uint8_t kImportSuspect = suspectBitOf(kQuarantineImport);
constexpr uint8_t kAnalysisSuspect = suspectBitOf(kQuarantineAnalysis);

// An entry already on the list when the process died. A size of 10 matches the facts the test
// reports for the file; another size makes it a changed file.
struct Before {
  std::string path;
  uint8_t scopes;
  uint64_t size;
};

// The last value of a record is its area: equal numbers mean one death, different ones separate
// deaths.
struct Case {
  const char *name;
  std::vector<Before> before;
  std::vector<JournalEntry> records;
  // Compared as a whole, so an unexpected extra entry fails the case too.
  std::map<std::string, uint8_t> after;  // scopes by path
};

// The other roles used below, Audio, Image and Video, all count towards the analysis scope.
constexpr JournalRole kImport = JournalRole::Import;
constexpr JournalCompany kAlone = JournalCompany::Alone;
constexpr JournalCompany kTogether = JournalCompany::Together;
constexpr JournalCompany kRetry = JournalCompany::Retry;

// Alone describes a record among its own kind only. An import and an image analysis both marked
// Alone in area 0 were still in flight together, so both become suspects; with areas 0 and 3 each
// would be quarantined. A file already suspected in the same scope is quarantined at its next
// death even in company, and its suspect bit goes.
TEST(CrashVerdict, OnlyTheLikelyCauseIsQuarantined) {
  const Case cases[] = {
      {"no record: nothing", {}, {}, {}},
      {"a file parsed alone", {}, {{kImport, "/a", kAlone, 0}}, {{"/a", kQuarantineImport}}},
      {"an analysis alone", {}, {{JournalRole::Audio, "/a", kAlone, 0}}, {{"/a", kQuarantineAnalysis}}},
      {"a parse beside an analysis",
       {},
       {{kImport, "/a", kAlone, 0}, {JournalRole::Image, "/b", kAlone, 0}},
       {{"/a", kImportSuspect}, {"/b", kAnalysisSuspect}}},
      {"a batch's reads",
       {},
       {{kImport, "/a", kTogether, 0}, {kImport, "/b", kTogether, 0}},
       {{"/a", kImportSuspect}, {"/b", kImportSuspect}}},
      {"a batch's last read in flight", {}, {{kImport, "/a", kTogether, 0}}, {{"/a", kImportSuspect}}},
      {"two deaths of two processes, each alone",
       {},
       {{kImport, "/a", kAlone, 0}, {kImport, "/b", kAlone, 3}},
       {{"/a", kQuarantineImport}, {"/b", kQuarantineImport}}},
      {"a suspect retried on its own dies again",
       {{"/a", kImportSuspect, 10}},
       {{kImport, "/a", kRetry, 0}, {JournalRole::Video, "/b", kAlone, 0}},
       {{"/a", kQuarantineImport}, {"/b", kAnalysisSuspect}}},
      {"a suspect in flight with others at a second death",
       {{"/a", kImportSuspect, 10}},
       {{kImport, "/a", kTogether, 0}, {kImport, "/b", kTogether, 0}},
       {{"/a", kQuarantineImport}, {"/b", kImportSuspect}}},
      {"a suspect that changed since starts afresh",
       {{"/a", kImportSuspect, 99}},
       {{kImport, "/a", kTogether, 0}, {kImport, "/b", kTogether, 0}},
       {{"/a", kImportSuspect}, {"/b", kImportSuspect}}},
      {"a suspect for analysis is no import suspect",
       {{"/a", kAnalysisSuspect, 10}},
       {{kImport, "/a", kTogether, 0}, {kImport, "/b", kTogether, 0}},
       {{"/a", kAnalysisSuspect | kImportSuspect}, {"/b", kImportSuspect}}},
      {"a quarantined analysis stays beside a new import suspect",
       {{"/a", kQuarantineAnalysis, 10}},
       {{kImport, "/a", kTogether, 0}, {kImport, "/b", kTogether, 0}},
       {{"/a", kQuarantineAnalysis | kImportSuspect}, {"/b", kImportSuspect}}},
      {"a file gone since is nobody's cause", {}, {{kImport, "/gone", kAlone, 0}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QuarantineEntries entries;
    // The date equals the one reported below, so the size alone decides whether a file has changed
    // since.
    for (const Before &before : c.before) entries[before.path] = {before.scopes, before.size, "2023-11-14 22:13:20"};
    // Stands in for the file system: nullopt means the file no longer exists, and such a file gets
    // no entry.
    judgeCrashRecords(c.records, entries, [](const std::string &path) -> std::optional<CrashedFileFacts> {
      if (path == "/gone") return std::nullopt;
      // Each existing file has 10 bytes now. The entry that began with 99 therefore loses its old
      // suspicion, is suspected anew and must end with size 10.
      return CrashedFileFacts{10, "2023-11-14 22:13:20"};
    });
    std::map<std::string, uint8_t> after;
    for (const auto &[path, entry] : entries) {
      after[path] = entry.scopes;
      EXPECT_EQ(entry.fileSize, 10u) << path;  // the facts of this death
    }
    EXPECT_EQ(after, c.after);
  }
}

}  // namespace
}  // namespace velquin
