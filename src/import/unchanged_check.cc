#include "import/unchanged_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/contract_level.h"
#include "common/file_helpers.h"
#include "common/file_identity.h"
#include "common/mutex.h"
#include "extractors/argument_vector.h"
#include "media/classification.h"
#include "store/file_state.h"
#include "store/missing_thumbnail.h"

namespace velquin {
namespace {

// Status calls in flight at most, whatever the request asks.
constexpr int32_t kMostStatusThreads = 64;
// Files a status thread takes at once.
constexpr std::size_t kFilesPerClaim = 8;
// Below this many files the calling thread reads every status itself.
constexpr std::size_t kFilesForThreads = 32;

// Unread rows a range may hold beyond its own files before it is read
// folder by folder instead (a request of scattered paths).
constexpr std::size_t kForeignRowsAllowed = 256;

// The stored rows of the paths from ?1 to ?2 in path order, through the
// index on (filePath, fileSize) that every media table has; under the
// extended contract with the noted facts of each path beside them.
const char *storedScanOf(MediaKind kind, bool extended) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO:
      return extended ? "SELECT a.filePath, a.audio_id, a.modificationDate, a.fileSize, s.mediaId, s.size, "
                        "s.modificationNs, s.changeNs, s.inode, s.device FROM AudioExtraInfo AS a "
                        "LEFT JOIN velquin_state.FileState AS s ON s.filePath = a.filePath "
                        "WHERE a.filePath >= ?1 AND a.filePath <= ?2 ORDER BY a.filePath;"
                      : "SELECT filePath, audio_id, modificationDate, fileSize FROM AudioExtraInfo "
                        "WHERE filePath >= ?1 AND filePath <= ?2 ORDER BY filePath;";
    case VELQUIN_KIND_IMAGE:
      return extended ? "SELECT a.filePath, a.image_id, a.modificationDate, a.fileSize, s.mediaId, s.size, "
                        "s.modificationNs, s.changeNs, s.inode, s.device FROM ImageExtraInfo AS a "
                        "LEFT JOIN velquin_state.FileState AS s ON s.filePath = a.filePath "
                        "WHERE a.filePath >= ?1 AND a.filePath <= ?2 ORDER BY a.filePath;"
                      : "SELECT filePath, image_id, modificationDate, fileSize FROM ImageExtraInfo "
                        "WHERE filePath >= ?1 AND filePath <= ?2 ORDER BY filePath;";
    case VELQUIN_KIND_TEXT:
      return extended ? "SELECT a.filePath, a.id, a.modificationDate, a.fileSize, s.mediaId, s.size, "
                        "s.modificationNs, s.changeNs, s.inode, s.device FROM Texts AS a "
                        "LEFT JOIN velquin_state.FileState AS s ON s.filePath = a.filePath "
                        "WHERE a.filePath >= ?1 AND a.filePath <= ?2 ORDER BY a.filePath;"
                      : "SELECT filePath, id, modificationDate, fileSize FROM Texts "
                        "WHERE filePath >= ?1 AND filePath <= ?2 ORDER BY filePath;";
    default: return nullptr;  // a video's unchanged import may queue its chapters: it is imported to know
  }
}

constexpr MediaKind kCheckedKinds[] = {VELQUIN_KIND_AUDIO, VELQUIN_KIND_IMAGE, VELQUIN_KIND_TEXT};

enum class Verdict { Unknown, Unchanged, Deferred };

// What the check knows of one file of the request.
struct Candidate {
  std::size_t slot = 0;  // in the request
  std::string_view path;
  MediaKind kind = VELQUIN_KIND_UNSUPPORTED;
  std::optional<FileIdentity> identity;
  int storedRows = 0;
  Verdict verdict = Verdict::Unknown;
};

std::string_view textView(sqlite3_stmt *statement, int column) {
  const unsigned char *text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char *>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

std::string_view folderOf(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}

class UnchangedCheck {
 public:
  UnchangedCheck(const VelquinUnchangedCheck &request, MetadataDb &db)
      : request_(request), db_(db), extended_(extendedContract()) {}

  // The files to look at, sorted by path.
  void gather();
  // Status calls on `threads` threads while the calling thread reads the
  // stored facts (under `recordLock`), each file judged once its status is
  // in; with one thread, the statuses first.
  void run(std::size_t threads, Mutex &recordLock);
  void answer() const;

 private:
  enum class Scan { Read, TooSparse, Failed };
  void readStatuses();
  void readStoredFacts();
  Scan scanRange(MediaKind kind, std::vector<Candidate *> &files, std::size_t begin, std::size_t end,
                 std::size_t foreignAllowed);
  void readKind(MediaKind kind, std::vector<Candidate *> &files);
  void judgeStored(Candidate &file, sqlite3_stmt *row);
  bool sameTimeText(int64_t modificationNs, std::string_view stored);
  // Waits until the status of `file` has been read.
  void awaitStatus(const Candidate &file) const;

  const VelquinUnchangedCheck &request_;
  MetadataDb &db_;
  const bool extended_;
  std::vector<Candidate> files_;
  // Per file of files_: its status has been read (set by the status
  // threads, release; read by the judging thread, acquire).
  std::unique_ptr<std::atomic<bool>[]> statusRead_;
  std::atomic<std::size_t> nextStatus_{0};
  // The last whole second turned into text: the files of a folder were
  // mostly written within the same few seconds.
  std::time_t textSecond_ = 0;
  std::optional<std::string> secondText_;
};

void UnchangedCheck::gather() {
  auto count = static_cast<std::size_t>(request_.fileCount);
  files_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char *path = request_.paths[i];
    // The selection's own tests of a path: a file name (text after a
    // separator; media/file_facts.h), a kind whose unchanged import only
    // answers 19.
    if (path == nullptr || std::strpbrk(path, "/\\") == nullptr) continue;
    MediaKind kind = classifyPath(path);
    if (storedScanOf(kind, false) == nullptr) continue;
    Candidate &file = files_.emplace_back();
    file.slot = i;
    file.path = path;
    file.kind = kind;
  }
  // A rescan's request comes in the walk's order already.
  auto byPath = [](const Candidate &a, const Candidate &b) { return a.path < b.path; };
  if (!std::is_sorted(files_.begin(), files_.end(), byPath)) std::sort(files_.begin(), files_.end(), byPath);
  statusRead_ = std::make_unique<std::atomic<bool>[]>(files_.size());
}

// Claims files in path order, the order in which they are judged.
void UnchangedCheck::readStatuses() {
  for (;;) {
    std::size_t start = nextStatus_.fetch_add(kFilesPerClaim, std::memory_order_relaxed);
    if (start >= files_.size()) return;
    std::size_t end = std::min(files_.size(), start + kFilesPerClaim);
    for (std::size_t i = start; i < end; ++i) {
      files_[i].identity = identityOf(files_[i].path.data());
      statusRead_[i].store(true, std::memory_order_release);
    }
  }
}

void UnchangedCheck::awaitStatus(const Candidate &file) const {
  auto index = static_cast<std::size_t>(&file - files_.data());
  while (!statusRead_[index].load(std::memory_order_acquire)) std::this_thread::yield();
}

// Joins the status threads however the reading of the stored facts ends.
struct StatusThreads {
  std::vector<std::thread> threads;
  StatusThreads() = default;
  StatusThreads(const StatusThreads &) = delete;
  StatusThreads &operator=(const StatusThreads &) = delete;
  ~StatusThreads() {
    for (std::thread &thread : threads) thread.join();
  }
};

void UnchangedCheck::run(std::size_t threads, Mutex &recordLock) {
  StatusThreads status;
  std::vector<std::thread> &helpers = status.threads;
  if (files_.size() >= kFilesForThreads && threads > 1) {
    std::size_t wanted = std::min(threads, (files_.size() + kFilesPerClaim - 1) / kFilesPerClaim);
    try {
      helpers.reserve(wanted);
      for (std::size_t t = 0; t < wanted; ++t) helpers.emplace_back([this] { readStatuses(); });
    } catch (const std::exception &) {
      // No thread (or memory) more: the ones started read the statuses.
    }
  }
  if (helpers.empty()) readStatuses();
  {
    // As the batch's selection ahead: no writer's result lands meanwhile.
    MutexLock record(recordLock);
    readStoredFacts();
  }
  // Statuses of files without a stored row may still be in flight: the
  // threads are joined on the way out.
}

bool UnchangedCheck::sameTimeText(int64_t modificationNs, std::string_view stored) {
  auto seconds = static_cast<std::time_t>(modificationNs / 1000000000 - (modificationNs % 1000000000 < 0 ? 1 : 0));
  if (!secondText_ || seconds != textSecond_) {
    secondText_ = utcTimeText(seconds);
    textSecond_ = seconds;
  }
  return secondText_ && *secondText_ == stored;
}

// A stored row of the file, as the freshness check judges its first row:
// under the original contract by its whole-second time text and size,
// under the extended one by the facts noted for that entry (columns 4 to
// 9), believed only when they name the row's id. A second row for the path,
// or a row without a time, leaves the answer to the import; so does an
// entry never noted (its import notes it).
void UnchangedCheck::judgeStored(Candidate &file, sqlite3_stmt *row) {
  awaitStatus(file);
  if (++file.storedRows > 1 || !file.identity || !file.identity->isRegular || file.identity->size == 0 ||
      sqlite3_column_type(row, 2) == SQLITE_NULL) {
    file.verdict = Verdict::Deferred;
    return;
  }
  const FileIdentity &current = *file.identity;
  if (extended_) {
    if (sqlite3_column_type(row, 1) == SQLITE_NULL || sqlite3_column_type(row, 4) == SQLITE_NULL ||
        textView(row, 4) != textView(row, 1))
      return;  // noted for no entry, or for another one: not believed
    FileIdentity noted;
    noted.size = static_cast<uint64_t>(sqlite3_column_int64(row, 5));
    noted.modificationNs = sqlite3_column_int64(row, 6);
    noted.changeNs = sqlite3_column_int64(row, 7);
    noted.inode = static_cast<uint64_t>(sqlite3_column_int64(row, 8));
    noted.device = static_cast<uint64_t>(sqlite3_column_int64(row, 9));
    file.verdict = noted.sameState(current) ? Verdict::Unchanged : Verdict::Deferred;
    // A stored picture whose thumbnail file is gone is imported again, as
    // the import itself would (the Thumbnails query runs beside the scan).
    if (file.verdict == Verdict::Unchanged && file.kind == VELQUIN_KIND_IMAGE &&
        thumbnailMissing(db_, file.kind, reinterpret_cast<const char *>(sqlite3_column_text(row, 1))))
      file.verdict = Verdict::Deferred;
    return;
  }
  bool sameSize =
      sqlite3_column_type(row, 3) == SQLITE_NULL || textView(row, 3) == std::string_view(std::to_string(current.size));
  file.verdict =
      sameSize && sameTimeText(current.modificationNs, textView(row, 2)) ? Verdict::Unchanged : Verdict::Deferred;
}

// The rows of files[begin, end) (sorted by path) in one statement, walked
// beside the files: each row belongs to the file at the cursor or to none.
// More rows of no file than `foreignAllowed` stop it (TooSparse).
UnchangedCheck::Scan UnchangedCheck::scanRange(MediaKind kind, std::vector<Candidate *> &files, std::size_t begin,
                                               std::size_t end, std::size_t foreignAllowed) {
  Scan outcome = Scan::Read;
  int rc = db_.readStatements.run(db_.mainConnection, storedScanOf(kind, extended_), [&](sqlite3_stmt *statement) {
    const std::string_view low = files[begin]->path, high = files[end - 1]->path;
    sqlite3_bind_text(statement, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, high.data(), static_cast<int>(high.size()), SQLITE_STATIC);
    std::size_t cursor = begin, foreign = 0;
    int stepped;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string_view path = textView(statement, 0);
      while (cursor < end && files[cursor]->path < path) ++cursor;
      if (cursor < end && files[cursor]->path == path) {
        judgeStored(*files[cursor], statement);
      } else if (++foreign > foreignAllowed) {
        outcome = Scan::TooSparse;
        return SQLITE_OK;
      }
    }
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
  });
  return rc == SQLITE_OK ? outcome : Scan::Failed;
}

// One table's files: the whole sorted run in one statement, as a rescan
// asks (a walk's files, in the walk's order); a request whose range holds
// many rows of other files is read folder by folder instead.
void UnchangedCheck::readKind(MediaKind kind, std::vector<Candidate *> &files) {
  Scan whole = scanRange(kind, files, 0, files.size(), files.size() + kForeignRowsAllowed);
  if (whole == Scan::Read) return;
  for (Candidate *file : files) {
    file->storedRows = 0;
    file->verdict = whole == Scan::Failed ? Verdict::Deferred : Verdict::Unknown;
  }
  if (whole == Scan::Failed) return;  // what could not be read is the import's to find out
  std::size_t begin = 0;
  while (begin < files.size()) {
    std::string_view folder = folderOf(files[begin]->path);
    std::size_t end = begin + 1;
    while (end < files.size() && folderOf(files[end]->path) == folder) ++end;
    if (scanRange(kind, files, begin, end, SIZE_MAX) == Scan::Failed)
      for (std::size_t i = begin; i < end; ++i) files[i]->verdict = Verdict::Deferred;
    begin = end;
  }
}

void UnchangedCheck::readStoredFacts() {
  // Without the state under the extended contract nothing is noted: every
  // file is the import's.
  if (extended_ && !hasFileState(db_)) return;
  std::vector<Candidate *> ofKind;
  ofKind.reserve(files_.size());
  for (MediaKind kind : kCheckedKinds) {
    ofKind.clear();
    for (Candidate &file : files_)
      if (file.kind == kind) ofKind.push_back(&file);
    if (!ofKind.empty()) readKind(kind, ofKind);
  }
}

// A path named twice has its rows judged for one of its slots (the cursor
// stays on the first); the other is left to the import.
void UnchangedCheck::answer() const {
  for (int32_t i = 0; i < request_.fileCount; ++i) request_.results[i] = VELQUIN_OK;
  for (const Candidate &file : files_)
    if (file.verdict == Verdict::Unchanged) request_.results[file.slot] = VELQUIN_UNCHANGED;
}

}  // namespace

ResultCode unchangedCheckCommand(CommandArguments *arguments, MetadataDb &db, AnalysisControl &control,
                                 int32_t configuredThreads) {
  if (arguments == nullptr || argumentCount(arguments) < 1 || arguments[1] == nullptr) return VELQUIN_MISSING_ARGUMENT;
  const auto &request = *static_cast<const VelquinUnchangedCheck *>(arguments[1]);
  if (request.fileCount < 0 || request.threads < 0) return VELQUIN_MISSING_ARGUMENT;
  if (request.fileCount == 0) return VELQUIN_OK;
  if (request.paths == nullptr || request.results == nullptr) return VELQUIN_MISSING_ARGUMENT;
  int32_t threads = request.threads > 0 ? request.threads : configuredThreads;
  threads = std::clamp(threads, 1, kMostStatusThreads);
  UnchangedCheck check(request, db);
  check.gather();
  check.run(static_cast<std::size_t>(threads), control.writer.recordLock);
  check.answer();
  return VELQUIN_OK;
}

}  // namespace velquin
