// Files that the read half of a split import writes before any row exists:
// written now under a temporary name beside their final one, and given the
// final name by the write half once the rows are about to be stored. A
// staged file that is never published is removed with its owner, so a
// discarded or failed import leaves nothing on disk.
#ifndef VELQUIN_SIBLING_SUPPORT_STAGED_FILE_H
#define VELQUIN_SIBLING_SUPPORT_STAGED_FILE_H

#include <optional>
#include <string>
#include <utility>

#include "sibling_support/rgb_image.h"
#include "sibling_support/thumbnail_file.h"
#include "sibling_support/thumbnail_row.h"

namespace velquin::sibling {

// A temporary name beside `finalPath` that no other writer picks (the
// process, a counter), ending in ".part".
std::string stagingNameFor(const std::string &finalPath);

class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(std::string temporaryPath, std::string finalPath)
      : temporary_(std::move(temporaryPath)), final_(std::move(finalPath)) {}
  ~StagedFile();
  StagedFile(StagedFile &&other) noexcept;
  StagedFile &operator=(StagedFile &&other) noexcept;
  StagedFile(const StagedFile &) = delete;
  StagedFile &operator=(const StagedFile &) = delete;

  const std::string &finalPath() const { return final_; }
  // Renames the file into place (replacing whatever holds the name: a link
  // planted there is replaced, not followed) and hands it to `written`, so
  // that a later failure of the import takes it away again. False when the
  // rename failed; the temporary file is removed then.
  bool publish(WrittenFiles &written);

 private:
  void discard();
  std::string temporary_;  // empty once published or discarded
  std::string final_;
};

// A thumbnail or key frame written as a JPEG under a staging name, with the
// row that will name it at its final path.
struct StagedThumbnail {
  ThumbnailRow row;
  StagedFile file;
};

// Nothing (and no file) when the picture is empty or could not be written.
std::optional<StagedThumbnail> stageThumbnailFile(const RgbImage &picture, const std::string &finalPath,
                                                  const std::string &contentId);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_STAGED_FILE_H
