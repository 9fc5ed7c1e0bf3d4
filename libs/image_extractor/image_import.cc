/*
 * Imports an image in two halves: reading decodes the file, stages a thumbnail and gathers faces
 * without a database, and writing stores the result as rows under one savepoint. The record passed
 * between them holds all that the second half needs, including the staged thumbnail, so the file
 * is not read again. Either metadata or a decode is enough to import an image. Lacking the other,
 * or a thumbnail, lowers the result to partly imported instead of failing it.
 */
#include "image_extractor/image_import.h"

#include <algorithm>
#include <optional>
#include <string>

#include "image_extractor/content_type.h"
#include "image_extractor/extended_content.h"
#include "image_extractor/extended_image.h"
#include "image_extractor/face_import.h"
#include "image_extractor/face_rows.h"
#include "image_extractor/ffmpeg_decoder.h"
#include "image_extractor/image_metadata.h"
#include "image_extractor/image_rows.h"
#include "image_extractor/jpeg_decoder.h"
#include "media/classification.h"
#include "sibling_support/file_record.h"
#include "sibling_support/image_orientation.h"
#include "sibling_support/media_id.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/savepoint.h"
#include "sibling_support/staged_file.h"
#include "sibling_support/text_bound.h"
#include "sibling_support/thumbnail_file.h"
#include "sibling_support/thumbnail_row.h"
#include "sibling_support/time_budget.h"

namespace velquin::image {
namespace {

// Only the FFmpeg branch uses declaredPixels, to reserve shared memory before it opens the path.
// JPEG is read from the file already opened.
std::optional<DecodedImage> decode(const std::string &path, const sibling::RegularFile &file, ContentType type,
                                   int longSide, const sibling::Deadline &deadline, uint64_t declaredPixels) {
  switch (type) {
    case ContentType::Jpeg: return decodeJpeg(file, longSide, deadline);
    case ContentType::Png:
    case ContentType::Gif:
    case ContentType::Bmp:
      return decodeWithFfmpeg(path, sibling::ffmpegDemuxerOf(type), longSide, deadline, declaredPixels);
    case ContentType::Unknown: break;
  }
  return std::nullopt;
}

// The thumbnail as shown: reduced to fit the square box first (cheaper),
// then turned by the EXIF orientation.
sibling::RgbImage thumbnailOf(const sibling::RgbImage &decoded, const std::optional<ImageMetadata> &metadata) {
  // The box is square, so a quarter turn afterwards cannot push a side past the limit.
  sibling::PixelSize box = sibling::fitWithin(decoded.width, decoded.height, sibling::kThumbnailLongSide,
                                              sibling::kThumbnailLongSide);
  sibling::RgbImage reduced = sibling::reduceTo(decoded, box);
  int orientation = metadata && metadata->orientation ? static_cast<int>(*metadata->orientation) : 1;
  return sibling::applyOrientation(std::move(reduced), orientation);
}

}  // namespace

int32_t readImage(CommandArguments *arguments, const char *thumbnailDir, std::unique_ptr<ImageRecord> &record,
                  int32_t chosenSlot) {
  const char *path = sibling::pathToImport(arguments, chosenSlot, VELQUIN_KIND_IMAGE);
  if (path == nullptr) return VELQUIN_MISSING_ARGUMENT;
  // One deadline is started here and handed to whichever decoder runs, so the time spent opening
  // and recognising the file counts against it too.
  sibling::Deadline deadline(sibling::kImportBudget);
  std::optional<sibling::FileRecord> file = sibling::fileRecordOf(path);
  if (!file) return kImageNotReadable;
  // A FIFO or device named like an image is unreadable; it is never opened
  // in a way that could block.
  std::optional<sibling::RegularFile> regular = sibling::RegularFile::open(path);
  if (!regular) return kImageNotReadable;
  ContentType type = sibling::sniffImageSignature(*regular);
  // The extended formats, for a host with the extended lists (and only
  // when the content is none of the original four).
  ExtendedType extended = type == ContentType::Unknown && activeFormatLists() == FormatLists::Extended
                              ? sniffExtendedImage(*regular, path)
                              : ExtendedType::None;
  if (type == ContentType::Unknown && extended == ExtendedType::None) return kImageNotReadable;

  bool wantThumbnail = thumbnailDir != nullptr && *thumbnailDir != '\0';
  // One decode serves the thumbnail and the face detection.
  int longSide = std::max(wantThumbnail ? sibling::kThumbnailLongSide : 0, faceDecodeLongSide());
  std::optional<ImageMetadata> metadata;
  std::optional<DecodedImage> decoded;
  // True when the decoder has already turned the pixels. Turning them again by the metadata's
  // orientation would rotate the picture twice.
  bool oriented = false;
  if (extended != ExtendedType::None) {
    ExtendedRead read =
        readExtendedImage(path, sibling::libraryOpenNameOf(*regular, path), *regular, extended, longSide, deadline);
    metadata = std::move(read.metadata);
    decoded = std::move(read.decoded);
    oriented = read.oriented;
  } else {
    metadata = readImageMetadata(sibling::libraryOpenNameOf(*regular, path), type);
    // Negative sides become 0 before the cast, since -1 as an unsigned 64-bit number would ask for
    // an enormous reservation. A product of 0 means the size is unknown.
    decoded = decode(path, *regular, type, longSide, deadline,
                     metadata ? static_cast<uint64_t>(std::max(metadata->pixelSize.width, 0)) *
                                    static_cast<uint64_t>(std::max(metadata->pixelSize.height, 0))
                              : 0);
  }
  if (!metadata && !decoded) return kImageNotReadable;

  auto read = std::make_unique<ImageRecord>();
  // The decoder's size wins over the metadata's. Without a decode the metadata is present, as the
  // check above made sure.
  read->size = decoded ? decoded->fullSize : metadata->pixelSize;
  // The id is made before the thumbnail, whose path is built from it.
  read->id = sibling::newMediaId();
  read->mediaType = extended != ExtendedType::None ? extendedMediaTypeOf(extended, path) : mediaTypeOf(type, path);
  // A decode can succeed with a size but no pixels, for example for a picture over the pixel
  // limit, so the pixels are checked on their own.
  if (wantThumbnail && decoded && !decoded->pixels.empty() && sibling::ensureThumbnailDirectory(thumbnailDir)) {
    sibling::RgbImage shown = thumbnailOf(decoded->pixels, oriented ? std::nullopt : metadata);
    // The file is only staged here; writeImage gives it its final name.
    read->thumbnail = sibling::stageThumbnailFile(shown, sibling::thumbnailPathFor(thumbnailDir, read->id), read->id);
  }
  if (oriented && metadata && metadata->orientation) {
    // Pixels decoded as shown already: the boxes need no turn either.
    std::optional<ImageMetadata> asShown = metadata;
    // Cleared in the copy alone, so the record keeps the orientation that the file states.
    asShown->orientation.reset();
    read->faces = facesAtImport(decoded, asShown, read->size);
  } else {
    read->faces = facesAtImport(decoded, metadata, read->size);
  }
  // The moves come last because the thumbnail and the faces above still read the metadata.
  read->file = std::move(*file);
  read->metadata = std::move(metadata);
  // Handed over only on success; on every earlier return the caller's pointer is left as it was.
  record = std::move(read);
  return VELQUIN_OK;
}

int32_t writeImage(ImageRecord &record, sqlite3 *db) {
  if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  sibling::TextCuts cuts;  // a tag value past the bound is stored cut
  // The thumbnail's final name first, so that its row names a file that
  // is there; the guard takes it away again unless every row was written.
  sibling::WrittenFiles written;
  // A thumbnail that cannot be published is dropped together with its row, and the import goes on
  // without it.
  if (record.thumbnail && !record.thumbnail->file.publish(written)) record.thumbnail.reset();

  sibling::Savepoint savepoint(db, "velquin_image_import");
  if (!savepoint.opened()) return VELQUIN_DB_FAILURE;
  // The image's row goes first because the Faces table's insert check wants it. The chain stops at
  // the first failure, and the commit runs only when every insert succeeded.
  if (!insertImageRow(db, record.id, record.metadata, record.size) ||
      !insertImageExtraInfoRow(db, record.id, record.file, record.mediaType) ||
      (record.thumbnail && !sibling::insertThumbnailRow(db, record.thumbnail->row)) ||
      !insertFaceRows(db, record.id, record.faces) || !savepoint.commit())
    return VELQUIN_DB_FAILURE;
  // Kept only after the commit; any sooner, and a failed commit would leave a thumbnail file that
  // no row names.
  written.keep();
  // Full success needs metadata, a thumbnail and no shortened text. An import called without a
  // thumbnail directory therefore ends as partly imported even when all its rows were written.
  return record.metadata && record.thumbnail && !cuts.any() ? VELQUIN_OK : VELQUIN_IMPORTED_PARTLY;
}

int32_t importImage(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir, int32_t chosenSlot) {
  // The database is checked before reading, so a call without one costs no decode and stages no
  // file.
  if (sibling::pathToImport(arguments, chosenSlot, VELQUIN_KIND_IMAGE) == nullptr || db == nullptr)
    return VELQUIN_MISSING_ARGUMENT;
  std::unique_ptr<ImageRecord> record;
  int32_t result = readImage(arguments, thumbnailDir, record, chosenSlot);
  if (result != VELQUIN_OK) return result;
  return writeImage(*record, db);
}

}  // namespace velquin::image
