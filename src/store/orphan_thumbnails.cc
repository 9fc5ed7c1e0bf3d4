#include "store/orphan_thumbnails.h"

#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "common/contained_removal.h"
#include "common/log.h"
#include "common/platform.h"
#include "common/sqlite_owners.h"

namespace velquin {
namespace {

// Younger files may belong to an import that has not committed its row yet.
constexpr std::time_t kSettledFileAgeSeconds = 60;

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
  for (; !error && it != end; it.increment(error)) {
    std::string name = utf8Of(it->path().filename());
    if (isGeneratedFileName(name)) candidates.push_back(thumbnailDir + "/" + name);
  }
  if (candidates.empty()) return 0;
  std::unordered_set<std::string> named;
  if (!namedBaseNames(db, named)) return 0;
  std::time_t settled = std::time(nullptr) - kSettledFileAgeSeconds;
  int removed = 0;
  for (const std::string &file : candidates) {
    if (named.count(std::string(baseNameOf(file))) != 0) continue;
    auto status = statusOf(file.c_str());
    if (!status || status->isDirectory || status->modificationTime > settled) continue;
    removed += removeFileInside(file.c_str(), thumbnailDir.c_str()) ? 1 : 0;
  }
  return removed;
}

}  // namespace velquin
