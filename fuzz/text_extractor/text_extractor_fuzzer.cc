// Feeds each input to the text import as a document of its own (the
// extension chosen by its first byte among the document types), with a
// fresh in-memory database holding the real schema.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/schema.h"
#include "text_extractor/text_import.h"

namespace {

const std::string &workDirectory() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string &directory = *new std::string([] {
    char pattern[] = "/tmp/velquin-text-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }());
  return directory;
}

const bool kRemovedAtExit = std::atexit([] {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory(), ignored);
}) == 0;

const char *const kExtensions[] = {".txt", ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *extension = kExtensions[size > 0 ? data[0] % std::size(kExtensions) : 0];
  std::string path = workDirectory() + "/input" + extension;
  if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  sqlite3 *db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
  for (const velquin::CreationText &text : velquin::kCreationTexts) sqlite3_exec(db, text.sql, nullptr, nullptr, nullptr);
  void *slots[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(1)), const_cast<char *>(path.c_str())};
  int32_t result = velquin::text::importText(slots, db);
  if (result != 0 && result != 20) std::abort();  // the file exists: it is always stored
  sqlite3_close(db);
  std::remove(path.c_str());
  return 0;
}
