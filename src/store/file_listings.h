// The disk files that stored metadata names (thumbnails, chapter key frames,
// album artwork), listed from the main connection, and their removal.
#ifndef VELQUIN_STORE_FILE_LISTINGS_H
#define VELQUIN_STORE_FILE_LISTINGS_H

#include <cstdint>
#include <vector>

#include "common/sqlite_owners.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// Each lists one column for one owner id, or for every row when `ownerId`
// is null. 0 rows found (in `table`, one column, NULL cells as null); 10 no
// row; 15 the query failed (printed). In both failures the table is empty.
// `count` is set to 0 first.
[[nodiscard]] ResultCode listThumbnailFiles(const char *ownerId, TableOwner &table, int32_t &count, MetadataDb &db);
[[nodiscard]] ResultCode listKeyFrameFiles(const char *videoId, TableOwner &table, int32_t &count, MetadataDb &db);
[[nodiscard]] ResultCode listArtworkFiles(const char *albumId, TableOwner &table, int32_t &count, MetadataDb &db);

// The files that a deletion's rows name, listed before the rows go and
// removed from disk only when the caller says so: once the deletion is
// committed, so that a deletion that fails (rolled back, its COMMIT refused)
// leaves rows that still name files on disk. A file that is never removed
// (a crash after the commit, a deletion committed half) stays unnamed until
// the sweep's removal of orphan files finds it by the name it was given.
class FileRemovals {
 public:
  FileRemovals() = default;
  FileRemovals(FileRemovals &&) noexcept = default;
  FileRemovals &operator=(FileRemovals &&) noexcept = default;
  FileRemovals(const FileRemovals &) = delete;
  FileRemovals &operator=(const FileRemovals &) = delete;

  // Keeps a listing's files (its NULL cells are passed over). Without the
  // memory to keep it the listing is dropped and its files stay on disk.
  void add(TableOwner &&listing) noexcept;
  void add(FileRemovals &&other) noexcept;
  // Removes every kept file that lies inside the database's thumbnail
  // directory (the columns are data that any SQL can set, and a path
  // elsewhere may be a user's own file), and forgets them. Failures are not
  // reported.
  void removeNow(const MetadataDb &db);
  // Forgets them: their files stay on disk.
  void forget() noexcept { listings_.clear(); }

 private:
  std::vector<TableOwner> listings_;
};

}  // namespace velquin

#endif  // VELQUIN_STORE_FILE_LISTINGS_H
