#include "store/sweep.h"

#include <array>
#include <mutex>

#include "analysis/control.h"
#include "common/file_helpers.h"
#include "framework/runtime.h"
#include "import/classification.h"
#include "store/database.h"
#include "store/deletion.h"
#include "store/lookups.h"
#include "store/write_transaction.h"

namespace velquin {
namespace {

constexpr std::array<MediaKind, 3> kSweptKinds = {VELQUIN_KIND_AUDIO, VELQUIN_KIND_VIDEO, VELQUIN_KIND_IMAGE};

// Deletes every stored path of `kind` whose file no longer opens for reading.
// The deletion follows the path's own extension, not the table it came from.
void sweepKind(MetadataDb &db, MediaKind kind) {
  TableOwner table;
  int32_t count = 0;
  if (listStoredPaths(db, kind, table, count) != 0) return;  // empty, or printed by the listing
  for (int32_t row = 0; row < count; ++row) {
    const char *path = table.cell(row, 0);
    if (path == nullptr || fileExists(path)) continue;
    MediaKind pathKind = classifyPath(path);
    if (pathKind > VELQUIN_KIND_UNSUPPORTED) deleteFileMetadata(path, pathKind, db);
  }
}

// The album pass: 0 albums examined, 10 none stored, 15 the list failed.
ResultCode dropOrphanAlbums(MetadataDb &db) {
  TableOwner table;
  int32_t count = 0;
  ResultCode result = listStoredPaths(db, VELQUIN_KIND_ALBUM, table, count);
  if (result != 0) return result;
  for (int32_t row = 0; row < count; ++row) {
    if (const char *albumId = table.cell(row, 0)) dropOrphanAlbum(albumId, db);
  }
  return 0;
}

}  // namespace

ResultCode sweepLibrary() {
  Runtime &rt = runtime();
  AnalysisControl &control = *rt.control;
  MetadataDb &db = database();
  // Command 5 has paused the writer. When a transaction is open already (the
  // writer's batch, or the host's of command 9) the deletions join it.
  // Without a transaction (the write lock stayed taken, a read-only
  // database) it sweeps nothing rather than file by file in autocommit.
  ResultCode begun = transactionOpen(db) ? 0 : beginWriteTransaction(db);
  if (begun == 0) {
    for (MediaKind kind : kSweptKinds) sweepKind(db, kind);
  }
  ResultCode result = begun == 0 ? dropOrphanAlbums(db) : begun;
  if (!control.hostTransactionOpen) {
    // The host's transaction is the host's to commit (command 10) or roll
    // back; committing it here would leave command 10 nothing to commit.
    // Otherwise commit first, then let the writer in, as one step against a
    // writer that tests the flag and begins.
    std::lock_guard transaction(control.writer.transactionLock);
    if (begun == 0 && commitOrAbandon(db) != 0) result = 15;
    control.writerPaused = false;
  }
  wakeWriter(control);
  return result;
}

}  // namespace velquin
