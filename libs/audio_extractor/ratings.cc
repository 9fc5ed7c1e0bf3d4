/*
 * Turns the ratings found in a file's tags into one list, each entry holding the value as text
 * and, where it fits its scale, a percentage. ratingsOf walks the sources in order and hands each
 * to the helper for its tag system, which appends to the shared vector. The helpers parse text
 * with numberOf and scale with percentOf. A value that is present but gives no percentage is still
 * listed, so its text is not lost.
 */
#include "audio_extractor/ratings.h"

#include <taglib/asftag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <cstdlib>

namespace velquin::audio {
namespace {

std::optional<double> numberOf(const std::string &text) {
  if (text.empty()) return std::nullopt;
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  while (end != nullptr && *end == ' ') ++end;
  // Trailing spaces were skipped above, so "80 " is 80, while "80%" stops at the percent sign and
  // gives nothing. strtod also accepts "inf" and "nan", which the isfinite test turns away.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// Out-of-range values give nothing rather than being clamped to 0 or 100. 128 on a top of 255 is
// 50.2 and rounds to 50.
std::optional<int64_t> percentOf(double value, double top) {
  if (value < 0 || value > top) return std::nullopt;
  return static_cast<int64_t>(std::lround(value * 100.0 / top));
}

std::string utf8(const TagLib::String &text) { return text.to8Bit(true); }

void addId3v2(std::vector<Rating> &out, TagLib::ID3v2::Tag *tag) {
  for (const TagLib::ID3v2::Frame *frame : tag->frameList("POPM")) {
    auto *popm = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame *>(frame);
    // A frame filed under this ID may be of another TagLib class, which has no rating to read.
    if (popm == nullptr) continue;
    std::string system = "POPM";
    if (!popm->email().isEmpty()) system += " " + utf8(popm->email());
    int rating = popm->rating();
    out.push_back({system, std::to_string(rating), rating > 0 ? percentOf(rating, 255) : std::nullopt});
  }
}

void addXiph(std::vector<Rating> &out, TagLib::Ogg::XiphComment *tag) {
  const auto &fields = tag->fieldListMap();
  for (const char *key : {"RATING", "FMPS_RATING"}) {
    auto it = fields.find(key);
    if (it == fields.end() || it->second.isEmpty()) continue;
    std::string value = utf8(it->second.front());
    std::optional<int64_t> percent;
    if (std::string(key) == "FMPS_RATING") {
      // Read strictly as a fraction: "0.7" gives 70, while "4" is listed without a percentage.
      if (auto number = numberOf(value)) percent = percentOf(*number, 1.0);
    } else {
      percent = percentOfRatingText(value);
    }
    out.push_back({std::string("Xiph ") + key, value, percent});
  }
}

void addMp4(std::vector<Rating> &out, TagLib::MP4::Tag *tag) {
  if (!tag->contains("rate")) return;
  TagLib::MP4::Item item = tag->item("rate");
  TagLib::StringList texts = item.toStringList();
  // An item without texts is read as an integer.
  std::string value = texts.isEmpty() ? std::to_string(item.toInt()) : utf8(texts.front());
  auto number = numberOf(value);
  out.push_back({"MP4 rate", value, number ? percentOf(*number, 100) : std::nullopt});
}

void addAsf(std::vector<Rating> &out, TagLib::ASF::Tag *tag) {
  const auto &attributes = tag->attributeListMap();
  auto it = attributes.find("WM/SharedUserRating");
  if (it == attributes.end() || it->second.isEmpty()) return;
  const TagLib::ASF::Attribute &attribute = it->second.front();
  std::string value = attribute.type() == TagLib::ASF::Attribute::UnicodeType ? utf8(attribute.toString())
                                                                              : std::to_string(attribute.toUInt());
  std::optional<int64_t> percent;
  // 99 is lifted to 100 because plain scaling would leave a full rating at 99; 98 stays 98, and
  // 101 gives nothing.
  if (auto number = numberOf(value)) percent = *number >= 99 && *number <= 100 ? 100 : percentOf(*number, 100);
  out.push_back({"ASF WM/SharedUserRating", value, percent});
}

}  // namespace

std::optional<int64_t> percentOfRatingText(const std::string &text) {
  auto number = numberOf(text);
  if (!number) return std::nullopt;
  // The decimal point tells a fraction from stars: "1.0" is 100 percent, but "1" is one star of
  // five, 20 percent. "4.5" has a point but exceeds 1, so it counts as stars and gives 90.
  bool fraction = text.find('.') != std::string::npos && *number <= 1.0;
  if (fraction) return percentOf(*number, 1.0);
  if (*number <= 5) return percentOf(*number, 5);
  return percentOf(*number, 100);
}

std::vector<Rating> ratingsOf(const std::vector<TagSource> &sources) {
  std::vector<Rating> out;
  for (const TagSource &source : sources) {
    // The casts are unchecked: system must name the tag's real class, as tagSourcesOf sets it.
    // Systems without a case add no rating.
    switch (source.system) {
      case TagSystem::ID3v2: addId3v2(out, static_cast<TagLib::ID3v2::Tag *>(source.tag)); break;
      case TagSystem::Xiph: addXiph(out, static_cast<TagLib::Ogg::XiphComment *>(source.tag)); break;
      case TagSystem::MP4: addMp4(out, static_cast<TagLib::MP4::Tag *>(source.tag)); break;
      case TagSystem::ASF: addAsf(out, static_cast<TagLib::ASF::Tag *>(source.tag)); break;
      default: break;
    }
  }
  return out;
}

}  // namespace velquin::audio
