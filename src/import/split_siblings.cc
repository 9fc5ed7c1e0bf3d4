#include "import/split_siblings.h"

#include <string>

#include "common/platform.h"
#include "import/import_command.h"

namespace velquin {
namespace {

template <typename Function, typename ImportFunction>
Function functionNamed(ImportFunction importFunction, const std::string &name) {
  return reinterpret_cast<Function>(functionBeside(reinterpret_cast<const void *>(importFunction), name.c_str()));
}

template <typename ImportFunction>
SplitPair pairBeside(ImportFunction importFunction, const std::string &kind) {
  SplitPair pair;
  pair.read = functionNamed<VelquinImportReadFunction>(importFunction, kind + "ImportRead");
  pair.write = functionNamed<VelquinImportWriteFunction>(importFunction, kind + "ImportWrite");
  pair.readAt = functionNamed<VelquinImportReadAtFunction>(importFunction, kind + "ImportReadAt");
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
  return pair->present() ? pair : nullptr;
}

VelquinImportAtFunction SplitSiblings::importAtFor(int32_t outcome) const {
  switch (outcome) {
    case kImportAudio: return audioAt;
    case kImportVideo: return videoAt;
    case kImportImage: return imageAt;
    case kImportText: return textAt;
    default: return nullptr;
  }
}

SplitSiblings findSplitSiblings() {
  SplitSiblings siblings;
  siblings.audio = pairBeside(&AudioImport, "Audio");
  siblings.video = pairBeside(&VideoImport, "Video");
  siblings.image = pairBeside(&ImageImport, "Image");
  siblings.text = pairBeside(&TextImport, "Text");
  siblings.audioAt = functionNamed<VelquinImportAtFunction>(&AudioImport, "AudioImportAt");
  siblings.videoAt = functionNamed<VelquinImportAtFunction>(&VideoImport, "VideoImportAt");
  siblings.imageAt = functionNamed<VelquinImportAtFunction>(&ImageImport, "ImageImportAt");
  siblings.textAt = functionNamed<VelquinImportAtFunction>(&TextImport, "TextImportAt");
  siblings.audioContractLevel =
      functionNamed<VelquinContractLevelFunction>(&AudioImport, "AudioExtractorSetContractLevel");
  return siblings;
}

void tellSiblingsContractLevel(int32_t level) {
  if (VelquinContractLevelFunction tell = loadedSplitSiblings().audioContractLevel) (void)tell(level);
}

const SplitSiblings &loadedSplitSiblings() {
  static const SplitSiblings siblings = findSplitSiblings();
  return siblings;
}

}  // namespace velquin
