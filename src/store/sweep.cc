#include "store/sweep.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/contract_level.h"
#include "common/file_helpers.h"
#include "common/file_identity.h"
#include "common/host_events.h"
#include "common/in_parallel.h"
#include "common/log.h"
#include "common/sqlite_owners.h"
#include "media/classification.h"
#include "store/database.h"
#include "store/deletion.h"
#include "store/lookups.h"
#include "store/moved_entries.h"
#include "store/offline_rule.h"
#include "store/orphan_thumbnails.h"
#include "store/sweep_moves.h"
#include "store/sweep_transaction.h"
#include "store/thumbnail_owner.h"

namespace velquin {
namespace {

constexpr std::array<MediaKind, 4> kSweptKinds = {VELQUIN_KIND_AUDIO, VELQUIN_KIND_VIDEO, VELQUIN_KIND_IMAGE,
                                                  VELQUIN_KIND_TEXT};

// Stored paths read per page: large enough that the paging costs nothing
// beside the status calls, small enough that a page of long paths is a few
// megabytes at most.
constexpr int32_t kPathsPerPage = 4096;

constexpr char kAnyAlbum[] = "SELECT 1 FROM Albums LIMIT 1;";
constexpr char kOrphanAlbums[] =
    "SELECT id FROM Albums WHERE NOT EXISTS (SELECT 1 FROM Audio_Album WHERE Audio_Album.album_id = Albums.id);";

// Opening threads at most, and the paths each takes at once.
constexpr int32_t kMostProbeThreads = 64;
constexpr std::size_t kPathsPerProbeClaim = 8;

struct Sweep {
  std::size_t probeThreads;
  MetadataDb &db;
  SweepMode mode;
  bool tellsHost;
  SweepTransaction *transaction;  // null for the dry run
  OfflineRule offline;
  SweepMoves moves;  // consulted under the extended contract only
  // A file could not be judged: the sweep answers VELQUIN_DB_FAILURE.
  bool undecided = false;
};

// Removes one entry, or in the dry run only says that it would.
void removeEntry(Sweep &sweep, const std::string &path, MediaKind kind) {
  if (sweep.mode == SweepMode::DryRun) {
    notifySweepEvent(sweep.tellsHost, VELQUIN_EVENT_SWEPT, path.c_str());
    return;
  }
  if (!sweep.transaction->beginDeletion()) return;  // printed; the entry stays for the next sweep
  // Only an entry whose rows went is reported.
  sqlite3_int64 changesBefore = sqlite3_total_changes64(sweep.db.mainConnection);
  FileRemovals files;
  ResultCode deleted = deleteFileMetadata(path.c_str(), kind, sweep.db, files);
  if (deleted != 0) return;
  sweep.transaction->removeWithChunk(std::move(files));  // first: deletionDone may commit the chunk
  if (sqlite3_total_changes64(sweep.db.mainConnection) > changesBefore) sweep.transaction->deletionDone(path.c_str());
}

// A vanished file that moved nearby keeps its entry, which follows it; the
// dry run only passes it over (it would be neither removed nor kept).
bool followMove(Sweep &sweep, const std::string &path, MediaKind kind) {
  auto moved = sweep.moves.movedTo(path, kind);
  if (!moved) return false;
  if (sweep.mode == SweepMode::DryRun) return true;
  if (!sweep.transaction->beginDeletion()) return true;  // printed; the entry stays for the next sweep
  if (moveEntry(sweep.db, kind, moved->first, moved->second) == VELQUIN_OK)
    notifyHostOfExtension(VELQUIN_EVENT_MOVED, moved->second.c_str());
  return true;
}

// `listedKind` is the kind of the table the path was listed from;
// `openedAhead` tells that the file opened a moment ago.
void sweepPath(Sweep &sweep, const std::string &path, MediaKind listedKind, bool openedAhead) {
  // The deletion goes by the path's extension. A path whose extension is of
  // another kind than its table (or of none) is never deleted from this
  // table: that deletion could only find rows of the other kind's table,
  // whose own pass deals with them. So it is not even looked at, and the
  // dry run does not report it.
  MediaKind kind = classifyPath(path.c_str());
  if (kind != listedKind) return;
  if (openedAhead) return;
  // Only a file that opens is taken from the page's probe; one that did
  // not is tried again now, when its entry is judged.
  int openError = 0;
  if (fileExistsWithError(path.c_str(), openError)) return;
  // With no descriptor left in the process or the system the open says
  // nothing about the file: its entry stays for a later sweep.
  if (openError == EMFILE || openError == ENFILE) {
    sweep.undecided = true;
    return;
  }
  if (sweep.mode != SweepMode::DropOffline && sweep.offline.looksOffline(path, kind, openError)) {
    notifySweepEvent(sweep.tellsHost, VELQUIN_EVENT_OFFLINE, path.c_str());
    return;
  }
  if (extendedContract() && followMove(sweep, path, kind)) return;
  removeEntry(sweep, path, kind);
}

// Page by page, so the work grows with the library and not faster; each
// page's deletions are committed before the next page is read, so that the
// lookup connection never reads beside an uncommitted chunk.
void sweepKind(Sweep &sweep, MediaKind kind) {
  StoredPathPage page;
  // Rowids of rows a host inserted itself may be 0 or below.
  int64_t after = std::numeric_limits<int64_t>::min();
  std::vector<char> opened;
  while (listStoredPathPage(sweep.db, kind, after, kPathsPerPage, page) == VELQUIN_OK) {
    // The page's files are opened on several threads at once, then judged
    // one after another in the page's order.
    opened.assign(page.paths.size(), 0);
    inParallel(page.paths.size(), sweep.probeThreads, kPathsPerProbeClaim, [&](std::size_t i) {
      const std::optional<std::string> &path = page.paths[i];
      int error = 0;
      if (path && classifyPath(path->c_str()) == kind) opened[i] = fileExistsWithError(path->c_str(), error);
    });
    for (std::size_t i = 0; i < page.paths.size(); ++i) {
      if (page.paths[i]) sweepPath(sweep, *page.paths[i], kind, opened[i] != 0);
    }
    if (sweep.transaction != nullptr) sweep.transaction->commitPending();
    after = page.lastRowid;
  }
}

// Runs a one-column query on the lookup connection: SQLite's result code.
int queryIds(MetadataDb &db, const char *sql, std::vector<std::string> &ids) {
  Statement statement;
  int rc = sqlite3_prepare_v2(db.lookupConnection, sql, -1, statement.out(), nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (const unsigned char *id = sqlite3_column_text(statement.get(), 0)) ids.emplace_back(reinterpret_cast<const char *>(id));
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The album pass: 0 albums examined, 10 none stored, 15 the list failed.
// Only the albums without any track are visited (one indexed query), not
// every album: a track's own deletion has already dropped its album when it
// was the last one, so these are albums orphaned by other means.
ResultCode dropOrphanAlbums(Sweep &sweep) {
  std::vector<std::string> any, orphans;
  if (queryIds(sweep.db, kAnyAlbum, any) != SQLITE_OK || queryIds(sweep.db, kOrphanAlbums, orphans) != SQLITE_OK) {
    logLine("@# SQLite Read Error(FilePath) : %s\n", sqlite3_errmsg(sweep.db.lookupConnection));
    return VELQUIN_DB_FAILURE;
  }
  if (any.empty()) return VELQUIN_NO_ROW;
  if (sweep.mode == SweepMode::DryRun) return VELQUIN_OK;
  for (const std::string &albumId : orphans) {
    // dropOrphanAlbum checks again on the main connection, which also sees
    // the host's uncommitted rows.
    if (!sweep.transaction->beginDeletion()) continue;
    FileRemovals artwork;
    dropOrphanAlbum(albumId.c_str(), sweep.db, artwork);
    sweep.transaction->removeWithChunk(std::move(artwork));
  }
  sweep.transaction->commitPending();
  return VELQUIN_OK;
}

// Another process's import holds the write lock from its first row to its
// commit, and its files are on disk before its rows are visible here; so
// the files are listed and removed only while this connection holds the
// write lock itself. When it cannot be had within the busy budget, the files
// wait for a later sweep.
void removeOrphanFiles(Sweep &sweep, WriterGate &writer) {
  if (!sweep.db.thumbnailDir || !sweep.db.dbPath) return;
  // Another library's files are orphans to this one's rows.
  std::string owner;
  if (claimThumbnailDirectory(*sweep.db.thumbnailDir, *sweep.db.dbPath, ClaimMode::kClaimOrphaned, owner) !=
      DirectoryClaim::kOurs)
    return;
  if (writer.hostTransactionOpen) {
    // A write that changes nothing takes the lock, which then stays with
    // the host's transaction as its own next write would keep it. In
    // autocommit mode (the batch lost) it would end with the statement.
    if (writer.checkHostTransaction(sweep.db) != VELQUIN_OK) return;
    if (executeOn(sweep.db, "DELETE FROM Thumbnails WHERE 0;") != VELQUIN_OK) return;
    removeOrphanThumbnails(sweep.db, *sweep.db.thumbnailDir);
    return;
  }
  if (executeOn(sweep.db, "BEGIN IMMEDIATE;") != VELQUIN_OK) return;
  removeOrphanThumbnails(sweep.db, *sweep.db.thumbnailDir);
  // The transaction only held the lock and wrote nothing: a failed COMMIT
  // (printed) loses nothing, but must not leave it open.
  if (executeOn(sweep.db, "COMMIT;") != VELQUIN_OK && !sqlite3_get_autocommit(sweep.db.mainConnection))
    (void)executeOn(sweep.db, "ROLLBACK;");
}

}  // namespace

ResultCode sweepLibrary(MetadataDb &db, WriterGate &writer, SweepMode mode, SweepEvents events, int32_t probeThreads) {
  const auto threads = static_cast<std::size_t>(std::clamp(probeThreads, 1, kMostProbeThreads));
  bool tellsHost = events == SweepEvents::Sent;
  if (mode == SweepMode::DryRun) {
    // Reads and status calls only: the writer is left alone.
    Sweep sweep{threads, db, mode, tellsHost, nullptr, OfflineRule(db), SweepMoves(db)};
    for (MediaKind kind : kSweptKinds) sweepKind(sweep, kind);
    ResultCode result = dropOrphanAlbums(sweep);
    return sweep.undecided ? VELQUIN_DB_FAILURE : result;
  }
  ResultCode result;
  {
    SweepTransaction transaction(db, writer, tellsHost);
    Sweep sweep{threads, db, mode, tellsHost, &transaction, OfflineRule(db), SweepMoves(db)};
    for (MediaKind kind : kSweptKinds) sweepKind(sweep, kind);
    result = dropOrphanAlbums(sweep);
    transaction.commitPending();
    if (transaction.commitFailed() || sweep.undecided) result = VELQUIN_DB_FAILURE;
    removeOrphanFiles(sweep, writer);
  }
  if (!writer.hostTransactionOpen) {
    // Inside the host's transaction the writer stays held until it commits.
    MutexLock transaction(writer.transactionLock);
    writer.writerPaused = false;
  }
  writer.wakeWriter();
  return result;
}

}  // namespace velquin
