/*
 * Converts between numbers and the way photographers write them, and measures distances. The
 * formatters share trimmed for their decimals; the parsers match the whole text against a pattern
 * first, so std::stod sees only plain digits. A parser may have written its output before it
 * returns false, so callers use the value only on true.
 */
#include "photo_values.h"

#include <fmt/format.h>

#include <cmath>
#include <regex>

namespace velquin::tool {

namespace {

// A number with at most `decimals` decimals and no trailing zeros.
std::string trimmed(double value, int decimals) {
  // With one decimal, 35 goes "35.0", "35.", "35". The test for a point keeps the zeros of a whole
  // number such as 100 when `decimals` is 0.
  std::string text = fmt::format("{:.{}f}", value, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

bool number(const std::string &text, double &value) {
  // The pattern refuses "nan", "inf", hexadecimal and trailing text, all of which std::stod alone
  // would take.
  static const std::regex form(R"([+-]?(\d+(\.\d*)?|\.\d+))");
  if (!std::regex_match(text, form)) return false;
  value = std::stod(text);
  return std::isfinite(value);
}

std::string degrees(double value, char positive, char negative) {
  return trimmed(std::fabs(value), 4) + "\u00b0 " + (value < 0 ? negative : positive);
}

}  // namespace

std::string formatExposure(double seconds) {
  // 0.0167 gives 59.88, rounded to "1/60 s"; from 0.5 up the time is written as a decimal. The
  // test for above 0 keeps the division defined.
  if (seconds > 0 && seconds < 0.5) {
    double denominator = std::round(1.0 / seconds);
    return fmt::format("1/{} s", static_cast<long long>(denominator));
  }
  return trimmed(seconds, 1) + " s";
}

std::string formatAperture(double fNumber) { return "f/" + trimmed(fNumber, 1); }

std::string formatFocal(double millimetres) { return trimmed(millimetres, 1) + " mm"; }

std::string formatLatitude(double value) { return degrees(value, 'N', 'S'); }

std::string formatLongitude(double value) { return degrees(value, 'E', 'W'); }

std::optional<std::string> formatPhotoColumn(const std::string &column, double value) {
  if (column == "gpsLatitude" || column == "latitude") return formatLatitude(value);
  if (column == "gpsLongitude" || column == "longitude") return formatLongitude(value);
  // Coordinates are answered above this test because zero and negative degrees are real places.
  if (value <= 0) return std::nullopt;
  if (column == "exposureTime" || column == "exposure") return formatExposure(value);
  if (column == "fNumber" || column == "aperture") return formatAperture(value);
  if (column == "focal") return formatFocal(value);
  return std::nullopt;
}

bool parseExposure(const std::string &text, double &seconds) {
  static const std::regex form(R"(\s*(\d+(?:\.\d+)?)(?:/(\d+(?:\.\d+)?))?\s*s?\s*)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  double top = std::stod(m[1].str()), bottom = m[2].matched ? std::stod(m[2].str()) : 1.0;
  if (bottom <= 0) return false;
  seconds = top / bottom;
  return std::isfinite(seconds);
}

bool parseAperture(const std::string &text, double &fNumber) {
  static const std::regex form(R"(\s*(?:[fF]/?)?(\d+(?:\.\d+)?)\s*)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  fNumber = std::stod(m[1].str());
  return true;
}

bool parseFocal(const std::string &text, double &millimetres) {
  static const std::regex form(R"(\s*(\d+(?:\.\d+)?)\s*(?:mm)?\s*)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  millimetres = std::stod(m[1].str());
  return true;
}

bool parseDegrees(const std::string &text, double &value, bool latitude) {
  // The degree sign is two bytes in UTF-8; the group makes the "?" cover both.
  static const std::regex form("\\s*([+-]?\\d+(?:\\.\\d+)?)\\s*(?:\u00b0)?\\s*([NSEWnsew])?\\s*");
  std::smatch m;
  if (!std::regex_match(text, m, form) || !number(m[1].str(), value)) return false;
  // A letter must fit the axis and replaces the sign: "0.12W" becomes -0.12, while "-0.12W", or
  // "51.5N" as a longitude, is refused.
  if (m[2].matched) {
    char side = static_cast<char>(std::toupper(m[2].str()[0]));
    bool forLatitude = side == 'N' || side == 'S';
    if (forLatitude != latitude || value < 0) return false;
    if (side == 'S' || side == 'W') value = -value;
  }
  return std::fabs(value) <= (latitude ? 90.0 : 180.0);
}

bool parseNear(const std::string &text, NearPlace &place) {
  // Exactly two commas are wanted. Without a first one `second` is npos too, so one test covers
  // both.
  std::size_t first = text.find(','), second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second == std::string::npos || text.find(',', second + 1) != std::string::npos) return false;
  std::string km = text.substr(second + 1);
  if (km.size() > 2 && km.compare(km.size() - 2, 2, "km") == 0) km.resize(km.size() - 2);
  return parseDegrees(text.substr(0, first), place.latitude, true) &&
         parseDegrees(text.substr(first + 1, second - first - 1), place.longitude, false) &&
         number(km, place.kilometres) && place.kilometres >= 0;
}

double distanceKm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRadius = 6371.0088;
  constexpr double kRadian = M_PI / 180.0;
  // For places one degree of latitude apart, asin gives back half a degree in radians, and
  // doubling it times the radius makes about 111.2 km. The squared sine also handles the date
  // line: longitudes 179.9 and -179.9 count as 0.2 degrees apart.
  double dLat = (lat2 - lat1) * kRadian, dLon = (lon2 - lon1) * kRadian;
  double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1 * kRadian) * std::cos(lat2 * kRadian) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can lift the root just above 1 for opposite points, where asin would give NaN.
  return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace velquin::tool
