#include "classify.h"

#include <fmt/format.h>

namespace velquin::tool {

namespace {

// The framework's extension: split the whole path at dots, drop empty
// pieces, take the last one. A path without a separator has no file name and
// so no kind.
std::string extensionOf(const std::string &path) {
  if (path.find_first_of("/\\") == std::string::npos) return {};
  std::size_t end = path.find_last_not_of('.');
  if (end == std::string::npos) return {};
  std::size_t dot = path.find_last_of('.', end);
  return dot == std::string::npos ? path.substr(0, end + 1) : path.substr(dot + 1, end - dot);
}

// Whether `list` holds `extension` as one of its ", "-separated entries.
bool holdsEntry(const std::string &list, const std::string &extension) {
  for (std::size_t at = list.find(extension); at != std::string::npos; at = list.find(extension, at + 1)) {
    std::size_t end = at + extension.size();
    if ((at == 0 || list[at - 1] == ' ') && end < list.size() && list[end] == ',') return true;
  }
  return false;
}

}  // namespace

MediaKind MediaTypes::classify(const std::string &path) const {
  std::string extension = extensionOf(path);
  if (extension.empty()) return VELQUIN_KIND_UNSUPPORTED;
  const std::pair<const std::string *, MediaKind> lists[] = {
      {&image_, VELQUIN_KIND_IMAGE}, {&video_, VELQUIN_KIND_VIDEO},
      {&audio_, VELQUIN_KIND_AUDIO}, {&text_, VELQUIN_KIND_TEXT}};
  for (auto [list, kind] : lists) {
    bool found = wholeEntries_ ? holdsEntry(*list, extension) : list->find(extension) != std::string::npos;
    if (found) return kind;
  }
  return VELQUIN_KIND_UNSUPPORTED;
}

const char *kindName(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return "audio";
    case VELQUIN_KIND_VIDEO: return "video";
    case VELQUIN_KIND_IMAGE: return "image";
    case VELQUIN_KIND_ALBUM: return "album";
    case VELQUIN_KIND_TEXT: return "text";
    default: return "unsupported";
  }
}

std::string tooSmallReason(MediaKind kind) {
  // The framework's thresholds (velquin.h), the original contract's.
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return fmt::format("an audio file needs at least {} bytes", VELQUIN_MIN_AUDIO_BYTES);
    case VELQUIN_KIND_VIDEO: return fmt::format("a video needs at least {} bytes", VELQUIN_MIN_VIDEO_BYTES);
    case VELQUIN_KIND_IMAGE: return fmt::format("an image needs at least {} bytes", VELQUIN_MIN_IMAGE_BYTES);
    case VELQUIN_KIND_TEXT: return "a text document needs at least 1 byte";
    default: return "too small";
  }
}

bool looksLikeAlbumId(const MediaTypes &types, const std::string &key) {
  return key.size() == 36 && types.classify(key) == VELQUIN_KIND_UNSUPPORTED;
}

}  // namespace velquin::tool
