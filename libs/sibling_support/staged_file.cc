/*
 * A non-empty temporary_ means that the object still owns a file on disk. Moving hands that
 * ownership over, discard() ends it by removing the file, and publish() passes the renamed file on
 * to WrittenFiles. stageThumbnailFile writes the JPEG before it builds the StagedFile, so a failed
 * write leaves nothing to own.
 */
#include "sibling_support/staged_file.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "common/platform.h"
#include "sibling_support/new_file.h"

namespace velquin::sibling {

std::string stagingNameFor(const std::string &finalPath) {
  static std::atomic<uint64_t> counter{0};
  // For a.jpg, the first two calls in process 812 give a.jpg.812-0.part and a.jpg.812-1.part.
  return finalPath + "." + std::to_string(currentProcessId()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
}

StagedFile::~StagedFile() { discard(); }

// A moved-from string may keep its text, so std::exchange empties the source; otherwise its
// destructor could remove the file now owned here.
StagedFile::StagedFile(StagedFile &&other) noexcept
    : temporary_(std::exchange(other.temporary_, {})), final_(std::move(other.final_)) {}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept {
  if (this != &other) {
    discard();
    temporary_ = std::exchange(other.temporary_, {});
    final_ = std::move(other.final_);
  }
  return *this;
}

void StagedFile::discard() {
  if (!temporary_.empty()) removeNamedFile(temporary_);
  temporary_.clear();
}

bool StagedFile::publish(WrittenFiles &written) {
  if (temporary_.empty()) return false;
  if (!renameReplacing(temporary_, final_)) {
    discard();
    return false;
  }
  temporary_.clear();
  written.add(final_);
  return true;
}

std::optional<StagedThumbnail> stageThumbnailFile(const RgbImage &picture, const std::string &finalPath,
                                                  const std::string &contentId) {
  // writeJpegFile creates its own file exclusively and renames it to the
  // staging name, so a link planted at the staging name is never followed.
  std::string temporary = stagingNameFor(finalPath);
  std::optional<uint64_t> bytes = writeJpegFile(temporary, picture);
  if (!bytes) return std::nullopt;
  return StagedThumbnail{ThumbnailRow{contentId, picture.width, picture.height, *bytes, finalPath},
                         StagedFile(std::move(temporary), finalPath)};
}

}  // namespace velquin::sibling
