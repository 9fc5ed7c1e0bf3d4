#include "store/orphan_thumbnails.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/contained_removal.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/sqlite_owners.h"
#include "common/text.h"

namespace velquin {
namespace {

// Younger files may belong to an import that has not committed its row yet.
constexpr std::time_t kSettledFileAgeSeconds = 60;
// A staged or half-written file this old has lost its writer, even when a
// live process has the id that its name carries (a reused one): no import
// keeps a file unpublished for so long.
constexpr std::time_t kAbandonedFileAgeSeconds = std::time_t{24} * 60 * 60;

constexpr char kNamedFiles[] =
    "SELECT filePath FROM Thumbnails UNION ALL SELECT keyFrameUri FROM Chapters "
    "UNION ALL SELECT keyFrameUri FROM Summaries UNION ALL SELECT artwork FROM Albums;";

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
bool isMediaId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isLowerHex(text[i])) return false;
  }
  return true;
}

bool isChapterSuffix(std::string_view suffix) {
  constexpr std::string_view kHead = "-chapter", kTail = ".jpg";
  if (suffix.size() <= kHead.size() + kTail.size() || suffix.substr(0, kHead.size()) != kHead ||
      suffix.substr(suffix.size() - kTail.size()) != kTail)
    return false;
  std::string_view number = suffix.substr(kHead.size(), suffix.size() - kHead.size() - kTail.size());
  if (number.front() == '0') return false;  // the extractor numbers from 1, without leading zeros
  for (char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool isArtworkSuffix(std::string_view suffix) {
  for (std::string_view known : {"-artwork.jpg", "-artwork.png", "-artwork.gif", "-artwork.bmp", "-artwork.webp"}) {
    if (suffix == known) return true;
  }
  return false;
}

// Takes ".<pid>-<n>[-<m>]<tail>" (`numbers` numbers joined by dashes) off
// the end of `name` and answers the pid, or leaves `name` as it was.
std::optional<unsigned long> takeWriterSuffix(std::string_view &name, std::string_view tail, int numbers) {
  if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail) return std::nullopt;
  std::string_view head = name.substr(0, name.size() - tail.size());
  std::size_t dot = head.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view rest = head.substr(dot + 1);
  unsigned long pid = 0;
  for (int i = 0; i < numbers; ++i) {
    std::size_t dash = i + 1 < numbers ? rest.find('-') : rest.size();
    if (dash == std::string_view::npos) return std::nullopt;
    std::optional<unsigned long> number = plainDecimal(rest.substr(0, dash));
    if (!number) return std::nullopt;
    if (i == 0) pid = *number;
    rest = rest.substr(std::min(dash + 1, rest.size()));
  }
  name = head.substr(0, dot);
  return pid;
}

// The writer's process id in the name of a file that an extractor writes
// before it takes a generated name: "<name>.<pid>-<n>.part", staged by a
// split import's read half until its write half renames it, and
// "<name>.<pid>-<n>-<t>.tmp", a file in the middle of being written (also
// one with a staged name). Nothing for any other name.
std::optional<unsigned long> writerOfUnpublishedFile(std::string_view name) {
  std::optional<unsigned long> writer = takeWriterSuffix(name, ".tmp", 3);  // the outer writer
  std::optional<unsigned long> stager = takeWriterSuffix(name, ".part", 2);
  if (!writer) writer = stager;
  // No writer has the id 0.
  if (!writer || *writer == 0 || !isGeneratedFileName(std::string(name))) return std::nullopt;
  return writer;
}

struct UnpublishedFile {
  std::string path;
  unsigned long writer;
};

// Removes the unpublished files whose writer is gone: its process no longer
// alive, or the file a day old. A file younger than a minute stays whatever
// its id says: a process of another machine or container that shares the
// directory has an id that is not alive here.
int removeAbandonedFiles(const std::vector<UnpublishedFile> &files, const std::string &thumbnailDir, std::time_t now) {
  int removed = 0;
  for (const UnpublishedFile &file : files) {
    auto status = statusOf(file.path.c_str());
    if (!status || status->isDirectory || status->modificationTime > now - kSettledFileAgeSeconds) continue;
    if (status->modificationTime > now - kAbandonedFileAgeSeconds && processIsAlive(file.writer)) continue;
    removed += removeFileInside(file.path.c_str(), thumbnailDir.c_str()) ? 1 : 0;
  }
  return removed;
}

std::string_view baseNameOf(std::string_view path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The base names of every file a row names; false when they cannot be read.
bool namedBaseNames(MetadataDb &db, std::unordered_set<std::string> &names) {
  Statement statement;
  int rc = sqlite3_prepare_v2(db.mainConnection, kNamedFiles, -1, statement.out(), nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      const unsigned char *path = sqlite3_column_text(statement.get(), 0);
      if (path == nullptr) continue;
      std::string_view text(reinterpret_cast<const char *>(path),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
      names.emplace(baseNameOf(text));
    }
  }
  if (rc != SQLITE_DONE) {
    logLine("@# SQLite Read Error(Thumbnail) : %s\n", sqlite3_errmsg(db.mainConnection));
    return false;
  }
  return true;
}

std::string utf8Of(const std::filesystem::path &path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

bool isGeneratedFileName(const std::string &name) {
  if (name.size() <= 36 || !isMediaId(std::string_view(name).substr(0, 36))) return false;
  std::string_view suffix = std::string_view(name).substr(36);
  return suffix == ".jpg" || isChapterSuffix(suffix) || isArtworkSuffix(suffix);
}

int removeOrphanThumbnails(MetadataDb &db, const std::string &thumbnailDir) {
  if (thumbnailDir.empty()) return 0;
  std::u8string directoryName(thumbnailDir.begin(), thumbnailDir.end());
  std::error_code error;
  std::filesystem::directory_iterator it(std::filesystem::path(directoryName), error), end;
  if (error) return 0;
  // The candidates first: the rows are read only when the directory holds
  // a generated name at all.
  std::vector<std::string> candidates;
  std::vector<UnpublishedFile> unpublished;
  for (; !error && it != end; it.increment(error)) {
    std::string name = utf8Of(it->path().filename());
    std::string path = thumbnailDir;
    path += '/';
    path += name;
    if (isGeneratedFileName(name)) {
      candidates.push_back(std::move(path));
    } else if (std::optional<unsigned long> writer = writerOfUnpublishedFile(name)) {
      unpublished.push_back({std::move(path), *writer});
    }
  }
  const std::time_t now = std::time(nullptr);
  // No row names an unpublished file: its removal needs no rows.
  int removed = removeAbandonedFiles(unpublished, thumbnailDir, now);
  if (candidates.empty()) return removed;
  std::unordered_set<std::string> named;
  if (!namedBaseNames(db, named)) return removed;
  std::time_t settled = now - kSettledFileAgeSeconds;
  for (const std::string &file : candidates) {
    if (named.count(std::string(baseNameOf(file))) != 0) continue;
    auto status = statusOf(file.c_str());
    if (!status || status->isDirectory || status->modificationTime > settled) continue;
    removed += removeFileInside(file.c_str(), thumbnailDir.c_str()) ? 1 : 0;
  }
  return removed;
}

}  // namespace velquin
