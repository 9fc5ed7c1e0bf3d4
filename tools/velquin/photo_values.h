// A photograph's facts as photographers write them, both ways: exposure
// times as 1/60 s, apertures as f/2.8, focal lengths as 35 mm, places as
// 51.5° N. The library keeps the numbers (seconds, the f-number,
// millimetres, signed degrees); these turn them into words and read the
// words back for a query.
#ifndef VELQUIN_TOOL_PHOTO_VALUES_H
#define VELQUIN_TOOL_PHOTO_VALUES_H

#include <optional>
#include <string>

namespace velquin::tool {

// "1/60 s" below a second (the nearest whole fraction), "0.6 s" or "2 s" above.
std::string formatExposure(double seconds);
std::string formatAperture(double fNumber);   // "f/2.8", "f/11"
std::string formatFocal(double millimetres);  // "35 mm", "4.2 mm"
// "51.5° N", "0.1278° W": four decimals at most, no trailing zeros.
std::string formatLatitude(double degrees);
std::string formatLongitude(double degrees);

// The formatted value of an Images column (exposureTime, fNumber,
// gpsLatitude, gpsLongitude), or nothing for another column. A value of 0
// or less is no measurement and stays as it is.
std::optional<std::string> formatPhotoColumn(const std::string &column, double value);

// "1/60", "1/60s", "1/60 s", "0.5", "2s": seconds.
bool parseExposure(const std::string &text, double &seconds);
// "f/2.8", "f2.8", "F/2.8", "2.8".
bool parseAperture(const std::string &text, double &fNumber);
// "35mm", "35 mm", "35".
bool parseFocal(const std::string &text, double &millimetres);
// Degrees: "51.5", "-0.12", "51.5N", "51.5° N", "0.12 W" (S and W negative).
bool parseDegrees(const std::string &text, double &degrees, bool latitude);

// near:LAT,LON,KM: a place and a distance in kilometres (a bare number, or
// with "km").
struct NearPlace {
  double latitude = 0, longitude = 0, kilometres = 0;
};
bool parseNear(const std::string &text, NearPlace &place);

// Kilometres between two places on the Earth (haversine, mean radius).
double distanceKm(double lat1, double lon1, double lat2, double lon2);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_PHOTO_VALUES_H
