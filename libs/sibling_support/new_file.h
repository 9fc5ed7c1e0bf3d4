// Writing the files the siblings publish in the thumbnail directory and
// beside videos (thumbnails, key frames, artwork, sidecars). The names are
// predictable, so anyone who can write the directory can plant a link or a
// FIFO under them; and a reader must never meet a half-written file.
//
// Each file is therefore written to a new temporary name in the same
// directory, opened with O_CREAT | O_EXCL | O_NOFOLLOW (never an existing
// file, never through a link), and then renamed into place: rename(2)
// replaces a link planted at the name itself, not the file it points to.
#ifndef VELQUIN_SIBLING_SUPPORT_NEW_FILE_H
#define VELQUIN_SIBLING_SUPPORT_NEW_FILE_H

#include <cstddef>
#include <optional>
#include <string>

namespace velquin::sibling {

enum class Publish {
  kReplace,      // whatever holds the name is replaced
  kIfNameIsFree  // fails (and leaves the name alone) when anything holds it
};

struct NewFileOptions {
  Publish publish = Publish::kReplace;
  // Flushes the content to the disk before the rename, so that a crash
  // cannot publish an empty file (sidecars; thumbnails are cheap to redo).
  bool sync = false;
};

// Writes `size` bytes to `path` as described above. False when the file
// could not be written or published; no temporary file is left then.
bool writeNewFile(const std::string &path, const void *data, std::size_t size, NewFileOptions options = {});

// The file calls the staged files and sidecars make besides, in the form of
// the platform (UTF-8 names; on Windows their UTF-16 form).
// Removes a file; false when it could not be removed.
bool removeNamedFile(const std::string &path);
// Gives a file a new name, replacing a file that holds it.
bool renameReplacing(const std::string &from, const std::string &to);
// Whether nothing holds the name, not even a link: true when nothing does,
// false when something does, nothing when that cannot be told.
std::optional<bool> nameIsFree(const std::string &path);

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_NEW_FILE_H
