// Under the extended contract a changed file is read again into the entry it
// has: the import leaves the stored entry where it is, the extractor writes
// the file's new rows beside it (under a new id, with the same path), and
// this step, still inside the import's transaction, folds the two into one
// entry under the old id:
//   - a field whose value in the file did not change since the last import
//     (the file values noted then, store/file_values.h) keeps the library's
//     value: a host's edit, a rating, a play count, a preference, a mood;
//     a field the file's tags changed takes the file's new value. Without
//     noted file values only fields the file leaves empty keep theirs;
//   - the ratings of an audio file are kept the same way, as one list;
//   - the other lists (genres, chapters, summaries, thumbnails, faces) are
//     the new ones; the files the old rows named go;
//   - the album link is the new one: the same album where the file is still
//     of it (the extractor finds the old entry's album), another where its
//     tags moved it, and an album left without tracks is dropped.
#ifndef VELQUIN_STORE_REREAD_IN_PLACE_H
#define VELQUIN_STORE_REREAD_IN_PLACE_H

#include <string>

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// After the extractor's answer for `path` of `kind`, whose stored entry
// `keptId` was left in place for it. `imported`: the extractor answered 0
// or 20; otherwise whatever it wrote goes and the old entry stays as it was.
// Answers 0 folded (or nothing to fold), 15 a statement failed (printed; the
// caller's transaction check decides what the import answers).
[[nodiscard]] ResultCode finishRereadInPlace(MetadataDb &db, MediaKind kind, const std::string &path,
                                             const std::string &keptId, bool imported);

}  // namespace velquin

#endif  // VELQUIN_STORE_REREAD_IN_PLACE_H
