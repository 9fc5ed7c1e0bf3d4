#include "sibling_support/chapter_sidecar.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include "sibling_support/new_file.h"
#include "sibling_support/regular_file.h"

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

// A sidecar larger than this is no sidecar of ours: chapters of a whole
// film take a few kilobytes.
constexpr uint64_t kLargestSidecar = 16u << 20;

}  // namespace

std::optional<ChapterSidecar> readChapterSidecar(const std::string &path) {
  // Never a FIFO or device: "<video>.mta" is a name anyone can plant.
  std::optional<RegularFile> file = RegularFile::open(path.c_str());
  if (!file) return std::nullopt;
  std::optional<std::string> content = file->readAll(kLargestSidecar);
  if (!content) return std::nullopt;
  std::istringstream in(*content);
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

SidecarOwner sidecarOwnerAt(const std::string &path) {
  std::optional<bool> free = nameIsFree(path);
  if (!free || *free) return free ? SidecarOwner::kNone : SidecarOwner::kForeign;
  // A link, FIFO or directory under the name is nothing this system made.
  std::optional<RegularFile> file = RegularFile::open(path.c_str(), /*followLinks=*/false);
  if (!file) return SidecarOwner::kForeign;
  std::string start = file->readAt(0, kHeader.size() + 1);
  return start == std::string(kHeader) + "\n" ? SidecarOwner::kOurs : SidecarOwner::kForeign;
}

SidecarWrite writeOwnChapterSidecar(const std::string &path, const ChapterSidecar &sidecar) {
  if (path.empty()) return SidecarWrite::kFailed;
  std::string text(kHeader);
  text += '\n';
  if (!appendSegments(text, kChapterKind, sidecar.chapters)) return SidecarWrite::kFailed;
  if (!appendSegments(text, kSummaryKind, sidecar.summaries)) return SidecarWrite::kFailed;

  NewFileOptions options;
  // Flushed before publishing, so that a crash never leaves an empty
  // sidecar in place of the chapters.
  options.sync = true;
  switch (sidecarOwnerAt(path)) {
    case SidecarOwner::kForeign: return SidecarWrite::kForeign;
    // Had another program created the name since, link(2) fails rather than
    // replacing its file.
    case SidecarOwner::kNone: options.publish = Publish::kIfNameIsFree; break;
    case SidecarOwner::kOurs: options.publish = Publish::kReplace; break;
  }
  if (writeNewFile(path, text.data(), text.size(), options)) return SidecarWrite::kWritten;
  return sidecarOwnerAt(path) == SidecarOwner::kForeign ? SidecarWrite::kForeign : SidecarWrite::kFailed;
}

bool writeChapterSidecar(const std::string &path, const ChapterSidecar &sidecar) {
  return writeOwnChapterSidecar(path, sidecar) == SidecarWrite::kWritten;
}

}  // namespace velquin::sibling
