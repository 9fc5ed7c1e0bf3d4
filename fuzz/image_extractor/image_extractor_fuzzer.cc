// Feeds each input to the image import as a file of its own, with a fresh
// in-memory database holding the real schema. The thumbnail written for an
// input is removed before the next.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_extractor/image_import.h"
#include "store/schema.h"

namespace {

const std::string &workDirectory() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string &directory = *new std::string([] {
    char pattern[] = "/tmp/velquin-image-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }());
  return directory;
}

// The work directory goes when the run ends.
const bool kRemovedAtExit = std::atexit([] {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory(), ignored);
}) == 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &work = workDirectory();
  std::string path = work + "/input.jpg";
  std::string thumbnails = work + "/thumbs";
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
  // Exiv2 throws; the library's entry point catches, so the import is
  // called under the same guard.
  int32_t result = 0;
  try {
    result = velquin::image::importImage(slots, db, thumbnails.c_str());
  } catch (...) {
    result = velquin::image::kImageNotReadable;
  }
  if (result != 0 && result != 20 && result != 21) std::abort();  // a readable file or a refusal, nothing else
  sqlite3_close(db);

  std::error_code ignored;
  std::filesystem::remove_all(thumbnails, ignored);
  return 0;
}
