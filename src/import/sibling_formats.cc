#include "import/sibling_formats.h"

#include <array>

#include "common/platform.h"
#include "extractors/sibling_entry_points.h"

namespace velquin {
namespace {

template <typename ImportFunction>
VelquinFormatListsFunction formatListsBeside(ImportFunction importFunction, const char *name) {
  return reinterpret_cast<VelquinFormatListsFunction>(
      functionBeside(reinterpret_cast<const void *>(importFunction), name));
}

}  // namespace

void tellSiblingsFormatLists(FormatLists lists) {
  // The siblings are linked by name and stay loaded for the life of the
  // process: one lookup is enough.
  static const std::array<VelquinFormatListsFunction, 4> functions = {
      formatListsBeside(&AudioImport, "AudioImportFormatLists"),
      formatListsBeside(&VideoImport, "VideoImportFormatLists"),
      formatListsBeside(&ImageImport, "ImageImportFormatLists"),
      formatListsBeside(&TextImport, "TextImportFormatLists"),
  };
  for (VelquinFormatListsFunction function : functions) {
    if (function != nullptr) function(static_cast<int32_t>(lists));
  }
}

}  // namespace velquin
