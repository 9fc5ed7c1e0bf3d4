// Command 24: a stored file's rows follow the file to a new path (a rename
// or a move seen by a host that watches the folders), keeping its id, its
// analysis and the host's edits, without a new parse.
#ifndef VELQUIN_RECORDS_PATH_MOVE_H
#define VELQUIN_RECORDS_PATH_MOVE_H

#include "analysis/control.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// Slot 1 the stored path, slot 2 the new path. Answers 0 moved; 10 no row is
// stored for the old path; 13 the file at the new path is missing or has
// another size or modification time than the stored ones; 12 a path without
// a supported extension, or two paths of different kinds; 11 a null vector,
// a count below 2 or a null path; 15 a SQLite failure (nothing moved).
[[nodiscard]] ResultCode movePathCommand(CommandArguments *arguments, MetadataDb &db, AnalysisControl &control);

}  // namespace velquin

#endif  // VELQUIN_RECORDS_PATH_MOVE_H
