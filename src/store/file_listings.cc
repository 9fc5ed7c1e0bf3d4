#include "store/file_listings.h"

#include "common/contained_removal.h"
#include "common/log.h"

namespace velquin {
namespace {

struct ListingQuery {
  const char *forOneId;
  const char *forAllRows;
  const char *readError;
};

constexpr ListingQuery kThumbnails = {
    "SELECT filePath FROM Thumbnails WHERE content_id='%q';",
    "SELECT filePath FROM Thumbnails;",
    "@# SQLite Read Error(Thumbnail) : %s\n",
};
constexpr ListingQuery kKeyFrames = {
    "SELECT keyFrameUri FROM Chapters WHERE video_id='%q';",
    "SELECT keyFrameUri FROM Chapters;",
    "@# SQLite Read Error(Thumbnail) : %s\n",
};
constexpr ListingQuery kArtwork = {
    "SELECT artwork FROM Albums WHERE id='%q';",
    "SELECT artwork FROM Albums;",
    "@# SQLite Read Error(Artwork) : %s\n",
};

ResultCode listFiles(const ListingQuery &query, const char *ownerId, TableOwner &table, int32_t &count,
                     MetadataDb &db) {
  count = 0;
  table.reset();
  SqliteText built;
  const char *sql = query.forAllRows;
  if (ownerId != nullptr) {
    built = formatSql(query.forOneId, ownerId);
    sql = built.get();
  }
  SqliteText error;
  if (sql == nullptr || table.query(db.mainConnection, sql, error) != SQLITE_OK) {
    logLine(query.readError, error ? error.get() : "out of memory");
    table.reset();
    return VELQUIN_DB_FAILURE;
  }
  count = table.rows();
  if (count > 0) return VELQUIN_OK;
  table.reset();
  return VELQUIN_NO_ROW;
}

}  // namespace

ResultCode listThumbnailFiles(const char *ownerId, TableOwner &table, int32_t &count, MetadataDb &db) {
  return listFiles(kThumbnails, ownerId, table, count, db);
}

ResultCode listKeyFrameFiles(const char *videoId, TableOwner &table, int32_t &count, MetadataDb &db) {
  return listFiles(kKeyFrames, videoId, table, count, db);
}

ResultCode listArtworkFiles(const char *albumId, TableOwner &table, int32_t &count, MetadataDb &db) {
  return listFiles(kArtwork, albumId, table, count, db);
}

void removeListedFiles(const TableOwner &table, int32_t count, const MetadataDb &db) {
  if (!db.thumbnailDir || table.get() == nullptr) return;
  const char *directory = db.thumbnailDir->c_str();
  for (int32_t row = 0; row < count && row < table.rows(); ++row) {
    const char *file = table.cell(row, 0);
    if (file != nullptr) removeFileInside(file, directory);
  }
}

}  // namespace velquin
