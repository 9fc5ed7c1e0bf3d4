#include "media/classification.h"

#include <array>
#include <string_view>

#include "media/file_facts.h"

namespace velquin {
namespace {

struct KindList {
  MediaKind kind;
  std::string_view list;
};

// Search order: a listed extension that is part of another list's entry
// takes the kind of the first list containing it.
constexpr std::array<KindList, 4> kSearchOrder = {{
    {VELQUIN_KIND_IMAGE, kImageList},
    {VELQUIN_KIND_VIDEO, kVideoList},
    {VELQUIN_KIND_AUDIO, kAudioList},
    {VELQUIN_KIND_TEXT, kTextList},
}};

}  // namespace

MediaKind classifyPath(const char *path) {
  auto extension = extensionOf(path);
  if (!extension) return VELQUIN_KIND_UNSUPPORTED;
  for (const KindList &entry : kSearchOrder) {
    if (entry.list.find(*extension) != std::string_view::npos) return entry.kind;
  }
  return VELQUIN_KIND_UNSUPPORTED;
}

}  // namespace velquin
