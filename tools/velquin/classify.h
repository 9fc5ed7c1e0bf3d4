// The media kind of a path, decided exactly as the framework decides it,
// from the extension lists the framework hands out: the last non-empty piece
// of the whole path between dots, searched as a plain substring in the image,
// video, audio and text lists in that order. Matching the framework keeps
// the tool's accounting (unsupported or too small) and its choice of read
// selectors in step with what the framework will do. With the extended
// contract's lists the framework matches whole entries only, and so does
// the tool then.
#ifndef VELQUIN_TOOL_CLASSIFY_H
#define VELQUIN_TOOL_CLASSIFY_H

#include <string>

#include "velquin.h"

namespace velquin::tool {

class MediaTypes {
 public:
  MediaTypes() = default;
  MediaTypes(std::string audio, std::string video, std::string image, std::string text, bool wholeEntries = false)
      : audio_(std::move(audio)),
        video_(std::move(video)),
        image_(std::move(image)),
        text_(std::move(text)),
        wholeEntries_(wholeEntries) {}

  MediaKind classify(const std::string &path) const;

 private:
  std::string audio_, video_, image_, text_;
  bool wholeEntries_ = false;
};

// Why a file of `kind` was too small to import: the size it needs.
std::string tooSmallReason(MediaKind kind);

const char *kindName(MediaKind kind);

// An album id: 36 characters without a supported extension, as the
// framework's delete command tells it from a path.
bool looksLikeAlbumId(const MediaTypes &types, const std::string &key);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_CLASSIFY_H
