/*
 * Gives SQLite a distance function and two functions that read a lens model and a focal length
 * from image files with Exiv2. Those two pass their path through pathArgument to lensFactsOf,
 * which answers from a shared map while the file's modification time is unchanged and otherwise
 * calls readLensFacts. One read fills both facts, so asking for the second finds the first one's
 * entry. A fact that is absent becomes SQL NULL, not an error.
 */
#include "photo_sql.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <exiv2/exiv2.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "photo_values.h"

namespace velquin::tool {

namespace {

struct LensFacts {
  // -1 until lensFactsOf stamps the facts with the file's time, or with -2 when stat fails.
  long long modified = -1;
  std::optional<std::string> lens;
  std::optional<double> focal;
};

LensFacts readLensFacts(const std::string &path) {
  LensFacts facts;
  // Exiv2's warnings about odd maker notes are no concern of a query.
  static const bool muted = (Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute), true);
  (void)muted;
  try {
    // Exiv2 0.27 hands out std::auto_ptr owners and reports through exceptions.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr) return facts;
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    auto lens = exif.findKey(Exiv2::ExifKey("Exif.Photo.LensModel"));
    if (lens != exif.end() && !lens->toString().empty()) facts.lens = lens->toString();
    auto focal = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalLength"));
    if (focal != exif.end() && focal->count() > 0) {
      double millimetres = focal->toFloat(0);
      if (millimetres > 0) facts.focal = millimetres;
    }
  } catch (const std::exception &) {
    // A file Exiv2 cannot read has no lens facts.
  }
  return facts;
}

std::mutex cacheLock;
std::map<std::string, LensFacts> &cache() {
  static std::map<std::string, LensFacts> facts;
  return facts;
}

LensFacts lensFactsOf(const std::string &path) {
  struct stat status {};
  // Taken before the file is read: if the file changes meanwhile, the entry carries the older time
  // and the newer one makes the next call read again.
  long long modified = ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_mtime) : -2;
  {
    std::lock_guard<std::mutex> hold(cacheLock);
    auto found = cache().find(path);
    if (found != cache().end() && found->second.modified == modified) return found->second;
  }
  // Read without the lock, so a slow file does not hold up other lookups. Two threads may read the
  // same file; the later result replaces the earlier.
  LensFacts facts = modified == -2 ? LensFacts{} : readLensFacts(path);
  facts.modified = modified;
  std::lock_guard<std::mutex> hold(cacheLock);
  cache()[path] = facts;
  return facts;
}

std::optional<std::string> pathArgument(sqlite3_value *value) {
  // SQL NULL gives a null pointer. The text belongs to SQLite, hence the copy.
  const unsigned char *text = sqlite3_value_text(value);
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(reinterpret_cast<const char *>(text));
}

void lensFunction(sqlite3_context *context, int, sqlite3_value **arguments) {
  std::optional<std::string> path = pathArgument(arguments[0]);
  std::optional<std::string> lens = path ? lensFactsOf(*path).lens : std::nullopt;
  // SQLITE_TRANSIENT makes SQLite copy the text, as `lens` is gone once this returns.
  if (lens)
    sqlite3_result_text(context, lens->c_str(), static_cast<int>(lens->size()), SQLITE_TRANSIENT);
  else
    sqlite3_result_null(context);
}

void focalFunction(sqlite3_context *context, int, sqlite3_value **arguments) {
  std::optional<std::string> path = pathArgument(arguments[0]);
  std::optional<double> focal = path ? lensFactsOf(*path).focal : std::nullopt;
  if (focal)
    sqlite3_result_double(context, *focal);
  else
    sqlite3_result_null(context);
}

void distanceFunction(sqlite3_context *context, int, sqlite3_value **arguments) {
  // sqlite3_value_double turns NULL into 0.0, which would measure from a real place on the
  // equator.
  for (int i = 0; i < 4; ++i)
    if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) return sqlite3_result_null(context);
  sqlite3_result_double(context, distanceKm(sqlite3_value_double(arguments[0]), sqlite3_value_double(arguments[1]),
                                            sqlite3_value_double(arguments[2]), sqlite3_value_double(arguments[3])));
}

}  // namespace

int registerPhotoFunctions(sqlite3 *db) {
  if (db == nullptr) return SQLITE_MISUSE;
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int result =
      sqlite3_create_function(db, "velquin_distance_km", 4, flags, nullptr, distanceFunction, nullptr, nullptr);
  // Not deterministic: the file may change between two statements.
  if (result == SQLITE_OK)
    result = sqlite3_create_function(db, "velquin_lens", 1, SQLITE_UTF8, nullptr, lensFunction, nullptr, nullptr);
  // The first failure stops the chain and its code is returned; functions registered before it
  // stay.
  if (result == SQLITE_OK)
    result = sqlite3_create_function(db, "velquin_focal", 1, SQLITE_UTF8, nullptr, focalFunction, nullptr, nullptr);
  return result;
}

}  // namespace velquin::tool
