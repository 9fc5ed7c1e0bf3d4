#include "import/unchanged_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/contract_level.h"
#include "common/file_helpers.h"
#include "common/file_identity.h"
#include "common/in_parallel.h"
#include "common/mutex.h"
#include "extractors/argument_vector.h"
#include "media/classification.h"
#include "media/file_facts.h"
#include "store/file_state.h"

namespace velquin {
namespace {

// Status calls in flight at most, whatever the request asks.
constexpr int32_t kMostStatusThreads = 64;
// Files a status thread takes at once.
constexpr std::size_t kFilesPerClaim = 8;
// Below this many files the calling thread reads every status itself.
constexpr std::size_t kFilesForThreads = 32;

// The stored rows of the paths from ?1 to ?2, in the index on
// (filePath, fileSize) that every media table has.
const char *folderScanOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO:
      return "SELECT filePath, audio_id, modificationDate, fileSize FROM AudioExtraInfo "
             "WHERE filePath >= ?1 AND filePath <= ?2;";
    case VELQUIN_KIND_IMAGE:
      return "SELECT filePath, image_id, modificationDate, fileSize FROM ImageExtraInfo "
             "WHERE filePath >= ?1 AND filePath <= ?2;";
    case VELQUIN_KIND_TEXT:
      return "SELECT filePath, id, modificationDate, fileSize FROM Texts WHERE filePath >= ?1 AND filePath <= ?2;";
    default: return nullptr;  // a video's unchanged import may queue its chapters: it is imported to know
  }
}

constexpr char kNotedScan[] =
    "SELECT filePath, mediaId, size, modificationNs, changeNs, inode, device FROM velquin_state.FileState "
    "WHERE filePath >= ?1 AND filePath <= ?2;";

enum class Verdict { Unknown, Unchanged, Deferred };

// What the check knows of one file of the request.
struct Candidate {
  std::size_t slot = 0;  // in the request
  const char *path = nullptr;
  MediaKind kind = VELQUIN_KIND_UNSUPPORTED;
  std::optional<FileIdentity> identity;
  int storedRows = 0;
  std::string storedId;  // level 2: the entry the noted facts must name
  Verdict verdict = Verdict::Unknown;
};

std::string_view textView(sqlite3_stmt *statement, int column) {
  const unsigned char *text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char *>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

std::string_view folderOf(const char *path) {
  std::string_view whole(path);
  std::size_t separator = whole.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string_view() : whole.substr(0, separator);
}

class UnchangedCheck {
 public:
  UnchangedCheck(const VelquinUnchangedCheck &request, MetadataDb &db) : request_(request), db_(db) {}

  void readStatuses(std::size_t threads);
  void readStoredFacts();
  void answer() const;

 private:
  void scanSegment(std::size_t begin, std::size_t end);
  // The candidate of the segment [begin, end) (sorted by path) at `path`.
  Candidate *find(std::size_t begin, std::size_t end, std::string_view path);
  void judgeStored(Candidate &file, sqlite3_stmt *row, bool extended) const;

  const VelquinUnchangedCheck &request_;
  MetadataDb &db_;
  std::vector<Candidate> files_;  // sorted by path once the statuses are in
};

void UnchangedCheck::readStatuses(std::size_t threads) {
  auto count = static_cast<std::size_t>(request_.fileCount);
  files_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Candidate &file = files_[i];
    file.slot = i;
    file.path = request_.paths[i];
    if (file.path == nullptr) continue;
    // The selection's own tests of a path: a name and an extension, a kind
    // whose unchanged import only answers 19.
    std::optional<FileFacts> named = collectFileFacts(file.path, false);
    if (!named || !named->complete()) continue;
    MediaKind kind = classifyPath(file.path);
    if (folderScanOf(kind) != nullptr) file.kind = kind;
  }
  inParallel(count, count >= kFilesForThreads ? threads : 1, kFilesPerClaim, [this](std::size_t i) {
    Candidate &file = files_[i];
    if (file.kind != VELQUIN_KIND_UNSUPPORTED) file.identity = identityOf(file.path);
  });
}

Candidate *UnchangedCheck::find(std::size_t begin, std::size_t end, std::string_view path) {
  auto first = files_.begin() + static_cast<std::ptrdiff_t>(begin);
  auto last = files_.begin() + static_cast<std::ptrdiff_t>(end);
  auto at = std::lower_bound(first, last, path,
                             [](const Candidate &file, std::string_view wanted) { return file.path < wanted; });
  if (at == last || std::string_view(at->path) != path) return nullptr;
  return &*at;
}

// A stored row of the file: under the original contract its whole-second
// time text and size decide at once; under the extended one the noted
// facts of its entry decide later. A second row for the path, or a row
// without a time, leaves the answer to the import.
void UnchangedCheck::judgeStored(Candidate &file, sqlite3_stmt *row, bool extended) const {
  if (++file.storedRows > 1 || !file.identity || !file.identity->isRegular || file.identity->size == 0 ||
      sqlite3_column_type(row, 2) == SQLITE_NULL) {
    file.verdict = Verdict::Deferred;
    return;
  }
  if (extended) {
    if (sqlite3_column_type(row, 1) == SQLITE_NULL) {
      file.verdict = Verdict::Deferred;
    } else {
      file.storedId = std::string(textView(row, 1));
    }
    return;
  }
  int64_t ns = file.identity->modificationNs;
  auto seconds = static_cast<std::time_t>(ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0));
  std::optional<std::string> time = utcTimeText(seconds);
  bool sameSize = sqlite3_column_type(row, 3) == SQLITE_NULL ||
                  textView(row, 3) == std::string_view(std::to_string(file.identity->size));
  file.verdict = time && *time == textView(row, 2) && sameSize ? Verdict::Unchanged : Verdict::Deferred;
}

// One folder's run of the sorted request: one statement per media table
// present in it, and one of the noted facts under the extended contract.
void UnchangedCheck::scanSegment(std::size_t begin, std::size_t end) {
  bool extended = extendedContract();
  const char *low = files_[begin].path;
  const char *high = files_[end - 1].path;
  auto bindRange = [&](sqlite3_stmt *statement) {
    sqlite3_bind_text(statement, 1, low, -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, high, -1, SQLITE_STATIC);
  };
  for (MediaKind kind : {VELQUIN_KIND_AUDIO, VELQUIN_KIND_IMAGE, VELQUIN_KIND_TEXT}) {
    bool present = std::any_of(files_.begin() + static_cast<std::ptrdiff_t>(begin),
                               files_.begin() + static_cast<std::ptrdiff_t>(end),
                               [&](const Candidate &file) { return file.kind == kind; });
    if (!present) continue;
    int rc = db_.readStatements.run(db_.mainConnection, folderScanOf(kind), [&](sqlite3_stmt *statement) {
      bindRange(statement);
      int stepped;
      while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
        Candidate *file = find(begin, end, textView(statement, 0));
        if (file != nullptr && file->kind == kind) judgeStored(*file, statement, extended);
      }
      return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
    });
    if (rc != SQLITE_OK) {
      // What could not be read is the import's to find out.
      for (std::size_t i = begin; i < end; ++i)
        if (files_[i].kind == kind) files_[i].verdict = Verdict::Deferred;
    }
  }
  if (!extended) return;
  if (!hasFileState(db_)) {
    for (std::size_t i = begin; i < end; ++i) files_[i].verdict = Verdict::Deferred;
    return;
  }
  int rc = db_.stateStatements.run(db_.mainConnection, kNotedScan, [&](sqlite3_stmt *statement) {
    bindRange(statement);
    int stepped;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
      Candidate *file = find(begin, end, textView(statement, 0));
      if (file == nullptr || file->verdict != Verdict::Unknown || file->storedRows != 1) continue;
      if (textView(statement, 1) != file->storedId) continue;  // noted for another entry: not believed
      FileIdentity noted;
      noted.size = static_cast<uint64_t>(sqlite3_column_int64(statement, 2));
      noted.modificationNs = sqlite3_column_int64(statement, 3);
      noted.changeNs = sqlite3_column_int64(statement, 4);
      noted.inode = static_cast<uint64_t>(sqlite3_column_int64(statement, 5));
      noted.device = static_cast<uint64_t>(sqlite3_column_int64(statement, 6));
      file->verdict = noted.sameState(*file->identity) ? Verdict::Unchanged : Verdict::Deferred;
    }
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
  });
  if (rc != SQLITE_OK) {
    for (std::size_t i = begin; i < end; ++i) files_[i].verdict = Verdict::Deferred;
  }
}

void UnchangedCheck::readStoredFacts() {
  // A path named twice has its rows judged for one of its slots; the other
  // is left to the import.
  std::erase_if(files_, [](const Candidate &file) { return file.kind == VELQUIN_KIND_UNSUPPORTED || !file.identity; });
  std::sort(files_.begin(), files_.end(),
            [](const Candidate &a, const Candidate &b) { return std::strcmp(a.path, b.path) < 0; });
  std::size_t begin = 0;
  while (begin < files_.size()) {
    std::string_view folder = folderOf(files_[begin].path);
    std::size_t end = begin + 1;
    while (end < files_.size() && folderOf(files_[end].path) == folder) ++end;
    scanSegment(begin, end);
    begin = end;
  }
}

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
  check.readStatuses(static_cast<std::size_t>(threads));
  {
    // As the batch's selection ahead: no writer's result lands meanwhile.
    MutexLock record(control.writer.recordLock);
    check.readStoredFacts();
  }
  check.answer();
  return VELQUIN_OK;
}

}  // namespace velquin
