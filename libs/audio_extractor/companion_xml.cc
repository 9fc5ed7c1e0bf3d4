#include "audio_extractor/companion_xml.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "audio_extractor/ratings.h"
#include "audio_extractor/tag_fields.h"
#include "sibling_support/regular_file.h"

namespace velquin::audio {
namespace {

// A track's metadata in a few kilobytes; lyrics make it more, not this.
constexpr uint64_t kLargestCompanion = 16u << 20;

struct Element {
  const char *name;
  std::optional<std::string> AudioMetadata::*member;
};

const Element kElements[] = {
    {"title", &AudioMetadata::title},
    {"performer", &AudioMetadata::performer},
    {"composer", &AudioMetadata::composer},
    {"writer", &AudioMetadata::writer},
    {"date", &AudioMetadata::date},
    {"originalYear", &AudioMetadata::originalYear},
    {"description", &AudioMetadata::description},
    {"isrc", &AudioMetadata::isrc},
    {"bpm", &AudioMetadata::bpm},
    {"language", &AudioMetadata::language},
    {"lyrics", &AudioMetadata::lyrics},
    {"copyright", &AudioMetadata::copyright},
    {"album", &AudioMetadata::album},
    {"albumArtist", &AudioMetadata::albumArtist},
};

// Whole-text integers only: "3" but not "3x" or "".
std::optional<int64_t> integerOf(const std::string &text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The element's text: its character data and CDATA sections together (a
// writer splits a CDATA section at each "]]>" of the text, and a comment
// leaves the text around it in two pieces), trimmed as a whole.
std::string textOf(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node piece : element.children()) {
    if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) text += piece.value();
  }
  constexpr const char *kBlanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

bool applyCompanion(const char *path, AudioMetadata &m) {
  // Never a FIFO or device given as the companion, and never more than a
  // companion can be worth.
  std::optional<sibling::RegularFile> file = sibling::RegularFile::open(path);
  if (!file) return false;
  std::optional<std::string> content = file->readAll(kLargestCompanion);
  if (!content) return false;
  pugi::xml_document document;
  if (!document.load_buffer(content->data(), content->size(), pugi::parse_default)) return false;
  pugi::xml_node root = document.child("velquin-audio");
  if (!root) return false;

  for (const Element &element : kElements) {
    std::string text = textOf(root.child(element.name));
    if (!text.empty()) m.*element.member = text;
  }
  if (auto track = integerOf(textOf(root.child("trackNo"))); track && *track > 0) m.trackNo = track;

  std::vector<std::string> genres;
  for (pugi::xml_node genre : root.children("genre")) {
    std::string text = textOf(genre);
    if (!text.empty()) genres.push_back(text);
  }
  if (!genres.empty()) {
    m.genres = std::move(genres);
    m.genreSystem = "XML";
  }

  std::string rating = textOf(root.child("rating"));
  if (!rating.empty()) {
    std::optional<int64_t> percent = percentOfRatingText(rating);
    m.ratings.insert(m.ratings.begin(), Rating{"XML rating", rating, percent});
    if (percent) m.preference = percent;
  }
  if (auto mood = integerOf(textOf(root.child("mood"))); mood && *mood >= 1 && *mood <= 5) m.mood = mood;
  return true;
}

}  // namespace velquin::audio
