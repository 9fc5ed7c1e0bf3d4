#include "import/split_siblings.h"

#include "import/import_command.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velquin {
namespace {

template <typename ImportFunction>
SplitPair pairBeside(ImportFunction importFunction, const char *readName, const char *writeName) {
  const void *anchor = reinterpret_cast<const void *>(importFunction);
  SplitPair pair;
  pair.read = reinterpret_cast<VelquinImportReadFunction>(functionBeside(anchor, readName));
  pair.write = reinterpret_cast<VelquinImportWriteFunction>(functionBeside(anchor, writeName));
  if (!pair.present()) pair = SplitPair{};
  return pair;
}

}  // namespace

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

SplitSiblings findSplitSiblings() {
  SplitSiblings siblings;
  siblings.audio = pairBeside(&AudioImport, "AudioImportRead", "AudioImportWrite");
  siblings.video = pairBeside(&VideoImport, "VideoImportRead", "VideoImportWrite");
  siblings.image = pairBeside(&ImageImport, "ImageImportRead", "ImageImportWrite");
  siblings.text = pairBeside(&TextImport, "TextImportRead", "TextImportWrite");
  return siblings;
}

const SplitSiblings &loadedSplitSiblings() {
  static const SplitSiblings siblings = findSplitSiblings();
  return siblings;
}

}  // namespace velquin
