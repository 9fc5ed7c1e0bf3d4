// Building a new database file. The schema is built in a staging file beside
// the database path and the file takes the database's name only once it is
// complete, without ever replacing a file of that name. So a database path
// never names a file with half a schema, and processes that start together
// on a new library all end with the one file that got the name first.
#ifndef VELQUIN_STORE_DATABASE_CREATION_H
#define VELQUIN_STORE_DATABASE_CREATION_H

#include <sqlite3.h>

#include <optional>
#include <string>

#include "common/platform.h"

namespace velquin {

// A new, empty file beside the database path, made exclusively and named
// "<database path>.new-<process id>-<n>". It is removed with its owner,
// together with a rollback journal that SQLite may have left beside it,
// unless it was given the database's name.
class StagingFile {
 public:
  // Nothing when no such file can be made (no permission, no directory).
  static std::optional<StagingFile> besideDatabase(const std::string &dbPath);
  StagingFile(StagingFile &&other) noexcept;
  StagingFile &operator=(StagingFile &&) = delete;
  StagingFile(const StagingFile &) = delete;
  StagingFile &operator=(const StagingFile &) = delete;
  ~StagingFile();

  const std::string &path() const { return path_; }
  // Writes the file through to the disk and gives it the database's name.
  // `targetExists`: another process's file got the name first; this one is
  // dropped and the other is the database.
  NoReplaceRename publishAs(const std::string &dbPath);

 private:
  explicit StagingFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
  bool owned_ = true;
};

// Removes, beside the database path, the staging files of creations that
// were killed before they ended (with the rollback journal that SQLite may
// have left beside one): "<database file name>.new-<process id>-<n>" and
// the same name with "-journal" appended, exactly. Only regular files go,
// never a link (nor what it points to), and only when the process that the
// name gives is no longer alive and the file is over a minute old (a
// creation of another machine or container sharing the directory has an
// id that is not alive here), or when the file is a day old (the id may
// belong to another process by now). Failures are passed over. Answers the
// number of files removed.
int removeAbandonedStagingFiles(const std::string &dbPath);

enum class SchemaOutcome {
  complete,        // every text ran, or only texts other than the last failed to compile
  lastTextFailed,  // the last creation text failed to compile
  fileFailed,      // SQLite could not write or read the file (disk full, I/O error)
};

// Runs the creation texts on a connection to a new, empty file: "BEGIN",
// each text compiled, stepped and finalized once, "ROLLBACK" after a text
// that fails to compile (with the labelled texts' two lines), "COMMIT;".
// A statement that fails for the file's sake, rather than for its text, ends
// the creation at once with the execute-error line.
[[nodiscard]] SchemaOutcome runCreationTexts(sqlite3 *connection);

}  // namespace velquin

#endif  // VELQUIN_STORE_DATABASE_CREATION_H
