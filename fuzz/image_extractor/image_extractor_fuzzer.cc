// Feeds each input to the image import as a file of its own, with a fresh
// in-memory database holding the real schema. The thumbnail written for an
// input is removed before the next.
#include <cstdint>
#include <cstdlib>

#include "image_extractor/image_import.h"
#include "media/classification.h"
#include "support/import_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // With the extended lists: a ".jpg" whose content is a TIFF, WebP, HEIF,
  // PSD, JPEG 2000 or JPEG XL reaches those decoders too.
  velquin::setSiblingFormatLists(velquin::FormatLists::Extended);
  velquin::fuzz::ImportCase input(data, size, ".jpg");
  if (!input.written()) return 0;
  // Exiv2 throws; the library's entry point catches, so the import is
  // called under the same guard.
  int32_t result = 0;
  try {
    result = velquin::image::importImage(input.slots(), input.db(), input.thumbnails());
  } catch (...) {
    result = velquin::image::kImageNotReadable;
  }
  if (result != 0 && result != 20 && result != 21) std::abort();  // a readable file or a refusal, nothing else
  return 0;
}
