/*
 * Gives each fuzz input a file on disk and an in-memory database, and clears both away afterwards.
 * The constructor makes them and the destructor removes them, so cases must not overlap: those
 * with the same extension share one path. The directory around them lasts until the process exits.
 */
#include "support/import_case.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "store/schema.h"

namespace velquin::fuzz {

const std::string &workDirectory() {
  // Never destroyed: the exit handler still needs it.
  static const std::string &directory = *new std::string([] {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/velquin-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(workDirectory(), ignored);
    });
    return std::string(made);
  }());
  return directory;
}

ImportCase::ImportCase(const uint8_t *data, std::size_t size, const char *extension)
    : path_(workDirectory() + "/input" + extension), thumbnails_(workDirectory() + "/thumbs") {
  std::FILE *file = std::fopen(path_.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) std::abort();
  for (const CreationText &text : kCreationTexts) sqlite3_exec(db_, text.sql, nullptr, nullptr, nullptr);
  slots_[0] = reinterpret_cast<void *>(static_cast<intptr_t>(1));
  // Borrows the buffer of `path_`, which must not change while slots() is in use.
  slots_[1] = const_cast<char *>(path_.c_str());
}

ImportCase::~ImportCase() {
  sqlite3_close(db_);
  std::remove(path_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(thumbnails_, ignored);
}

}  // namespace velquin::fuzz
