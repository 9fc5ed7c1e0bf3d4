// Album artwork: the picture chosen for an album and the file it is copied
// to in the thumbnail directory. The file is always a copy named from the
// album id, never the host's own cover file: the framework deletes the file
// that Albums.artwork names together with the album.
#ifndef VELQUIN_AUDIO_EXTRACTOR_ARTWORK_H
#define VELQUIN_AUDIO_EXTRACTOR_ARTWORK_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_extractor/audio_metadata.h"

namespace velquin::audio {

// A picture larger than this is no artwork worth a copy (a 3000-pixel JPEG
// takes a few megabytes): neither a cover file beside the track nor an
// embedded picture past it is copied.
inline constexpr std::size_t kLargestArtworkBytes = 32u << 20;

// Whether a picture's bytes can be artwork: JPEG, PNG, GIF, BMP or WebP, and
// no larger than kLargestArtworkBytes.
bool usableAsArtwork(std::string_view picture);

// The last directory whose listing held no cover file name, and its
// modification time then: the tracks of an album without a cover share a
// directory, which then needs one listing while it is unchanged. Adding,
// removing or renaming a file changes a directory's modification time; a
// directory changed less than a few seconds before its listing is not
// remembered, so that a change right after the listing cannot fall in the
// same tick of a coarse file-system clock.
class CoverlessDirectory {
 public:
  // True when `directory` is the remembered one at the remembered time.
  bool matches(const std::string &directory, std::filesystem::file_time_type modified) const;
  void remember(const std::string &directory, std::filesystem::file_time_type modified);

 private:
  std::string directory_;
  std::filesystem::file_time_type modified_{};
};

// The embedded front cover, else the first embedded picture, else the first
// of cover, folder and front (".jpg", ".jpeg" or ".png", in any letter case)
// in the audio file's directory. Only JPEG, PNG, GIF, BMP and WebP
// pictures count; nothing when there is none. `coverless` spares the
// listing of a directory already known to hold no cover file.
// `directoryModified`: the directory's modification time as read before
// (by the read half of a split import, on its own thread); read here when
// not given.
std::optional<std::string> chooseArtwork(const char *audioPath, const std::vector<Picture> &pictures,
                                         CoverlessDirectory &coverless,
                                         std::optional<std::filesystem::file_time_type> directoryModified = {});

// The modification time of the directory the track lies in; nothing when it
// cannot be read.
std::optional<std::filesystem::file_time_type> directoryTimeOf(const char *audioPath);

// Leaves of `pictures` only the one chooseArtwork would take (none when no
// picture is usable), so that a record waiting to be written holds one
// picture rather than every one the tags carry.
void keepChosenPicture(std::vector<Picture> &pictures);

// The files one import wrote. Unless keep() runs, the destructor removes
// them: an import that fails after writing artwork leaves no file behind.
class WrittenArtwork {
 public:
  WrittenArtwork() = default;
  ~WrittenArtwork();
  WrittenArtwork(const WrittenArtwork &) = delete;
  WrittenArtwork &operator=(const WrittenArtwork &) = delete;
  void add(std::string path) { paths_.push_back(std::move(path)); }
  void keep() { paths_.clear(); }

 private:
  std::vector<std::string> paths_;
};

// Writes the picture to "<directory>/<albumId>-artwork.<ext>", creating the
// directory when it is missing, and answers the file's path; nothing when
// it could not be written (no partial file is left). The name is
// predictable, so the file is written under a new temporary name and renamed
// into place (sibling_support/new_file.h): a link planted at the name is
// replaced, and the file it points to stays as it was.
std::optional<std::string> writeArtworkFile(const std::string &directory, const std::string &albumId,
                                            const std::string &picture, WrittenArtwork &written);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_ARTWORK_H
