/*
 * Ties the facts noted for a path to the entry stored there, with the media id as the link.
 * storedIdOf reads that id from the table of the kind, noteImportedFile writes it into the note,
 * and notedFileOfEntry drops a note that carries another id. The entry's row must be written
 * before its file is noted, because the id is read back from it.
 */
#include "store/noted_entries.h"

#include "store/file_values.h"

namespace velquin {
namespace {

const char *idQueryOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO:
      return "SELECT audio_id FROM AudioExtraInfo WHERE filePath = ?1 ORDER BY rowid DESC LIMIT 1;";
    case VELQUIN_KIND_VIDEO:
      return "SELECT video_id FROM VideoExtraInfo WHERE filePath = ?1 ORDER BY rowid DESC LIMIT 1;";
    case VELQUIN_KIND_IMAGE:
      return "SELECT image_id FROM ImageExtraInfo WHERE filePath = ?1 ORDER BY rowid DESC LIMIT 1;";
    case VELQUIN_KIND_TEXT: return "SELECT id FROM Texts WHERE filePath = ?1 ORDER BY rowid DESC LIMIT 1;";
    default: return nullptr;
  }
}

}  // namespace

std::optional<std::string> storedIdOf(MetadataDb &db, MediaKind kind, const char *path) {
  const char *query = idQueryOf(kind);
  if (query == nullptr || path == nullptr) return std::nullopt;
  std::optional<std::string> id;
  (void)db.stateStatements.run(db.mainConnection, query, [&](sqlite3_stmt *statement) {
    // The text is bound without a copy: it belongs to the caller and stays valid through the one
    // step below.
    sqlite3_bind_text(statement, 1, path, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      if (const unsigned char *text = sqlite3_column_text(statement, 0)) id = reinterpret_cast<const char *>(text);
    }
    // A failed step answers SQLITE_OK as well; the id then stays empty, as for a path that is not
    // stored.
    return SQLITE_OK;
  });
  return id;
}

void noteImportedFile(MetadataDb &db, MediaKind kind, const std::string &path) noexcept {
  if (!hasFileState(db)) return;
  // The file is stored whatever happens here: a shortage of memory costs
  // its noted facts only (it is compared by its time text then), never the
  // import's answer.
  try {
    auto id = storedIdOf(db, kind, path.c_str());
    if (!id) return;
    auto facts = currentFacts(path.c_str(), kind, *id);
    if (!facts) return;
    facts->fileValues = captureFileValues(db, kind, *id);
    (void)noteFile(db, *facts);
  } catch (...) {
  }
}

std::optional<NotedFile> notedFileOfEntry(MetadataDb &db, const char *path, const std::string &storedId) {
  auto noted = readNotedFile(db, path);
  if (!noted || noted->mediaId != storedId) return std::nullopt;
  return noted;
}

}  // namespace velquin
