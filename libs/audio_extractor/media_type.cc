/*
 * Maps a path to a MIME type by lowering its extension and looking for an exact match in a fixed
 * table, with a generic binary type as the fallback.
 */
#include "audio_extractor/media_type.h"

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "media/file_facts.h"

namespace velquin::audio {
namespace {

struct MediaType {
  const char *extension;  // lower case
  const char *mime;
};

const MediaType kMediaTypes[] = {
    {"aac", "audio/aac"},        {"ac3", "audio/ac3"},           {"ape", "audio/x-ape"},
    {"au", "audio/basic"},       {"dat", "audio/mpeg"},          {"flac", "audio/flac"},
    {"lpcm", "audio/L16"},       {"mp2", "audio/mpeg"},          {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},        {"ogg", "audio/ogg"},           {"ra", "audio/vnd.rn-realaudio"},
    {"raw", "audio/L16"},        {"vox", "audio/x-vox"},         {"wav", "audio/x-wav"},
    {"wma", "audio/x-ms-wma"},   {"w64", "audio/x-w64"},
};

}  // namespace

// The result points to a string literal, so it stays valid and must not be freed.
const char *audioMediaTypeOf(const char *path) {
  // The extension as the framework's classification takes it ("mp3" of
  // "song.mp3." too).
  if (std::optional<std::string> found = extensionOf(path)) {
    std::string extension = std::move(*found);
    // The cast matters where char is signed: a byte above 0x7F would reach tolower as a negative
    // value, which is undefined.
    for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const MediaType &type : kMediaTypes) {
      // "song.MP3" arrives here as "mp3" and gives "audio/mpeg".
      if (extension == type.extension) return type.mime;
    }
  }
  return "application/octet-stream";
}

}  // namespace velquin::audio
