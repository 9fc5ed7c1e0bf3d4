/*
 * Opens a container through sibling::MediaFile and wraps the result, so a MediaInput from open()
 * holds an opened file.
 */
#include "video_extractor/media_input.h"

namespace velquin::video {

std::unique_ptr<MediaInput> MediaInput::open(const std::string &path, const sibling::Deadline &deadline) {
  std::unique_ptr<sibling::MediaFile> file = sibling::MediaFile::open(path, deadline);
  if (!file) return nullptr;
  return std::unique_ptr<MediaInput>(new MediaInput(std::move(file)));
}

}  // namespace velquin::video
