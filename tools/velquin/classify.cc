#include "classify.h"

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

}  // namespace

MediaKind MediaTypes::classify(const std::string &path) const {
  std::string extension = extensionOf(path);
  if (extension.empty()) return VELQUIN_KIND_UNSUPPORTED;
  const std::pair<const std::string *, MediaKind> lists[] = {
      {&image_, VELQUIN_KIND_IMAGE}, {&video_, VELQUIN_KIND_VIDEO},
      {&audio_, VELQUIN_KIND_AUDIO}, {&text_, VELQUIN_KIND_TEXT}};
  for (auto [list, kind] : lists)
    if (list->find(extension) != std::string::npos) return kind;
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

bool looksLikeAlbumId(const MediaTypes &types, const std::string &key) {
  return key.size() == 36 && types.classify(key) == VELQUIN_KIND_UNSUPPORTED;
}

}  // namespace velquin::tool
