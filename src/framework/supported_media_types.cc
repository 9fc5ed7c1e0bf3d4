// GetSupportedMediaTypes: the four extension lists for the host.
#include <cstdlib>

#include "framework/runtime.h"
#include "media/classification.h"

// Gives the host a malloc'ed record whose four list fields refer to the library's own lists, so
// only the record is allocated per call; null means not initialised or out of memory.
extern "C" VELQUIN_EXPORT SupportedMediaTypes *GetSupportedMediaTypes(void) {
  if (!velquin::frameworkInitialised()) return nullptr;
  auto *record = static_cast<SupportedMediaTypes *>(std::malloc(sizeof(SupportedMediaTypes)));
  if (record == nullptr) return nullptr;
  record->listCount = 4;
  record->audioList = velquin::kAudioList;
  record->videoList = velquin::kVideoList;
  record->imageList = velquin::kImageList;
  record->textList = velquin::kTextList;
  return record;
}
