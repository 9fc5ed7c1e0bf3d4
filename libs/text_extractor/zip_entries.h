// The few entries the document readers need from a zip archive (an EPUB's
// container and package, an OpenDocument file's meta.xml), read through
// minizip from the descriptor already opened, within bounds: a hostile zip
// (millions of entries, an entry that inflates to gigabytes, a declared
// size that lies) costs at most kZipEntriesLooked headers and
// kZipEntryBytes of output per entry.
#ifndef VELQUIN_TEXT_EXTRACTOR_ZIP_ENTRIES_H
#define VELQUIN_TEXT_EXTRACTOR_ZIP_ENTRIES_H

#include <memory>
#include <optional>
#include <string>

#include "sibling_support/regular_file.h"
#include "sibling_support/time_budget.h"

namespace velquin::text {

enum class ZipRead {
  kRead,
  kMissing,  // no such entry among the entries looked at
  kRefused,  // not a zip, damaged, encrypted, past a bound or out of time
};

class ZipEntries {
 public:
  // Nothing when the file is no zip archive minizip can open.
  static std::unique_ptr<ZipEntries> open(const sibling::RegularFile &file);
  ~ZipEntries();
  ZipEntries(const ZipEntries &) = delete;
  ZipEntries &operator=(const ZipEntries &) = delete;

  // The whole content of the entry named exactly `name`, into `content`.
  ZipRead read(const std::string &name, const sibling::Deadline &deadline, std::string &content);

  struct Source;  // what minizip's callbacks read through

 private:
  ZipEntries(std::unique_ptr<Source> source, void *archive);
  std::unique_ptr<Source> source_;
  void *archive_;
};

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_ZIP_ENTRIES_H
