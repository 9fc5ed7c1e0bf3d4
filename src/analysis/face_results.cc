/*
 * Turns what an optional extractor function returns into a checked list of face boxes, and merges
 * such a list into an image's Faces rows without doubling a face. The merge reads the stored boxes
 * first, inserts each face that none of them covers and adds it to the same list, so that later
 * faces are tested against earlier ones too. No transaction is opened here: when a statement
 * fails, the rows inserted before it are left to the caller's transaction.
 */
#include "analysis/face_results.h"

#include <algorithm>
#include <array>

#include "common/face_detection_setting.h"
#include "common/platform.h"
#include "common/sqlite_owners.h"
#include "extractors/sibling_entry_points.h"
#include "store/sqlite_failures.h"

namespace velquin {
namespace {

// Both the size of the buffer lent to the extractor and the cap on how many of its boxes are read.
constexpr int32_t kMaxFacesPerImage = 256;
// Overlap from which two boxes are one face (as the image extractor takes it).
constexpr double kSameFaceOverlap = 0.3;

// The lookup runs once and its answer, null included, is kept; a local static is initialised
// thread-safely, so several threads may call this.
VelquinFaceExtractorFunction faceExtractor() {
  static const auto found = reinterpret_cast<VelquinFaceExtractorFunction>(
      functionBeside(reinterpret_cast<const void *>(&QelImageExtractor), "QelImageFaceExtractor"));
  return found;
}

// Shared area divided by the area of the union. Two 10x10 boxes set 5 apart share 50 of 150, about
// 0.33, and pass kSameFaceOverlap; set 6 apart they share 40 of 160, 0.25, and do not.
double overlapOf(const FaceResult &a, const FaceResult &b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return 0.0;
  double x0 = std::max(a.left, b.left), y0 = std::max(a.top, b.top);
  // Added as doubles, since left + width could overflow an int.
  double x1 = std::min(static_cast<double>(a.left) + a.width, static_cast<double>(b.left) + b.width);
  double y1 = std::min(static_cast<double>(a.top) + a.height, static_cast<double>(b.top) + b.height);
  if (x1 <= x0 || y1 <= y0) return 0.0;
  double shared = (x1 - x0) * (y1 - y0);
  return shared / (static_cast<double>(a.width) * a.height + static_cast<double>(b.width) * b.height - shared);
}

// Finds a small box within a large one, which the overlap ratio misses: 20x20 inside 100x100 gives
// only 0.04. A centre on the edge counts as inside.
bool centreInside(const FaceResult &inner, const FaceResult &outer) {
  double cx = inner.left + inner.width / 2.0, cy = inner.top + inner.height / 2.0;
  return cx >= outer.left && cx <= outer.left + outer.width && cy >= outer.top && cy <= outer.top + outer.height;
}

bool covered(const FaceResult &face, const std::vector<FaceResult> &stored) {
  return std::any_of(stored.begin(), stored.end(), [&](const FaceResult &row) {
    return overlapOf(face, row) >= kSameFaceOverlap || centreInside(face, row) || centreInside(row, face);
  });
}

// The image's stored boxes; false when the query failed.
bool storedFaces(sqlite3 *connection, const char *imageId, std::vector<FaceResult> &out) {
  Statement select;
  if (noteSqliteResult(connection, sqlite3_prepare_v2(connection,
                                                      "SELECT left, top, width, height, isMainFace FROM Faces "
                                                      "WHERE image_id=?1;",
                                                      -1, select.out(), nullptr)) != SQLITE_OK)
    return false;
  sqlite3_bind_text(select.get(), 1, imageId, -1, SQLITE_STATIC);
  int stepped;
  while ((stepped = sqlite3_step(select.get())) == SQLITE_ROW) {
    FaceResult row;
    row.left = sqlite3_column_int(select.get(), 0);
    row.top = sqlite3_column_int(select.get(), 1);
    row.width = sqlite3_column_int(select.get(), 2);
    row.height = sqlite3_column_int(select.get(), 3);
    row.isMainFace = sqlite3_column_int(select.get(), 4);
    out.push_back(row);
  }
  // Only SQLITE_DONE proves the list whole; after an error midway `out` may hold some rows, which
  // the caller must not use.
  return noteSqliteResult(connection, stepped) == SQLITE_DONE;
}

}  // namespace

// An empty vector means the extractor ran and no box was kept; nullopt means there was no
// detection or it failed.
FaceResults deferredFacesOf(const std::string &path) {
  if (faceDetectionInEffect() != VELQUIN_FACES_DEFERRED) return std::nullopt;
  VelquinFaceExtractorFunction extract = faceExtractor();
  if (extract == nullptr) return std::nullopt;
  std::array<VelquinFaceBox, kMaxFacesPerImage> boxes{};
  int32_t count = 0;
  if (extract(path.c_str(), boxes.data(), kMaxFacesPerImage, &count) != 0) return std::nullopt;
  std::vector<FaceResult> faces;
  // The reported count is not relied on: 300 reads 256 boxes, and -1 reads none.
  for (int32_t i = 0; i < std::clamp(count, 0, kMaxFacesPerImage); ++i) {
    const VelquinFaceBox &box = boxes[static_cast<std::size_t>(i)];
    if (box.width <= 0 || box.height <= 0 || box.left < 0 || box.top < 0) continue;
    faces.push_back({box.left, box.top, box.width, box.height, box.angle, box.smileScore, box.blinkScore,
                     box.isMainFace != 0 ? 1 : 0});
  }
  return faces;
}

bool writeFaceResults(sqlite3 *connection, const char *imageId, const std::vector<FaceResult> &faces) {
  if (faces.empty()) return true;
  std::vector<FaceResult> stored;
  if (!storedFaces(connection, imageId, stored)) return false;
  // Once a main face is known, stored before or inserted below, every further face is written with
  // isMainFace 0.
  bool mainStored = std::any_of(stored.begin(), stored.end(), [](const FaceResult &row) { return row.isMainFace; });
  for (const FaceResult &face : faces) {
    if (covered(face, stored)) continue;
    Statement insert;
    if (noteSqliteResult(connection,
                         sqlite3_prepare_v2(connection,
                                            "INSERT INTO Faces (left, top, width, height, angle, smileScore, "
                                            "blinkScore, isMainFace, image_id) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9);",
                                            -1, insert.out(), nullptr)) != SQLITE_OK)
      return false;
    int32_t values[] = {face.left, face.top, face.width, face.height, face.angle, face.smileScore, face.blinkScore};
    // The five box values are always bound; a smileScore or blinkScore of -1 stays unbound, which
    // SQLite stores as NULL.
    for (int i = 0; i < 7; ++i)
      if (i < 5 || values[i] != -1) sqlite3_bind_int(insert.get(), i + 1, values[i]);
    sqlite3_bind_int(insert.get(), 8, mainStored ? 0 : face.isMainFace);
    sqlite3_bind_text(insert.get(), 9, imageId, -1, SQLITE_STATIC);
    int stepped = noteSqliteResult(connection, sqlite3_step(insert.get()));
    // Finalized by hand so that its result is checked as well as the step's.
    if (noteSqliteResult(connection, insert.finalize()) != SQLITE_OK || stepped != SQLITE_DONE) return false;
    stored.push_back(face);
    if (face.isMainFace) mainStored = true;
  }
  return true;
}

}  // namespace velquin
