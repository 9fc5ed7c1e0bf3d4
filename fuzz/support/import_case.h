// What every extractor fuzz target does around the import itself: the
// input written to a file of its own in the run's work directory, and a
// fresh in-memory database holding the real schema. Each target then calls
// its import with slots() and checks the result.
#ifndef VELQUIN_FUZZ_IMPORT_CASE_H
#define VELQUIN_FUZZ_IMPORT_CASE_H

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velquin::fuzz {

// The run's own directory under /tmp, made on first use and removed when
// the process exits.
const std::string &workDirectory();

class ImportCase {
 public:
  // Writes the input to <work>/input<extension>. Without a file (written()
  // false) there is no database either and the input is skipped.
  ImportCase(const uint8_t *data, std::size_t size, const char *extension);
  // Closes the database; removes the input file and the thumbnail folder so
  // that the next input starts from nothing.
  ~ImportCase();
  ImportCase(const ImportCase &) = delete;
  ImportCase &operator=(const ImportCase &) = delete;

  bool written() const { return db_ != nullptr; }
  sqlite3 *db() const { return db_; }
  const std::string &path() const { return path_; }
  const char *thumbnails() const { return thumbnails_.c_str(); }
  // The import command's arguments: media id 1 and the input's path.
  void **slots() { return slots_; }

 private:
  std::string path_;
  std::string thumbnails_;
  sqlite3 *db_ = nullptr;
  void *slots_[2] = {};
};

}  // namespace velquin::fuzz

#endif  // VELQUIN_FUZZ_IMPORT_CASE_H
