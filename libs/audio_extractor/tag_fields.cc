/*
 * Fills an AudioMetadata from a file's tags, taken in the order the caller lists them. Each source
 * becomes a property map, and a value found there is stored only where the metadata is still
 * unset, so earlier tags win field by field. Track number and genres take their own paths because
 * they need parsing, and the original date is cut to its year once all the sources are merged.
 */
#include "audio_extractor/tag_fields.h"

#include <taglib/id3v1genres.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cctype>

namespace velquin::audio {
namespace {

std::string utf8(const TagLib::String &text) { return text.to8Bit(true); }

// Empty strings are dropped, so a key that holds nothing but blanks counts as absent and a later
// tag can still supply the field.
std::vector<std::string> nonEmptyValues(const TagLib::PropertyMap &properties, const char *key) {
  std::vector<std::string> values;
  auto it = properties.find(key);
  if (it == properties.end()) return values;
  for (const TagLib::String &value : it->second) {
    std::string text = utf8(value);
    if (!text.empty()) values.push_back(std::move(text));
  }
  return values;
}

std::string joined(const std::vector<std::string> &values) {
  std::string text;
  for (const std::string &value : values) {
    if (!text.empty()) text += "; ";
    text += value;
  }
  return text;
}

struct Field {
  const char *key;
  std::optional<std::string> AudioMetadata::*member;
};

// TagLib's common keys and where they go.
const Field kFields[] = {
    {"TITLE", &AudioMetadata::title},
    {"ARTIST", &AudioMetadata::performer},
    {"COMPOSER", &AudioMetadata::composer},
    {"LYRICIST", &AudioMetadata::writer},
    {"DATE", &AudioMetadata::date},
    {"ORIGINALDATE", &AudioMetadata::originalYear},
    {"COMMENT", &AudioMetadata::description},
    {"ISRC", &AudioMetadata::isrc},
    {"BPM", &AudioMetadata::bpm},
    {"LANGUAGE", &AudioMetadata::language},
    {"LYRICS", &AudioMetadata::lyrics},
    {"ALBUM", &AudioMetadata::album},
    {"ALBUMARTIST", &AudioMetadata::albumArtist},
    {"COPYRIGHT", &AudioMetadata::copyright},
    {"MUSICBRAINZ_ALBUMID", &AudioMetadata::musicBrainzAlbumId},
};

bool allDigits(const std::string &text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The genres of one tag: its GENRE values, or the tag's genre() for the
// formats whose property map leaves a numeric genre out (MP4 "gnre").
std::vector<std::string> genresOf(const TagSource &source, const TagLib::PropertyMap &properties) {
  std::vector<std::string> genres;
  std::vector<std::string> values = nonEmptyValues(properties, "GENRE");
  if (values.empty()) {
    std::string single = utf8(source.tag->genre());
    if (!single.empty()) values.push_back(single);
  }
  // Only ID3 refers to genres by number; in other systems a genre "17" is kept as text.
  bool id3 = source.system == TagSystem::ID3v2 || source.system == TagSystem::ID3v1;
  for (const std::string &value : values) {
    std::string name = id3 ? genreName(value) : value;
    // Duplicates are checked after the number is resolved, so "17" and "(17)" in one tag give a
    // single entry, in first-seen order.
    if (!name.empty() && std::find(genres.begin(), genres.end(), name) == genres.end()) genres.push_back(name);
  }
  return genres;
}

}  // namespace

std::optional<int64_t> trackNumberOf(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int64_t number = 0;
  std::size_t digits = 0;
  // Stopping at nine digits keeps the number far from overflow. "02/10" stops at the slash and
  // gives 2.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9; ++i, ++digits)
    number = number * 10 + (text[i] - '0');
  if (digits == 0 || number == 0) return std::nullopt;
  return number;
}

std::string genreName(const std::string &text) {
  std::string number = text;
  std::string rest;
  // For "(17)Rock" the number becomes "17" and the rest "Rock". Without a closing parenthesis the
  // whole text stays the candidate and fails the digit test.
  if (text.size() > 2 && text.front() == '(') {
    std::size_t close = text.find(')');
    if (close != std::string::npos) {
      number = text.substr(1, close - 1);
      rest = text.substr(close + 1);
    }
  }
  // At most three digits also keeps std::stoi from throwing; "1984" comes back as it is.
  if (!allDigits(number) || number.size() > 3) return text;
  // "(17)Rock" names the genre twice; the text after the reference wins.
  if (!rest.empty()) return rest;
  std::string name = utf8(TagLib::ID3v1::genre(std::stoi(number)));
  // TagLib gives an empty name for a number outside its genre list, and the original text is then
  // kept.
  return name.empty() ? text : name;
}

void readTagFields(const std::vector<TagSource> &sources, AudioMetadata &m) {
  for (const TagSource &source : sources) {
    TagLib::PropertyMap properties = propertiesOf(source);
    for (const Field &field : kFields) {
      std::optional<std::string> &target = m.*field.member;
      if (target) continue;
      std::vector<std::string> values = nonEmptyValues(properties, field.key);
      if (!values.empty()) target = joined(values);
    }
    if (!m.trackNo) {
      std::vector<std::string> values = nonEmptyValues(properties, "TRACKNUMBER");
      if (!values.empty()) m.trackNo = trackNumberOf(values.front());
      // Reached also when the text has no usable number, such as "A1"; the tag's own track number
      // then stands in, with 0 meaning none.
      if (!m.trackNo && source.tag->track() > 0) m.trackNo = source.tag->track();
    }
    if (m.genres.empty()) {
      // Genres come from one tag as a whole and are not merged across tags, so genreSystem names
      // the source of them all.
      m.genres = genresOf(source, properties);
      if (!m.genres.empty()) m.genreSystem = systemName(source.system);
    }
  }
  // Only the year of an original release date is kept.
  if (m.originalYear && m.originalYear->size() > 4 && allDigits(m.originalYear->substr(0, 4)))
    m.originalYear = m.originalYear->substr(0, 4);
}

}  // namespace velquin::audio
