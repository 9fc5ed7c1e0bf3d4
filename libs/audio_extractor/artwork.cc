#include "audio_extractor/artwork.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "sibling_support/new_file.h"
#include "sibling_support/regular_file.h"

namespace velquin::audio {
namespace {

namespace fs = std::filesystem;

// A directory changed more recently than this before its listing is not
// remembered as coverless (FAT keeps times in 2-second steps).
constexpr auto kSettledDirectoryAge = std::chrono::seconds(3);

// Cover files beside the track, in order of preference; matched without
// regard to letter case.
const char *const kCoverNames[] = {"cover", "folder", "front"};
const char *const kCoverExtensions[] = {".jpg", ".jpeg", ".png"};

bool startsWith(std::string_view data, const char *magic, std::size_t length) {
  return data.size() >= length && std::memcmp(data.data(), magic, length) == 0;
}

// The picture's format from its first bytes.
const char *extensionOf(std::string_view data) {
  if (startsWith(data, "\xFF\xD8\xFF", 3)) return ".jpg";
  if (startsWith(data, "\x89PNG\r\n\x1A\n", 8)) return ".png";
  if (startsWith(data, "GIF8", 4)) return ".gif";
  if (startsWith(data, "BM", 2) && data.size() > 54) return ".bmp";
  if (data.size() > 12 && startsWith(data, "RIFF", 4) && std::memcmp(data.data() + 8, "WEBP", 4) == 0) return ".webp";
  return nullptr;
}

std::string directoryOf(const char *path) {
  std::string text(path);
  std::size_t separator = text.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}

// A cover file named like one may be a FIFO or device: only a regular file
// is read.
std::optional<std::string> readSmallFile(const std::string &path) {
  std::optional<sibling::RegularFile> file = sibling::RegularFile::open(path.c_str());
  if (!file || file->size() == 0) return std::nullopt;
  return file->readAll(kLargestArtworkBytes);
}

std::string lowerCase(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The rank of a file name among the cover names (lower is better), or -1.
int coverRank(const std::string &fileName) {
  std::string name = lowerCase(fileName);
  int rank = 0;
  for (const char *base : kCoverNames) {
    for (const char *extension : kCoverExtensions) {
      if (name == std::string(base) + extension) return rank;
      ++rank;
    }
  }
  return -1;
}

std::optional<std::string> coverBeside(const char *audioPath, CoverlessDirectory &coverless,
                                       std::optional<fs::file_time_type> knownTime) {
  std::string directory = directoryOf(audioPath);
  if (directory.empty()) return std::nullopt;
  // The time is read before the listing: a change during the listing then
  // shows as a later time at the next track.
  std::error_code timeError;
  fs::file_time_type modified = knownTime ? *knownTime : fs::last_write_time(directory, timeError);
  if (!timeError && coverless.matches(directory, modified)) return std::nullopt;
  // One listing of the directory costs less than probing every name.
  std::error_code error;
  std::vector<std::pair<int, fs::path>> found;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    int rank = coverRank(it->path().filename().string());
    if (rank >= 0) found.emplace_back(rank, it->path());
  }
  if (found.empty() && !error && !timeError && modified < fs::file_time_type::clock::now() - kSettledDirectoryAge)
    coverless.remember(directory, modified);
  std::sort(found.begin(), found.end());
  for (const auto &[rank, path] : found) {
    auto data = readSmallFile(path.string());
    if (data && extensionOf(*data) != nullptr) return data;
  }
  return std::nullopt;
}

// The embedded front cover, else the first embedded picture, of those
// usable as artwork.
std::optional<std::size_t> chosenPicture(const std::vector<Picture> &pictures) {
  auto usable = [](const Picture &picture) { return usableAsArtwork(picture.data); };
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].frontCover && usable(pictures[i])) return i;
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (usable(pictures[i])) return i;
  }
  return std::nullopt;
}

}  // namespace

bool usableAsArtwork(std::string_view picture) {
  return picture.size() <= kLargestArtworkBytes && extensionOf(picture) != nullptr;
}

bool CoverlessDirectory::matches(const std::string &directory, fs::file_time_type modified) const {
  return !directory_.empty() && directory == directory_ && modified == modified_;
}

void CoverlessDirectory::remember(const std::string &directory, fs::file_time_type modified) {
  directory_ = directory;
  modified_ = modified;
}

std::optional<std::string> chooseArtwork(const char *audioPath, const std::vector<Picture> &pictures,
                                         CoverlessDirectory &coverless,
                                         std::optional<fs::file_time_type> directoryModified) {
  if (auto chosen = chosenPicture(pictures)) return pictures[*chosen].data;
  return coverBeside(audioPath, coverless, directoryModified);
}

std::optional<fs::file_time_type> directoryTimeOf(const char *audioPath) {
  std::string directory = directoryOf(audioPath);
  if (directory.empty()) return std::nullopt;
  std::error_code error;
  fs::file_time_type modified = fs::last_write_time(directory, error);
  if (error) return std::nullopt;
  return modified;
}

void keepChosenPicture(std::vector<Picture> &pictures) {
  std::optional<std::size_t> chosen = chosenPicture(pictures);
  if (!chosen) {
    pictures.clear();
    return;
  }
  if (pictures.size() == 1) return;
  Picture kept = std::move(pictures[*chosen]);
  pictures.clear();
  pictures.push_back(std::move(kept));
}

WrittenArtwork::~WrittenArtwork() {
  for (const std::string &path : paths_) std::remove(path.c_str());
}

std::optional<std::string> writeArtworkFile(const std::string &directory, const std::string &albumId,
                                            const std::string &picture, WrittenArtwork &written) {
  const char *extension = extensionOf(picture);
  if (extension == nullptr || directory.empty()) return std::nullopt;
  std::error_code error;
  fs::create_directories(directory, error);
  if (!fs::is_directory(directory, error)) return std::nullopt;
  std::string separator = directory.back() == '/' || directory.back() == '\\' ? "" : "/";
  std::string path = directory + separator + albumId + "-artwork" + extension;
  if (!sibling::writeNewFile(path, picture.data(), picture.size())) return std::nullopt;
  written.add(path);
  return path;
}

}  // namespace velquin::audio
