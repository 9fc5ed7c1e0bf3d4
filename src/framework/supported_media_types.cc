// GetSupportedMediaTypes: the four extension lists for the host; the longer
// ones for a host that asked for the extended contract.
#include <cstdlib>

#include "framework/runtime.h"
#include "media/classification.h"

extern "C" VELQUIN_EXPORT SupportedMediaTypes *GetSupportedMediaTypes(void) {
  if (!velquin::frameworkInitialised()) return nullptr;
  auto *record = static_cast<SupportedMediaTypes *>(std::malloc(sizeof(SupportedMediaTypes)));
  if (record == nullptr) return nullptr;
  const velquin::ExtensionLists &lists = velquin::extensionListsOf(velquin::activeFormatLists());
  record->listCount = 4;
  record->audioList = lists.audio;
  record->videoList = lists.video;
  record->imageList = lists.image;
  record->textList = lists.text;
  return record;
}
