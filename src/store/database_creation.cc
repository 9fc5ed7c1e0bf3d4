#include "store/database_creation.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/sqlite_owners.h"
#include "common/text.h"
#include "store/extra_indexes.h"
#include "store/schema.h"

namespace velquin {
namespace {

// Enough tries to step over names left by earlier processes with the same id.
constexpr int kStagingNameTries = 100;

// A creation takes well under a second; one of these ages is long over.
constexpr std::time_t kSettledStagingAgeSeconds = 60;
constexpr std::time_t kAbandonedStagingAgeSeconds = std::time_t{24} * 60 * 60;

constexpr std::string_view kStagingMark = ".new-";
constexpr std::string_view kJournalSuffix = "-journal";

// The creator's process id when `name` is "<databaseName>.new-<pid>-<n>",
// with or without "-journal"; nothing for any other name.
std::optional<unsigned long> creatorOfStagingName(std::string_view name, std::string_view databaseName) {
  if (name.size() <= databaseName.size() + kStagingMark.size() || name.substr(0, databaseName.size()) != databaseName ||
      name.substr(databaseName.size(), kStagingMark.size()) != kStagingMark)
    return std::nullopt;
  std::string_view numbers = name.substr(databaseName.size() + kStagingMark.size());
  if (numbers.size() > kJournalSuffix.size() &&
      numbers.substr(numbers.size() - kJournalSuffix.size()) == kJournalSuffix)
    numbers.remove_suffix(kJournalSuffix.size());
  std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !plainDecimal(numbers.substr(dash + 1))) return std::nullopt;
  std::optional<unsigned long> pid = plainDecimal(numbers.substr(0, dash));
  if (!pid || *pid == 0) return std::nullopt;
  return pid;
}

std::string utf8Of(const std::filesystem::path &path) {
  std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A text that fails to compile for what it says (a syntax error, an object
// that exists, an authorizer's refusal) is one of creation's expected
// failures; any other code means the file itself failed.
bool failedForTheText(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_ERROR || primary == SQLITE_AUTH;
}

bool stepSucceeded(int rc) { return rc == SQLITE_DONE || rc == SQLITE_ROW; }

// Runs a transaction-control text; answers false only when it failed while a
// transaction was open (a COMMIT or ROLLBACK with nothing open is expected to
// fail after the first text has ended the creation's transaction).
bool endTransaction(sqlite3 *connection, const char *sql) {
  bool open = sqlite3_get_autocommit(connection) == 0;
  SqliteText error;
  int rc = sqlite3_exec(connection, sql, nullptr, nullptr, error.out());
  return rc == SQLITE_OK || !open;
}

SchemaOutcome fileFailure(sqlite3 *connection) {
  logLine("@# SQLite3 Execute Error : %s\n", sqlite3_errmsg(connection));
  return SchemaOutcome::fileFailed;
}

}  // namespace

int removeAbandonedStagingFiles(const std::string &dbPath) {
  std::size_t separator = dbPath.find_last_of("/\\");
  // "/x.db" and "C:\x.db" keep their separator: their directory is a root.
  bool root = separator != std::string::npos && (separator == 0 || dbPath[separator - 1] == ':');
  std::string directory = separator == std::string::npos ? "." : dbPath.substr(0, root ? separator + 1 : separator);
  std::string databaseName = separator == std::string::npos ? dbPath : dbPath.substr(separator + 1);
  if (databaseName.empty()) return 0;
  std::u8string directoryName(directory.begin(), directory.end());
  std::error_code error;
  std::filesystem::directory_iterator it(std::filesystem::path(directoryName), error), end;
  if (error) return 0;
  struct Abandoned {
    std::string path;
    unsigned long creator;
  };
  std::vector<Abandoned> found;
  for (; !error && it != end; it.increment(error)) {
    std::string name = utf8Of(it->path().filename());
    std::optional<unsigned long> creator = creatorOfStagingName(name, databaseName);
    if (!creator) continue;
    // The entry's own status: a link is never followed, and never removed.
    std::error_code statusError;
    if (it->symlink_status(statusError).type() != std::filesystem::file_type::regular || statusError) continue;
    found.push_back({utf8Of(it->path()), *creator});
  }
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  for (const Abandoned &file : found) {
    auto status = statusOf(file.path.c_str());
    if (!status || !status->isRegular || status->modificationTime > now - kSettledStagingAgeSeconds) continue;
    if (status->modificationTime > now - kAbandonedStagingAgeSeconds && processIsAlive(file.creator)) continue;
    removed += removeFileAt(file.path.c_str()) ? 1 : 0;
  }
  return removed;
}

std::optional<StagingFile> StagingFile::besideDatabase(const std::string &dbPath) {
  std::string prefix = dbPath + ".new-" + std::to_string(currentProcessId()) + "-";
  for (int n = 0; n < kStagingNameTries; ++n) {
    std::string candidate = prefix + std::to_string(n);
    switch (createFileExclusively(candidate.c_str())) {
      case ExclusiveCreation::created:
        return StagingFile(std::move(candidate));
      case ExclusiveCreation::nameTaken:
        continue;
      case ExclusiveCreation::failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

StagingFile::StagingFile(StagingFile &&other) noexcept
    : path_(std::move(other.path_)), owned_(std::exchange(other.owned_, false)) {}

StagingFile::~StagingFile() {
  if (!owned_) return;
  removeFileAt(path_.c_str());
  removeFileAt((path_ + "-journal").c_str());
}

NoReplaceRename StagingFile::publishAs(const std::string &dbPath) {
  // The creation texts run unsynchronised; the file must be on the disk
  // before a name makes it the library.
  if (!flushFileToDisk(path_.c_str())) return NoReplaceRename::failed;
  NoReplaceRename outcome = renameWithoutReplacing(path_.c_str(), dbPath.c_str());
  if (outcome == NoReplaceRename::renamed) owned_ = false;
  return outcome;
}

SchemaOutcome runCreationTexts(sqlite3 *connection) {
  // The first creation text asks for unsynchronised writes, but inside the
  // transaction SQLite refuses it, and every later text then commits on its
  // own with its syncs: some 0.4 s for a new library here. No other
  // process sees the staging file before it is flushed and named, so the
  // creation connection may skip them; if SQLite declines, creation is only
  // slower.
  sqlite3_exec(connection, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  {
    SqliteText error;
    if (sqlite3_exec(connection, "BEGIN", nullptr, nullptr, error.out()) != SQLITE_OK) return fileFailure(connection);
  }
  bool lastTextFailed = false;
  for (std::size_t i = 0; i < kCreationTexts.size(); ++i) {
    const CreationText &text = kCreationTexts[i];
    Statement statement;
    int prepared = sqlite3_prepare(connection, text.sql, static_cast<int>(std::strlen(text.sql)),
                                   statement.out(), nullptr);
    if (prepared == SQLITE_OK) {
      if (stepSucceeded(sqlite3_step(statement.get()))) continue;
      // The legacy interface gives the specific code and message only once
      // the statement is finalized.
      statement.finalize();
      return fileFailure(connection);
    }
    if (!failedForTheText(prepared)) return fileFailure(connection);
    if (text.label) logLine("@#@# (%s) sqlite3_prepare(): Error: %s\n", text.label, sqlite3_errmsg(connection));
    if (!endTransaction(connection, "ROLLBACK")) return fileFailure(connection);
    if (text.label) logLine("@#@# (%s) ROLLBACK \n", text.label);
    if (i + 1 == kCreationTexts.size()) lastTextFailed = true;
  }
  // A new library gets the large-library indexes with its schema, so that a
  // creation is complete or absent as a whole, indexes included.
  // An index whose table a failed text left out is passed over, as that
  // text's failure is.
  for (const ExtraIndex &index : kExtraIndexes) {
    int rc = sqlite3_exec(connection, index.sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !failedForTheText(rc)) return fileFailure(connection);
  }
  if (!endTransaction(connection, "COMMIT;")) return fileFailure(connection);
  return lastTextFailed ? SchemaOutcome::lastTextFailed : SchemaOutcome::complete;
}

}  // namespace velquin
