/*
 * Maps a path to a MIME type by looking up its lower-cased extension in a constant table, unless
 * the caller already has a type, which then wins without a look at the path. The table is searched
 * from the top and the first matching row decides. A path without an extension, or with one the
 * table lacks, gets the generic binary type.
 */
#include "audio_extractor/media_type.h"

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "media/file_facts.h"

namespace velquin::audio {
namespace {

// One row of the table. The extension is compared exactly with lower-cased text, so a row with
// capitals would never match.
struct MediaType {
  const char *extension;  // lower case
  const char *mime;
};

// The original list's extensions, then the extended lists' (only a level-2
// host hands those over).
const MediaType kMediaTypes[] = {
    {"aac", "audio/aac"},        {"ac3", "audio/ac3"},        {"ape", "audio/x-ape"},
    {"au", "audio/basic"},       {"dat", "audio/mpeg"},       {"flac", "audio/flac"},
    {"lpcm", "audio/L16"},       {"mp2", "audio/mpeg"},       {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},        {"ogg", "audio/ogg"},        {"ra", "audio/vnd.rn-realaudio"},
    {"raw", "audio/L16"},        {"vox", "audio/x-vox"},      {"wav", "audio/x-wav"},
    {"wma", "audio/x-ms-wma"},   {"w64", "audio/x-w64"},      {"aif", "audio/aiff"},
    {"aiff", "audio/aiff"},      {"aifc", "audio/aiff"},      {"opus", "audio/opus"},
    {"oga", "audio/ogg"},        {"spx", "audio/ogg"},        {"wv", "audio/x-wavpack"},
    {"mpc", "audio/x-musepack"}, {"mp+", "audio/x-musepack"}, {"mpp", "audio/x-musepack"},
    {"tta", "audio/x-tta"},      {"m4b", "audio/mp4"},        {"m4p", "audio/mp4"},
    {"m4r", "audio/mp4"},        {"3g2", "audio/3gpp2"},      {"it", "audio/x-it"},
    {"mod", "audio/x-mod"},      {"s3m", "audio/x-s3m"},      {"xm", "audio/x-xm"},
    {"tak", "audio/x-tak"},      {"dsf", "audio/x-dsf"},      {"dff", "audio/x-dff"},
    {"shn", "audio/x-shorten"},  {"mka", "audio/x-matroska"}, {"snd", "audio/basic"},
    {"rf64", "audio/x-wav"},
};

}  // namespace

// A given contentType comes back as the same pointer, so it lives only as long as the caller's
// text; the other results are string literals.
const char *audioMediaTypeOf(const char *path, const char *contentType) {
  if (contentType != nullptr) return contentType;
  // The extension as the framework's classification takes it ("mp3" of
  // "song.mp3." too).
  if (std::optional<std::string> found = extensionOf(path)) {
    std::string extension = std::move(*found);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    // "MP3" becomes "mp3" and finds "audio/mpeg".
    for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const MediaType &type : kMediaTypes) {
      if (extension == type.extension) return type.mime;
    }
  }
  return "application/octet-stream";
}

}  // namespace velquin::audio
