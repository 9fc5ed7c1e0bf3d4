// Reading a library's Faces rows and person names back, and dlib's labelled
// example photos (libdlib19.1), read in place, for the face tests.
#ifndef VELQUIN_TESTS_EXTRACTORS_FACE_ROWS_SUPPORT_H
#define VELQUIN_TESTS_EXTRACTORS_FACE_ROWS_SUPPORT_H

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace velquin::testing {

// Brings stored face rows and hand-labelled boxes into one row type, so that a test can hand both
// to the matcher and count hits and false alarms by overlap. The two database readers each open a
// read-only connection of their own and close it before returning, so no state passes between
// calls. Names come back keyed by face id, which ties them to the rows read separately.
inline const std::string kLabelledFacesDir = "/usr/share/doc/libdlib19.1/examples/faces";

// The box is a top-left corner plus a size. Labelled photos fill in only the box, so the other
// fields keep their defaults there.
struct FaceRow {
  int left = 0, top = 0, width = 0, height = 0, angle = 0;
  // Empty stands for SQL NULL, which keeps "not scored" apart from a score of 0.
  std::optional<int> smileScore, blinkScore;
  int isMainFace = 0;
  int64_t id = 0;
};

// Shared area divided by the area of the union, from 0 to 1. Two 10 x 10 boxes set 5 apart
// sideways share 50 of 150, giving 0.33; set 6 apart they share 40 of 160, giving 0.25.
inline double overlapOf(const FaceRow &a, const FaceRow &b) {
  double x0 = std::max(a.left, b.left), y0 = std::max(a.top, b.top);
  double x1 = std::min(a.left + a.width, b.left + b.width), y1 = std::min(a.top + a.height, b.top + b.height);
  // Boxes that only touch count as apart. Without this return, two negative extents would multiply
  // into a positive area.
  if (x1 <= x0 || y1 <= y0) return 0;
  double shared = (x1 - x0) * (y1 - y0);
  return shared / (double(a.width) * a.height + double(b.width) * b.height - shared);
}

// The Faces rows of the image stored under `path`, in id order.
inline std::vector<FaceRow> faceRowsOf(const std::string &dbPath, const std::string &path) {
  std::vector<FaceRow> rows;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle that has to be closed; closing null does nothing.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt *select = nullptr;
  // For a path with no ImageExtraInfo row the subquery is NULL and equals nothing, so the result
  // is empty, just as for an image without faces.
  sqlite3_prepare_v2(db,
                     "SELECT left, top, width, height, angle, smileScore, blinkScore, isMainFace, id FROM Faces "
                     "WHERE image_id=(SELECT image_id FROM ImageExtraInfo WHERE filePath=?1) ORDER BY id;",
                     -1, &select, nullptr);
  sqlite3_bind_text(select, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(select) == SQLITE_ROW) {
    FaceRow row;
    row.left = sqlite3_column_int(select, 0);
    row.top = sqlite3_column_int(select, 1);
    row.width = sqlite3_column_int(select, 2);
    row.height = sqlite3_column_int(select, 3);
    row.angle = sqlite3_column_int(select, 4);
    // Reading NULL as an int yields 0, so the type is checked first.
    if (sqlite3_column_type(select, 5) != SQLITE_NULL) row.smileScore = sqlite3_column_int(select, 5);
    if (sqlite3_column_type(select, 6) != SQLITE_NULL) row.blinkScore = sqlite3_column_int(select, 6);
    row.isMainFace = sqlite3_column_int(select, 7);
    row.id = sqlite3_column_int64(select, 8);
    rows.push_back(row);
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

// The names the person file holds for the image stored under `path`, by
// face id, as a host would join them.
inline std::vector<std::pair<int64_t, std::string>> personNamesOf(const std::string &dbPath, const std::string &path) {
  std::vector<std::pair<int64_t, std::string>> names;
  if (!std::filesystem::exists(dbPath + ".people")) return names;
  sqlite3 *db = nullptr;
  sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // Attaching puts both files on one connection, so a single statement can join them.
  std::string attach = "ATTACH '" + dbPath + ".people' AS people;";
  sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt *select = nullptr;
  // Unnamed faces drop out of this inner join, so the list can be shorter than that of faceRowsOf.
  sqlite3_prepare_v2(db,
                     "SELECT f.id, n.name FROM Faces f JOIN people.PersonNames n ON n.face_id=f.id AND "
                     "n.image_id=f.image_id WHERE f.image_id=(SELECT image_id FROM ImageExtraInfo WHERE "
                     "filePath=?1) ORDER BY f.id;",
                     -1, &select, nullptr);
  sqlite3_bind_text(select, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(select) == SQLITE_ROW)
    names.emplace_back(sqlite3_column_int64(select, 0), reinterpret_cast<const char *>(sqlite3_column_text(select, 1)));
  sqlite3_finalize(select);
  sqlite3_close(db);
  return names;
}

struct LabelledPhoto {
  std::string file;  // the photo's full path
  std::vector<FaceRow> faces;
};

// Both lists of the labelled set; empty when libdlib19.1 is not installed.
inline std::vector<LabelledPhoto> labelledPhotos() {
  std::vector<LabelledPhoto> photos;
  for (const char *list : {"training.xml", "testing.xml"}) {
    pugi::xml_document document;
    // One unreadable list discards the photos already gathered, so a caller gets both lists or
    // nothing.
    if (!document.load_file((kLabelledFacesDir + "/" + list).c_str())) return {};
    for (pugi::xml_node image : document.child("dataset").child("images").children("image")) {
      LabelledPhoto photo{kLabelledFacesDir + "/" + image.attribute("file").value(), {}};
      for (pugi::xml_node box : image.children("box")) {
        FaceRow face;
        face.left = box.attribute("left").as_int();
        face.top = box.attribute("top").as_int();
        face.width = box.attribute("width").as_int();
        face.height = box.attribute("height").as_int();
        photo.faces.push_back(face);
      }
      photos.push_back(std::move(photo));
    }
  }
  return photos;
}

// How many of `truth` one of `found` matches at an overlap of 0.3 (each
// found face matching one), and how many found faces match none.
struct Matching {
  int found = 0;
  int falsePositives = 0;
};

// Greedy: each labelled face takes the first unused box that overlaps enough, not the best one, so
// the order of both lists can matter.
inline Matching match(const std::vector<FaceRow> &truth, const std::vector<FaceRow> &found) {
  Matching result;
  std::vector<bool> used(found.size(), false);
  for (const FaceRow &face : truth) {
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (!used[i] && overlapOf(face, found[i]) >= 0.3) {
        used[i] = true;
        ++result.found;
        break;
      }
    }
  }
  // Boxes still unused matched nothing: with 4 found and 3 used, this is 1.
  result.falsePositives = static_cast<int>(std::count(used.begin(), used.end(), false));
  return result;
}

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_EXTRACTORS_FACE_ROWS_SUPPORT_H
