#include "image_extractor/face_rows.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "sibling_support/statement_binder.h"

namespace velquin::image {
namespace {

struct NamedFace {
  int64_t faceId;
  std::string name;
};

// The names go to a file of their own, through a connection of their own:
// the person file is the framework's state, not one of the host's tables.
// It is written outside the import's transaction; a name whose import is
// undone names an image id that no Faces row carries (ids are never made
// twice), and is never read.
void storeNames(sqlite3 *db, const std::string &imageId, const std::vector<NamedFace> &named) {
  std::string file = personFileOf(db);
  if (named.empty() || file.empty()) return;
  sqlite3 *raw = nullptr;
  int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> people(raw, &sqlite3_close);
  if (opened != SQLITE_OK) return;
  sqlite3_busy_timeout(people.get(), 2000);
  if (sqlite3_exec(people.get(),
                   "CREATE TABLE IF NOT EXISTS PersonNames (image_id TEXT NOT NULL COLLATE NOCASE, face_id INTEGER "
                   "NOT NULL, name TEXT NOT NULL, PRIMARY KEY (image_id, face_id));"
                   "CREATE INDEX IF NOT EXISTS PersonNames_name ON PersonNames (name COLLATE NOCASE);"
                   "BEGIN;",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return;
  sibling::StatementBinder insert(people.get(),
                                  "INSERT OR REPLACE INTO PersonNames (image_id, face_id, name) VALUES (?1, ?2, ?3);");
  for (const NamedFace &face : named) insert.text(1, imageId).integer(2, face.faceId).text(3, face.name).run();
  sqlite3_exec(people.get(), "COMMIT;", nullptr, nullptr, nullptr);
}

}  // namespace

std::string personFileOf(sqlite3 *db) {
  const char *file = db == nullptr ? nullptr : sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return {};
  return std::string(file) + ".people";
}

bool insertFaceRows(sqlite3 *db, const std::string &imageId, const std::vector<faces::FaceBox> &faces) {
  if (faces.empty()) return true;
  sibling::StatementBinder insert(db,
                                  "INSERT INTO Faces (left, top, width, height, angle, smileScore, blinkScore, "
                                  "isMainFace, image_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9);");
  std::vector<NamedFace> named;
  for (const faces::FaceBox &face : faces) {
    auto optionalInt = [](const std::optional<int> &value) -> std::optional<int64_t> {
      if (!value) return std::nullopt;
      return *value;
    };
    if (!insert.integer(1, face.left)
             .integer(2, face.top)
             .integer(3, face.width)
             .integer(4, face.height)
             .integer(5, face.angle)
             .integer(6, optionalInt(face.smileScore))
             .integer(7, optionalInt(face.blinkScore))
             .integer(8, face.isMainFace ? 1 : 0)
             .text(9, imageId)
             .run())
      return false;
    if (face.name && !face.name->empty()) named.push_back({sqlite3_last_insert_rowid(db), *face.name});
  }
  storeNames(db, imageId, named);
  return true;
}

}  // namespace velquin::image
