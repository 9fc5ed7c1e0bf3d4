#include "framework/config_file.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "common/face_detection_setting.h"
#include "common/platform.h"
#include "common/text.h"

namespace velquin {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The next piece: up to `pieceLength` bytes, ending early after a line feed.
// CR LF is read as LF, as text mode does on the platforms that store it.
std::optional<std::string> readPiece(std::FILE *file, std::size_t pieceLength) {
  std::string piece;
  while (piece.size() < pieceLength) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        // A lone CR stays in the piece, and the byte read after it goes back to be judged on its
        // own: CR CR LF becomes CR LF.
        std::ungetc(next, file);
      }
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A blank line still yields its line feed, so at end of file the empty piece can stand for "no
  // more" and end the caller's loop.
  if (piece.empty()) return std::nullopt;
  return piece;
}

// The user's default locale while the file is read, as the host's own
// settings expect of a path text; the host's locale is restored afterwards.
class UserLocaleScope {
 public:
  UserLocaleScope() {
    // A later setlocale call may overwrite the returned text, so it is copied before the locale
    // changes.
    if (const char *current = std::setlocale(LC_ALL, nullptr)) saved_ = current;
    std::setlocale(LC_ALL, "");
  }
  ~UserLocaleScope() {
    if (saved_) std::setlocale(LC_ALL, saved_->c_str());
  }
  UserLocaleScope(const UserLocaleScope &) = delete;
  UserLocaleScope &operator=(const UserLocaleScope &) = delete;

 private:
  std::optional<std::string> saved_;
};

#if defined(_WIN32)
constexpr const char kSeparators[] = "/\\";
#else
constexpr const char kSeparators[] = "/";
#endif

// The root spelled out: separators only, after a drive letter on Windows.
bool spellsRoot(std::string_view path) {
#if defined(_WIN32)
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path.remove_prefix(2);
#endif
  // An empty path needs its own test, because find_first_not_of answers npos for it too.
  return !path.empty() && path.find_first_not_of(kSeparators) == std::string_view::npos;
}

}  // namespace

bool namesFileSystemRoot(const std::string &thumbnailDir) {
  if (spellsRoot(thumbnailDir)) return true;
  auto resolved = resolvedPath(thumbnailDir.c_str());
  return resolved && spellsRoot(*resolved);
}

std::optional<int32_t> configuredFaceDetection(const char *configPath) {
  auto value = readConfigValue(configPath, kFaceDetectionKey, kThumbnailPathPieceLength, "r");
  const auto *text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  return parseFaceDetectionSetting(*text);
}

namespace {

// The positive number on the key's line (blanks around it allowed), or
// nothing: no line, no number there, or 0.
std::optional<int32_t> positiveNumberOf(const char *configPath, const char *key) {
  auto value = readConfigValue(configPath, key, kThumbnailPathPieceLength, "r");
  const auto *text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  std::string_view digits(*text);
  while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
  while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int32_t number = 0;
  for (char digit : digits) number = number * 10 + (digit - '0');
  if (number < 1) return std::nullopt;
  return number;
}

}  // namespace

int32_t configuredImportThreads(const char *configPath, int32_t maximum) {
  unsigned cores = std::thread::hardware_concurrency();
  int32_t threads = cores == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(cores, static_cast<unsigned>(maximum)));
  std::optional<int32_t> number = positiveNumberOf(configPath, kImportThreadsKey);
  return number ? std::min(*number, maximum) : threads;
}

int32_t configuredAnalysisThreads(const char *configPath, int32_t fallback, int32_t maximum) {
  std::optional<int32_t> number = positiveNumberOf(configPath, kAnalysisThreadsKey);
  return std::clamp(number.value_or(fallback), 1, maximum);
}

std::variant<std::string, ResultCode> readConfigValue(const char *configPath, const char *key,
                                                      std::size_t pieceLength, const char *mode) {
  if (configPath == nullptr) return ResultCode{11};
  // The locale is process-wide, so only the DB_PATH= lookup switches it. Declared before the file,
  // it is restored after the file is closed.
  std::optional<UserLocaleScope> locale;
  if (std::strcmp(key, kDbPathKey) == 0) locale.emplace();
  FileHandle file(std::fopen(configPath, mode));
  if (!file) return ResultCode{18};
  while (auto piece = readPiece(file.get(), pieceLength)) {
    if (piece->find(key) == std::string::npos) continue;
    // c_str() is never null, so both removeAll calls hold a value. "DB_PATH=a.db\n" becomes
    // "a.db\n", then "a.db".
    std::string value = *removeAll(piece->c_str(), key);
    return *removeAll(value.c_str(), "\n");
  }
  return ResultCode{1};
}

}  // namespace velquin
