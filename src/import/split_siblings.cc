#include "import/split_siblings.h"

#include <string>

#include "import/import_command.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velquin {
namespace {

using AnyFunction = void (*)();

// The function named `name` in the library that holds `anchor`, or null.
// Never loads anything: the library is already loaded, since `anchor` lies
// in it.
AnyFunction functionBeside(const void *anchor, const char *name) {
#if defined(_WIN32)
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(anchor), &module))
    return nullptr;
  return reinterpret_cast<AnyFunction>(reinterpret_cast<void *>(GetProcAddress(module, name)));
#else
  Dl_info info{};
  if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  void *library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void *symbol = dlsym(library, name);
  // The reference RTLD_NOLOAD added; the library stays loaded through the
  // framework's own link to it.
  dlclose(library);
  return reinterpret_cast<AnyFunction>(symbol);
#endif
}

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
  return siblings;
}

const SplitSiblings &loadedSplitSiblings() {
  static const SplitSiblings siblings = findSplitSiblings();
  return siblings;
}

}  // namespace velquin
