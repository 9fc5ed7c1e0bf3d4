// The compiled magic database shared by every cookie of the text
// extractor: loaded once, read-only, and handed to each cookie with
// magic_load_buffers.
#ifndef VELQUIN_TEXT_EXTRACTOR_SHARED_DATABASE_H
#define VELQUIN_TEXT_EXTRACTOR_SHARED_DATABASE_H

#include <magic.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velquin::text {

// On Linux libmagic's default databases mapped once, read-only, for every cookie:
// each cookie that magic_load()s maps the 8 MB file again, and the pages
// it touches count once per mapping. Only taken when the default path is
// nothing but compiled databases in this machine's order (and empty text
// ones), so that a cookie loaded from the mapping types exactly as one
// loaded by magic_load(); otherwise every cookie loads its own.
// On Windows the database is magic.mgc beside the extractor's DLL (or the
// file MAGIC names), read through its UTF-16 name into memory once.
class SharedDatabase {
 public:
  SharedDatabase();
  ~SharedDatabase();
  SharedDatabase(const SharedDatabase &) = delete;
  SharedDatabase &operator=(const SharedDatabase &) = delete;

  // 0 loaded; -1 the cookie must load the databases itself.
  int load(magic_set *cookie);

 private:
  void release();

  std::vector<void *> buffers_;
  std::vector<std::size_t> sizes_;
  std::string content_;  // Windows: the database read into memory
};

}  // namespace velquin::text

#endif  // VELQUIN_TEXT_EXTRACTOR_SHARED_DATABASE_H
