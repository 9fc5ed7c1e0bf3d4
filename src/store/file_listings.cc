/*
 * Turns the file names stored in the database into owned tables and later into removals from disk.
 * The three public listings share one routine and differ just in the query texts they hand it. A
 * filled table is moved into a FileRemovals, which holds it until removeNow or forget empties the
 * list.
 */
#include "store/file_listings.h"

#include <new>
#include <utility>

#include "common/contained_removal.h"
#include "common/log.h"

namespace velquin {
namespace {

// forOneId is a format with one %q for the owner id, forAllRows is run as it stands, and readError
// takes SQLite's message.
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
  // %q doubles single quotes, so an id like a'b stays inside its literal as a''b. The text belongs
  // to `built`, which must outlive the query.
  if (ownerId != nullptr) {
    built = formatSql(query.forOneId, ownerId);
    sql = built.get();
  }
  SqliteText error;
  // A null text means formatting failed; the test order keeps it from reaching SQLite.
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

void FileRemovals::add(TableOwner &&listing) noexcept {
  if (listing.get() == nullptr || listing.rows() == 0) return;
  try {
    listings_.push_back(std::move(listing));
  } catch (const std::bad_alloc &) {
    // Inside a deletion's transaction: its files are left for the sweep.
  }
}

void FileRemovals::add(FileRemovals &&other) noexcept {
  // Each table is moved singly, so running out of memory loses that listing alone.
  for (TableOwner &listing : other.listings_) add(std::move(listing));
  other.forget();
}

void FileRemovals::removeNow(const MetadataDb &db) {
  std::vector<TableOwner> listings;
  // Swapped out first, so the list ends up empty even when no thumbnail directory is configured
  // and nothing is removed.
  listings.swap(listings_);
  if (!db.thumbnailDir) return;
  const char *directory = db.thumbnailDir->c_str();
  for (const TableOwner &listing : listings) {
    for (int32_t row = 0; row < listing.rows(); ++row) {
      const char *file = listing.cell(row, 0);
      if (file != nullptr) removeFileInside(file, directory);
    }
  }
}

}  // namespace velquin
