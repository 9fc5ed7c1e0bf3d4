#include "sibling_support/chapter_sidecar.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <unistd.h>

#include "common/file_helpers.h"
#endif

namespace velquin::sibling {
namespace {

constexpr std::string_view kHeader = "VELQUIN-MTA 1";
constexpr std::string_view kChapterKind = "chapter";
constexpr std::string_view kSummaryKind = "summary";

// A non-negative decimal integer and nothing else: no sign, no spaces, no
// value past int64_t.
std::optional<int64_t> parseTime(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "<start>\t<duration>\t<name>" after the kind's TAB; nothing when malformed.
std::optional<SidecarSegment> parseSegment(std::string_view rest) {
  std::size_t firstTab = rest.find('\t');
  if (firstTab == std::string_view::npos) return std::nullopt;
  std::size_t secondTab = rest.find('\t', firstTab + 1);
  if (secondTab == std::string_view::npos) return std::nullopt;
  std::optional<int64_t> start = parseTime(rest.substr(0, firstTab));
  std::optional<int64_t> duration = parseTime(rest.substr(firstTab + 1, secondTab - firstTab - 1));
  std::string_view name = rest.substr(secondTab + 1);
  if (!start || !duration || name.find('\t') != std::string_view::npos) return std::nullopt;
  return SidecarSegment{*start, *duration, std::string(name)};
}

// The name as one field of a line: the characters that would end or split
// it become spaces rather than corrupting the file.
std::string fieldSafe(const std::string &name) {
  std::string out = name;
  for (char &c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

bool appendSegments(std::string &out, std::string_view kind, const std::vector<SidecarSegment> &segments) {
  for (const SidecarSegment &segment : segments) {
    if (segment.startMs < 0 || segment.durationMs < 0) return false;
    out.append(kind);
    out += '\t';
    out += std::to_string(segment.startMs);
    out += '\t';
    out += std::to_string(segment.durationMs);
    out += '\t';
    out += fieldSafe(segment.name);
    out += '\n';
  }
  return true;
}

// A name beside the target that no other writer picks: two analysers (or a
// rerun racing a reader) never share a temporary file.
std::string temporaryPathFor(const std::string &path, int attempt) {
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return path + "." + std::to_string(static_cast<unsigned long long>(now)) + "-" +
         std::to_string(thread % 1000000) + "-" + std::to_string(attempt) + ".tmp";
}

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

enum class NewFile { kWritten, kNameTaken, kFailed };

// Writes the whole text to a new file and flushes it to the disk, so that the
// rename never publishes a file whose content is still in flight. A partly
// written file is removed; a name someone else holds is left alone.
NewFile writeNewFile(const std::string &path, const std::string &text) {
  // "x": fail rather than reuse a file someone else created under this name.
  FileOwner file(std::fopen(path.c_str(), "wbx"));
  if (!file) return errno == EEXIST ? NewFile::kNameTaken : NewFile::kFailed;
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
                 std::fflush(file.get()) == 0;
#if !defined(_WIN32)
  written = written && ::fsync(fileno(file.get())) == 0;
#endif
  written = (std::fclose(file.release()) == 0) && written;
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return NewFile::kFailed;
  }
  return NewFile::kWritten;
}

}  // namespace

std::string sidecarPathFor(const std::string &videoPath) { return videoPath + kSidecarSuffix; }

std::optional<ChapterSidecar> readChapterSidecar(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  ChapterSidecar sidecar;
  while (std::getline(in, line)) {
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string_view kind(line.data(), tab);
    std::vector<SidecarSegment> *target = nullptr;
    if (kind == kChapterKind) target = &sidecar.chapters;
    if (kind == kSummaryKind) target = &sidecar.summaries;
    if (target == nullptr) continue;  // a later version's kind of line
    // A damaged line is skipped rather than failing the whole file: the
    // remaining segments are still right.
    if (std::optional<SidecarSegment> segment = parseSegment(std::string_view(line).substr(tab + 1))) {
      target->push_back(std::move(*segment));
    }
  }
  if (in.bad()) return std::nullopt;
  return sidecar;
}

bool writeChapterSidecar(const std::string &path, const ChapterSidecar &sidecar) {
  if (path.empty()) return false;
  std::string text(kHeader);
  text += '\n';
  if (!appendSegments(text, kChapterKind, sidecar.chapters)) return false;
  if (!appendSegments(text, kSummaryKind, sidecar.summaries)) return false;

  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = temporaryPathFor(path, attempt);
    NewFile outcome = writeNewFile(temporary, text);
    // A taken name is the only failure worth another name; every other one
    // (no directory, no permission, disk full) would repeat.
    if (outcome == NewFile::kNameTaken) continue;
    if (outcome == NewFile::kFailed) return false;
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (!renamed) return true;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return false;
}

}  // namespace velquin::sibling
