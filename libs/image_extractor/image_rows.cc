/*
 * Writes an image's two database rows, each function binding numbered parameters in one chain
 * whose final run() gives the result. The same id fills Images.id and ImageExtraInfo.image_id,
 * which is what ties the two rows together.
 */
#include "image_extractor/image_rows.h"

#include "sibling_support/statement_binder.h"

namespace velquin::image {
namespace {

// Each side is judged alone: 640x0 keeps its width and loses only its height.
std::optional<int64_t> dimension(int value) {
  if (value <= 0) return std::nullopt;
  return value;
}

}  // namespace

// The dimensions come from `size` alone; metadata->pixelSize is not consulted, so the caller
// decides which reading is stored.
bool insertImageRow(sqlite3 *db, const std::string &id, const std::optional<ImageMetadata> &metadata,
                    sibling::PixelSize size) {
  sibling::StatementBinder insert(
      db,
      "INSERT INTO Images (id, title, width, height, date, description, make, model, software, artist, "
      "copyright, sceneResult, orientation, gpsLatitude, gpsLongitude, gpsGeodeticSystem, isoSpeedRatings, "
      "exposureTime, fNumber) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
      "?17, ?18, ?19);");
  // Absent metadata is read as a default-constructed one with every optional empty, so one chain
  // of binds serves both cases. `none` must live as long as `m`, which may refer to it.
  const ImageMetadata none;
  const ImageMetadata &m = metadata ? *metadata : none;
  // The numbers follow the column list above, not the order of the struct: sceneResult is 12,
  // ahead of orientation at 13.
  return insert.text(1, id)
      .text(2, m.title)
      .integer(3, dimension(size.width))
      .integer(4, dimension(size.height))
      .text(5, m.date)
      .text(6, m.description)
      .text(7, m.make)
      .text(8, m.model)
      .text(9, m.software)
      .text(10, m.artist)
      .text(11, m.copyright)
      .integer(12, m.sceneResult)
      .integer(13, m.orientation)
      .real(14, m.gpsLatitude)
      .real(15, m.gpsLongitude)
      .text(16, m.gpsGeodeticSystem)
      .integer(17, m.isoSpeedRatings)
      .real(18, m.exposureTime)
      .real(19, m.fNumber)
      .run();
}

bool insertImageExtraInfoRow(sqlite3 *db, const std::string &id, const sibling::FileRecord &file,
                             const char *mediaType) {
  sibling::StatementBinder insert(db,
                                  "INSERT INTO ImageExtraInfo (image_id, fileName, filePath, fileSize, "
                                  "fileMediaType, modificationDate) VALUES (?1, ?2, ?3, ?4, ?5, ?6);");
  return insert.text(1, id)
      .text(2, file.fileName)
      .text(3, file.filePath)
      .text(4, file.fileSize)
      .text(5, mediaType)
      .text(6, file.modificationDate)
      .run();
}

}  // namespace velquin::image
