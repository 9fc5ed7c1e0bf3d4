#include "media/classification.h"

#include <array>
#include <atomic>
#include <string_view>

#include "common/contract_level.h"
#include "media/extended_formats.h"
#include "media/file_facts.h"

namespace velquin {
namespace {

constexpr ExtensionLists kOriginalLists = {kAudioList, kVideoList, kImageList, kTextList};
constexpr ExtensionLists kExtendedLists = {kExtendedAudioList, kExtendedVideoList, kExtendedImageList,
                                           kExtendedTextList};

// Set on the host's thread, read by the import's reading threads; nothing
// else is published through it.
constinit std::atomic<FormatLists> siblingFormatLists{FormatLists::Original};

// Whether `list` holds `extension` as one of its ", "-separated entries.
bool holdsEntry(std::string_view list, std::string_view extension) {
  for (std::size_t at = list.find(extension); at != std::string_view::npos; at = list.find(extension, at + 1)) {
    bool startsEntry = at == 0 || list[at - 1] == ' ';
    std::size_t end = at + extension.size();
    bool endsEntry = end < list.size() && list[end] == ',';
    if (startsEntry && endsEntry) return true;
  }
  return false;
}

}  // namespace

const ExtensionLists &extensionListsOf(FormatLists lists) {
  return lists == FormatLists::Extended ? kExtendedLists : kOriginalLists;
}

FormatLists activeFormatLists() {
  if (extendedContract()) return FormatLists::Extended;
  return siblingFormatLists.load(std::memory_order_relaxed);
}

void setSiblingFormatLists(FormatLists lists) { siblingFormatLists.store(lists, std::memory_order_relaxed); }

MediaKind classifyPath(const char *path) { return classifyPath(path, activeFormatLists()); }

MediaKind classifyPath(const char *path, FormatLists lists) {
  auto extension = extensionOf(path);
  if (!extension) return VELQUIN_KIND_UNSUPPORTED;
  const ExtensionLists &texts = extensionListsOf(lists);
  // Search order: with the original lists, a listed extension that is part
  // of another list's entry takes the kind of the first list containing it.
  const std::array<std::pair<MediaKind, std::string_view>, 4> searchOrder = {{
      {VELQUIN_KIND_IMAGE, texts.image},
      {VELQUIN_KIND_VIDEO, texts.video},
      {VELQUIN_KIND_AUDIO, texts.audio},
      {VELQUIN_KIND_TEXT, texts.text},
  }};
  for (const auto &[kind, list] : searchOrder) {
    bool found =
        lists == FormatLists::Extended ? holdsEntry(list, *extension) : list.find(*extension) != std::string_view::npos;
    if (found) return kind;
  }
  return VELQUIN_KIND_UNSUPPORTED;
}

}  // namespace velquin
