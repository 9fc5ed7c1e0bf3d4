/*
 * Resolves the read and write halves of each extractor's import by symbol name, using the import
 * function's address to find the right library, then maps a selection outcome to its pair.
 */
#include "import/split_siblings.h"

#include "common/sibling_lookup.h"
#include "import/import_command.h"

namespace velquin {
namespace {

template <typename ImportFunction>
SplitPair pairBeside(ImportFunction importFunction, const char *readName, const char *writeName) {
  const void *anchor = reinterpret_cast<const void *>(importFunction);
  SplitPair pair;
  pair.read = reinterpret_cast<VelquinImportReadFunction>(functionBeside(anchor, readName));
  pair.write = reinterpret_cast<VelquinImportWriteFunction>(functionBeside(anchor, writeName));
  // One half found alone is dropped, so both pointers are set or both are null.
  if (!pair.present()) pair = SplitPair{};
  return pair;
}

}  // namespace

const SplitPair *SplitSiblings::forOutcome(int32_t outcome) const {
  const SplitPair *pair = nullptr;
  switch (outcome) {
    case kImportAudio: pair = &audio; break;
    case kImportVideo: pair = &video; break;
    case kImportImage: pair = &image; break;
    case kImportText: pair = &text; break;
    default: return nullptr;
  }
  // Points into this object and must not outlive it; outcomes 0, 3 and 8 already returned null
  // above.
  return pair->present() ? pair : nullptr;
}

SplitSiblings findSplitSiblings() {
  SplitSiblings siblings;
  siblings.audio = pairBeside(&AudioImport, "AudioImportRead", "AudioImportWrite");
  siblings.video = pairBeside(&VideoImport, "VideoImportRead", "VideoImportWrite");
  siblings.image = pairBeside(&ImageImport, "ImageImportRead", "ImageImportWrite");
  siblings.text = pairBeside(&TextImport, "TextImportRead", "TextImportWrite");
  return siblings;
}

const SplitSiblings &loadedSplitSiblings() {
  // Initialised once even under concurrent first calls, so pairs taken from it stay valid
  // afterwards.
  static const SplitSiblings siblings = findSplitSiblings();
  return siblings;
}

}  // namespace velquin
