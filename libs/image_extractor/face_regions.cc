/*
 * Collects face tags of two XMP schemes into one list of fractional boxes, and separately turns
 * such a list into pixel boxes of the shown image. Each scheme's reader first groups the flattened
 * keys by region number, then checks the fields of each group, so one unreadable region is dropped
 * without losing its neighbours. Both readers store a top-left corner and a size, which lets the
 * conversion to pixels treat them alike.
 */
#include "image_extractor/face_regions.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

#include <exiv2/exiv2.hpp>

#include "face_detection/face_finder.h"
#include "image_extractor/metadata_text.h"

namespace velquin::image {
namespace {

// Reads a leading number and ignores what follows it, so "0.5 px" gives 0.5. Text without a
// number, infinities and NaN give nothing, which keeps them out of the range checks of the
// callers.
std::optional<double> numberOf(const std::string &text) {
  const char *begin = text.c_str();
  char *end = nullptr;
  double value = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The fields of one region, by the key's last part ("stArea:x", "Name").
using Fields = std::map<std::string, std::string>;

// Exiv2 flattens each region into keys of their own, numbered from 1:
//   Xmp.mwg-rs.Regions/mwg-rs:RegionList[i]/mwg-rs:Area/stArea:x
//   Xmp.MP.RegionInfo/MPRI:Regions[i]/MPReg:Rectangle
std::map<int, Fields> fieldsByRegion(const Exiv2::XmpData &xmp, const std::regex &pattern) {
  // Ordered by region number, so region 2 comes before region 10 whatever order the packet has.
  std::map<int, Fields> regions;
  std::smatch match;
  for (const Exiv2::Xmpdatum &datum : xmp) {
    std::string key = datum.key();
    if (!std::regex_match(key, match, pattern)) continue;
    int index = std::atoi(match[1].str().c_str());
    std::string value = datum.typeId() == Exiv2::langAlt ? datum.toString(0) : datum.toString();
    // A text with language alternatives is taken from its map: the x-default entry, else the first
    // language in the map's order, else an empty string.
    if (datum.typeId() == Exiv2::langAlt) {
      const auto &alternatives = dynamic_cast<const Exiv2::LangAltValue &>(datum.value()).value_;
      auto chosen = alternatives.find("x-default");
      if (chosen == alternatives.end()) chosen = alternatives.begin();
      value = chosen == alternatives.end() ? std::string() : chosen->second;
    }
    // The key of RegionList[2] ending in mwg-rs:Area/stArea:x lands in regions[2] under
    // "Area/stArea:x", the form the field lookups below use. A repeated key overwrites the earlier
    // value.
    regions[index][match[2].str()] = value;
  }
  return regions;
}

std::optional<std::string> fieldText(const Fields &fields, const char *name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::nullopt : cleanText(it->second);
}

std::optional<double> fieldNumber(const Fields &fields, const char *name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::nullopt : numberOf(it->second);
}

sibling::PixelSize mwgAppliedTo(const Exiv2::XmpData &xmp) {
  auto dimension = [&](const char *key) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end()) return 0;
    std::optional<double> value = numberOf(it->toString());
    // The upper bound is checked before the cast, because converting a double that int cannot hold
    // is undefined. 0 stands for a size that is absent or unusable.
    return value && *value > 0 && *value < 1e6 ? static_cast<int>(*value) : 0;
  };
  return {dimension("Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:w"),
          dimension("Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:h")};
}

void addMwgRegions(const Exiv2::XmpData &xmp, std::vector<FaceRegion> &out) {
  static const std::regex pattern(R"(Xmp\.mwg-rs\.Regions/mwg-rs:RegionList\[(\d+)\]/mwg-rs:(.+))");
  sibling::PixelSize appliedTo{};
  bool appliedRead = false;
  for (const auto &[index, fields] : fieldsByRegion(xmp, pattern)) {
    std::optional<std::string> type = fieldText(fields, "Type");
    // A region without a type counts as a face, and one without a unit as normalized; only a
    // different stated value excludes it.
    if (type && *type != "Face") continue;
    std::optional<std::string> unit = fieldText(fields, "Area/stArea:unit");
    if (unit && *unit != "normalized") continue;
    // x and y are the centre: x 0.5 with w 0.2 gives a left edge of 0.4.
    auto x = fieldNumber(fields, "Area/stArea:x"), y = fieldNumber(fields, "Area/stArea:y");
    auto w = fieldNumber(fields, "Area/stArea:w"), h = fieldNumber(fields, "Area/stArea:h");
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) continue;
    // The applied size belongs to the whole region list, so it is looked up once, at the first
    // usable face.
    if (!appliedRead) {
      appliedTo = mwgAppliedTo(xmp);
      appliedRead = true;
    }
    // MWG gives the box's centre.
    out.push_back(FaceRegion{*x - *w / 2, *y - *h / 2, *w, *h, fieldText(fields, "Name"), appliedTo});
  }
}

void addMicrosoftRegions(const Exiv2::XmpData &xmp, std::vector<FaceRegion> &out) {
  static const std::regex pattern(R"(Xmp\.MP\.RegionInfo/MPRI:Regions\[(\d+)\]/MPReg:(.+))");
  // This only splits the text into four parts. A part such as "--" still matches and is turned
  // down by numberOf.
  static const std::regex rectangle(
      R"(\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*)");
  for (const auto &[index, fields] : fieldsByRegion(xmp, pattern)) {
    std::optional<std::string> text = fieldText(fields, "Rectangle");
    std::smatch parts;
    if (!text || !std::regex_match(*text, parts, rectangle)) continue;
    auto x = numberOf(parts[1]), y = numberOf(parts[2]), w = numberOf(parts[3]), h = numberOf(parts[4]);
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) continue;
    // This scheme gives no applied size. The 0x0 left here matches no real shown size, so the box
    // is taken as stored.
    out.push_back(FaceRegion{*x, *y, *w, *h, fieldText(fields, "PersonDisplayName"), {}});
  }
}

}  // namespace

std::vector<FaceRegion> faceRegionsOf(const Exiv2::XmpData &xmp) {
  std::vector<FaceRegion> regions;
  if (xmp.empty()) return regions;
  addMwgRegions(xmp, regions);
  addMicrosoftRegions(xmp, regions);
  return regions;
}

std::vector<faces::FaceBox> shownRegionBoxes(const std::vector<FaceRegion> &regions, sibling::PixelSize storedSize,
                                             int orientation) {
  bool transposed = orientation >= 5 && orientation <= 8;
  sibling::PixelSize shownSize = transposed ? sibling::PixelSize{storedSize.height, storedSize.width} : storedSize;
  std::vector<faces::FaceBox> boxes;
  for (const FaceRegion &region : regions) {
    // A tag written on the picture as shown names the shown size; a square
    // picture cannot tell, and is taken as stored.
    bool appliedToShown = transposed && region.appliedTo.width == shownSize.width &&
                          region.appliedTo.height == shownSize.height && shownSize.width != shownSize.height;
    // With orientation 6 and 4000x3000 stored, an applied size of 3000x4000 marks the box as
    // already turned, and 1 is passed. An applied size of 4000x3000, or none, passes 6.
    std::optional<faces::FaceBox> box = faces::shownBoxOf(region.left, region.top, region.width, region.height,
                                                          appliedToShown ? 1 : orientation, shownSize);
    if (!box) continue;
    box->name = region.name;
    boxes.push_back(*box);
  }
  return boxes;
}

}  // namespace velquin::image
