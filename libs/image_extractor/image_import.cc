#include "image_extractor/image_import.h"

#include <optional>
#include <string>

#include <unistd.h>

#include "image_extractor/content_type.h"
#include "image_extractor/ffmpeg_decoder.h"
#include "image_extractor/image_metadata.h"
#include "image_extractor/image_rows.h"
#include "image_extractor/jpeg_decoder.h"
#include "sibling_support/file_record.h"
#include "sibling_support/image_orientation.h"
#include "sibling_support/media_id.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/savepoint.h"
#include "sibling_support/thumbnail_file.h"
#include "sibling_support/thumbnail_row.h"
#include "sibling_support/time_budget.h"

namespace velquin::image {
namespace {

std::optional<DecodedImage> decode(const std::string &path, const sibling::RegularFile &file, ContentType type,
                                   int longSide, const sibling::Deadline &deadline) {
  switch (type) {
    case ContentType::Jpeg: return decodeJpeg(file, longSide, deadline);
    case ContentType::Png: return decodeWithFfmpeg(path, "png_pipe", longSide, deadline);
    case ContentType::Gif: return decodeWithFfmpeg(path, "gif", longSide, deadline);
    case ContentType::Bmp: return decodeWithFfmpeg(path, "bmp_pipe", longSide, deadline);
    case ContentType::Unknown: break;
  }
  return std::nullopt;
}

// Exiv2 opens files by name. The descriptor's own name in /proc names the
// file already checked, so a path swapped for a FIFO meanwhile cannot block
// it; without /proc, the path itself.
std::string openedPathOf(const sibling::RegularFile &file, const char *path) {
  std::string opened = "/proc/self/fd/" + std::to_string(file.descriptor());
  return ::access(opened.c_str(), R_OK) == 0 ? opened : std::string(path);
}

// The thumbnail as shown: reduced to fit the square box first (cheaper),
// then turned by the EXIF orientation.
sibling::RgbImage thumbnailOf(const sibling::RgbImage &decoded, const std::optional<ImageMetadata> &metadata) {
  sibling::PixelSize box = sibling::fitWithin(decoded.width, decoded.height, sibling::kThumbnailLongSide,
                                              sibling::kThumbnailLongSide);
  sibling::RgbImage reduced = sibling::reduceTo(decoded, box);
  int orientation = metadata && metadata->orientation ? static_cast<int>(*metadata->orientation) : 1;
  return sibling::applyOrientation(std::move(reduced), orientation);
}

}  // namespace

int32_t importImage(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  const char *path = sibling::firstPathOfKind(arguments, VELQUIN_KIND_IMAGE);
  if (path == nullptr || db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  sibling::Deadline deadline(sibling::kImportBudget);
  std::optional<sibling::FileRecord> file = sibling::fileRecordOf(path);
  if (!file) return kImageNotReadable;
  // A FIFO or device named like an image is unreadable; it is never opened
  // in a way that could block.
  std::optional<sibling::RegularFile> regular = sibling::RegularFile::open(path);
  if (!regular) return kImageNotReadable;
  ContentType type = sniffContentType(*regular);
  if (type == ContentType::Unknown) return kImageNotReadable;

  std::optional<ImageMetadata> metadata = readImageMetadata(openedPathOf(*regular, path), type);
  bool wantThumbnail = thumbnailDir != nullptr && *thumbnailDir != '\0';
  std::optional<DecodedImage> decoded =
      decode(path, *regular, type, wantThumbnail ? sibling::kThumbnailLongSide : 0, deadline);
  if (!metadata && !decoded) return kImageNotReadable;

  sibling::PixelSize size = decoded ? decoded->fullSize : metadata->pixelSize;
  std::string id = sibling::newMediaId();

  // The thumbnail file first, so that its row can name it; the guard takes
  // it away again unless every row was written.
  sibling::WrittenFiles written;
  std::optional<sibling::ThumbnailRow> thumbnail;
  if (wantThumbnail && decoded && !decoded->pixels.empty() && sibling::ensureThumbnailDirectory(thumbnailDir)) {
    sibling::RgbImage shown = thumbnailOf(decoded->pixels, metadata);
    thumbnail = sibling::writeThumbnailFile(shown, sibling::thumbnailPathFor(thumbnailDir, id), id, written);
  }

  sibling::Savepoint savepoint(db, "velquin_image_import");
  if (!savepoint.opened()) return VELQUIN_DB_FAILURE;
  if (!insertImageRow(db, id, metadata, size) ||
      !insertImageExtraInfoRow(db, id, *file, mediaTypeOf(type, path)) ||
      (thumbnail && !sibling::insertThumbnailRow(db, *thumbnail)) || !savepoint.commit())
    return VELQUIN_DB_FAILURE;
  written.keep();
  return metadata && thumbnail ? VELQUIN_OK : VELQUIN_IMPORTED_PARTLY;
}

}  // namespace velquin::image
