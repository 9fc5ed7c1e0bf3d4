// What the audio extractor learns about one track, from its tags, its audio
// properties and the host's ".xml" companion, before any row is written.
#ifndef VELQUIN_AUDIO_EXTRACTOR_AUDIO_METADATA_H
#define VELQUIN_AUDIO_EXTRACTOR_AUDIO_METADATA_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin::audio {

// An embedded picture, kept as the bytes the tag holds.
struct Picture {
  std::string data;
  bool frontCover = false;
};

// One rating as the tag stores it, and the same rating on a 0-100 scale.
struct Rating {
  std::string system;  // "POPM <email>", "Xiph RATING", "MP4 rate", "ASF WM/SharedUserRating"
  std::string value;   // the stored value as text
  std::optional<int64_t> percent;
};

struct AudioMetadata {
  std::optional<std::string> title, performer, composer, writer, date, originalYear, description, isrc, bpm,
      language, lyrics;
  std::optional<std::string> album, albumArtist, copyright;
  std::optional<std::string> musicBrainzAlbumId;  // decides the album at level 2 (folder_albums.h)
  std::optional<int64_t> trackNo;

  // The genres of the first tag that has any, with that tag's system name
  // ("ID3v2", "Xiph", "MP4", "ASF", "APE", "ID3v1", "RIFF").
  std::string genreSystem;
  std::vector<std::string> genres;

  std::vector<Rating> ratings;
  std::vector<Picture> pictures;

  // Audio properties: milliseconds, bits per second, channels.
  std::optional<int64_t> playLengthMs, bitrate, channels;

  // Only the companion sets these.
  std::optional<int64_t> mood, preference;
};

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_AUDIO_METADATA_H
