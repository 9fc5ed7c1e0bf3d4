/*
 * Turns an item's JSON fields into the text and HTML that the photo grid and the item page show.
 * formattedField() is the base of both: it picks the format by field name and number kind, and
 * answers an empty string for a missing value, which factHtml() turns into no row at all.
 * photoGridHtml() walks the photos in the order given and compares neighbouring days, so photos of
 * one day must already stand together for the day to be said once. itemFactsHtml() walks kLabels
 * instead, so the table decides both order and wording. Nothing here keeps state between calls.
 */
#include "serve_photos.h"

#include <fmt/format.h>

#include "coded_values.h"
#include "output_format.h"
#include "photo_values.h"
#include "serve_html.h"

namespace velquin::tool {

namespace {

using Json = nlohmann::ordered_json;

struct Label {
  const char *field;
  const char *label;
};

// In the order an item page lists them; fields of other kinds are simply
// missing from an item.
constexpr Label kLabels[] = {
    {"title", "Title"},
    {"artist", "Artist"},
    {"album", "Album"},
    {"albumartist", "Album artist"},
    {"track", "Track"},
    {"date", "Date"},
    {"taken", "Taken"},
    {"genre", "Genre"},
    {"length", "Length"},
    {"camera", "Camera"},
    {"lens", "Lens"},
    {"exposure", "Exposure"},
    {"aperture", "Aperture"},
    {"focal", "Focal length"},
    {"iso", "ISO"},
    {"place", "Place"},
    {"dimensions", "Dimensions"},
    {"mood", "Mood"},
    {"color", "Colour"},
    {"composition", "Composition"},
    {"bitrate", "Bit rate"},
    {"comment", "Comment"},
    {"composer", "Composer"},
    {"format", "Format"},
    {"size", "Size"},
    {"modified", "Modified"},
    {"path", "File"},
};

// A string comes out without JSON quotes, a whole number without a decimal point; booleans, arrays
// and objects keep their JSON form.
std::string plain(const Json &value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number()) return fmt::format("{}", value.get<double>());
  return value.dump();
}

// The label goes in unescaped, so it must be a constant of the program; the value is escaped here
// and must arrive raw.
std::string factHtml(const char *label, const std::string &value) {
  // The title attribute keeps the whole text where the line is cut.
  return value.empty() ? "" : fmt::format("<dt>{}</dt><dd title=\"{}\">{}</dd>", label, escaped(value), escaped(value));
}

// The first ten characters are the day: "2021-06-03 14:05" gives "2021-06-03", and a bare "2021"
// stays whole. A photo with neither field gives an empty string.
std::string dayOf(const Json &photo) {
  std::string date = formattedField(photo, "taken");
  if (date.empty()) date = formattedField(photo, "date");
  return date.substr(0, 10);
}

std::string photoCardHtml(const Json &photo, const std::string &dayLabel) {
  std::string id = formattedField(photo, "id"), name = formattedField(photo, "name");
  std::string title = formattedField(photo, "title");
  if (title.empty()) title = name;
  std::string settings;
  // A missing setting leaves no separator behind: with only an aperture and an ISO of 200 the line
  // is the aperture, one dot and "ISO 200".
  for (const char *field : {"exposure", "aperture", "focal", "iso"}) {
    std::string value = formattedField(photo, field);
    if (value.empty()) continue;
    if (std::string(field) == "iso") value.insert(0, "ISO ");
    settings += (settings.empty() ? "" : " \u00b7 ") + value;
  }
  std::string html = "<article class=\"card photo\">";
  if (!dayLabel.empty()) html += fmt::format("<p class=\"photo-day\">{}</p>", escaped(dayLabel));
  html += fmt::format(
      "<a href=\"/item/{}\"><img class=\"thumb\" src=\"/thumb/{}\" alt=\"{}\" loading=\"lazy\"></a>"
      "<h2 title=\"{}\">{}</h2><dl class=\"facts\">",
      urlEncoded(id), urlEncoded(id), escaped(name), escaped(title), escaped(title));
  html += factHtml("Camera", formattedField(photo, "camera"));
  html += factHtml("Settings", settings);
  html += factHtml("Place", formattedField(photo, "place"));
  return html + "</dl></article>\n";
}

}  // namespace

// Place and dimensions are no fields of the item: each is joined from two others by calling this
// function again, and half a pair counts as none.
std::string formattedField(const Json &item, const std::string &field) {
  if (field == "place") {
    std::string latitude = formattedField(item, "latitude"), longitude = formattedField(item, "longitude");
    return latitude.empty() || longitude.empty() ? "" : latitude + ", " + longitude;
  }
  if (field == "dimensions") {
    std::string width = formattedField(item, "width"), height = formattedField(item, "height");
    return width.empty() || height.empty() ? "" : width + " \u00d7 " + height;
  }
  auto found = item.find(field);
  if (found == item.end() || found->is_null()) return {};
  const Json &value = *found;
  if (value.is_number()) {
    double number = value.get<double>();
    if (field == "length") return durationText(number);
    if (field == "size") return sizeText(value.get<int64_t>());
    // Whole-number division drops the rest: 192500 becomes "192 kbit/s".
    if (field == "bitrate") return fmt::format("{} kbit/s", value.get<int64_t>() / 1000);
    if (std::optional<std::string> photo = formatPhotoColumn(field, number)) return *photo;
    // Codes are looked up last, for whole numbers that no format above has claimed; a number
    // without a meaning falls through to plain().
    if (value.is_number_integer())
      if (const char *meaning = codeMeaning(field, value.get<int64_t>()))
        return fmt::format("{} ({})", value.get<int64_t>(), meaning);
  }
  return plain(value);
}

std::string photoGridHtml(const std::vector<Json> &photos) {
  if (photos.empty()) return "<p>no photos</p>";
  // One grid for the whole page, so that a day of one photo does not take
  // a row of its own; the first card of each day says which day it is.
  std::string html = "<section class=\"grid photos\">";
  // A value that differs from the empty day too, so that a first photo without a date still gets
  // its "no date" label.
  std::string day = "\x01";
  for (const Json &photo : photos) {
    std::string thisDay = dayOf(photo);
    std::string label;
    if (thisDay != day) label = thisDay.empty() ? "no date" : thisDay;
    day = thisDay;
    html += photoCardHtml(photo, label);
  }
  return html + "</section>";
}

std::string itemFactsHtml(const Json &item) {
  std::string html = "<dl class=\"facts item-facts\">";
  bool taken = !formattedField(item, "taken").empty();
  for (const Label &label : kLabels) {
    // A photo's date is when it was taken: said once.
    if (taken && std::string(label.field) == "date") continue;
    html += factHtml(label.label, formattedField(item, label.field));
  }
  return html + "</dl>";
}

}  // namespace velquin::tool
