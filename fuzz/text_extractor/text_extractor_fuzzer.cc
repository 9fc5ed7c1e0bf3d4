// Feeds each input to the text import as a document of its own (the
// extension chosen by its first byte among the document types), with a
// fresh in-memory database holding the real schema.
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "support/import_case.h"
#include "text_extractor/text_import.h"

namespace {

const char *const kExtensions[] = {".txt", ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *extension = kExtensions[size > 0 ? data[0] % std::size(kExtensions) : 0];
  velquin::fuzz::ImportCase input(data, size, extension);
  if (!input.written()) return 0;
  int32_t result = velquin::text::importText(input.slots(), input.db());
  if (result != 0 && result != 20) std::abort();  // the file exists: it is always stored
  return 0;
}
