/*
 * Reads the names given to faces from a second SQLite file, found by adding ".people" to the
 * library database's path. Each lookup opens its own read-only connection, runs one statement with
 * one bound text and closes again. A file that cannot be opened or a statement that cannot be
 * prepared yields no faces instead of an error.
 */
#include "person_names.h"

#include <sqlite3.h>

#include <memory>

#include "velquin.h"

namespace velquin::tool {
namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// Read-only, and never created: a library without named faces has no file.
Connection openPersonFile() {
  sqlite3 *raw = nullptr;
  const char *database = sqlite3_db_filename(VelquinGetDBInst(), "main");
  if (database == nullptr || *database == '\0') return {nullptr, &sqlite3_close};
  std::string file = std::string(database) + ".people";
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    sqlite3_close(raw);
    return {nullptr, &sqlite3_close};
  }
  sqlite3_busy_timeout(raw, 2000);
  return {raw, &sqlite3_close};
}

// `sql` must select image_id, face_id and name in this order, with `value` as ?1.
std::vector<NamedFace> namedFaces(const char *sql, const std::string &value) {
  std::vector<NamedFace> faces;
  Connection people = openPersonFile();
  if (!people) return faces;
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(people.get(), sql, -1, &raw, nullptr) != SQLITE_OK) return faces;
  // Declared after `people`, so it is finalized first; sqlite3_close refuses a connection that
  // still has open statements.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> select(raw, &sqlite3_finalize);
  sqlite3_bind_text(raw, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(raw) == SQLITE_ROW) {
    NamedFace face;
    face.imageId = reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
    face.faceId = sqlite3_column_int64(raw, 1);
    face.name = reinterpret_cast<const char *>(sqlite3_column_text(raw, 2));
    faces.push_back(std::move(face));
  }
  return faces;
}

}  // namespace

// "ann" finds "Joanna", since instr gives 3 there.
std::vector<NamedFace> facesNamed(const std::string &text) {
  // instr on lower-case texts: the name's own % and _ mean nothing.
  return namedFaces("SELECT image_id, face_id, name FROM PersonNames WHERE instr(lower(name), lower(?1)) > 0;", text);
}

Table peopleOfImage(const std::string &imageId) {
  Table table;
  table.name = "People";
  table.columns = {"face_id", "name"};
  for (const NamedFace &face :
       namedFaces("SELECT image_id, face_id, name FROM PersonNames WHERE image_id = ?1 ORDER BY face_id;", imageId))
    table.rows.push_back({std::to_string(face.faceId), face.name});
  return table;
}

const QueryField &personField() {
  static const QueryField field{"person", FieldType::Text, "a person a face tag of the image names (contains)"};
  return field;
}

}  // namespace velquin::tool
