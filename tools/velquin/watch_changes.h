// The changes `velquin watch` gives to the framework, one batch per
// transaction: moves of stored entries (command 24), imports of new and
// changed files (command 9), deletions (command 4), committed together by
// command 10. The import of a batch is one function, so that it can be
// handed to a parallel batch import as a whole.
#ifndef VELQUIN_TOOL_WATCH_CHANGES_H
#define VELQUIN_TOOL_WATCH_CHANGES_H

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classify.h"
#include "velquin.h"

// Built beside this tool: the number is given here until the header has it.
#ifndef VELQUIN_CMD_MOVE_PATH
#define VELQUIN_CMD_MOVE_PATH 24
#endif

namespace velquin::tool {

// A stored entry's file at a new path. A guessed move (a vanished entry and
// a new file of the same name) that turns out to be another file leaves the
// old entry to the sweep; a seen move removes it.
struct Move {
  std::string from, to;
  bool guessed = false;
};

struct ChangeBatch {
  std::vector<Move> moves;
  std::vector<std::string> imports;   // new or changed media files
  std::set<std::string> renewed;      // of the imports: a companion arrived, so a stored entry is made anew
  std::vector<std::string> removals;  // files deleted or moved out of the trees

  std::size_t size() const { return moves.size() + imports.size() + removals.size(); }
  bool empty() const { return size() == 0; }
};

struct BatchOutcome {
  std::size_t imported = 0, unchanged = 0, moved = 0, removed = 0, failed = 0;
  bool committed = true;
  bool interrupted = false;  // stopped between files; what was done is committed
};

// Applies the batch in one transaction and logs a line per change once it
// is committed, and a line for the batch. `number` names the batch in the log.
BatchOutcome applyBatch(const ChangeBatch &batch, const MediaTypes &types, std::size_t number);

// The files of a stored-file listing whose path lies under `directory`.
std::vector<std::string> storedPathsUnder(const std::string &directory);

// Whether the library holds an entry for the path.
bool isStored(const std::string &path);

// A video whose chapters or summaries are in its ".mta" sidecar but not in
// the library: it is imported again with the sidecar.
bool videoNeedsSidecar(const std::string &videoPath);

// The media files a companion (".mta" of a video, ".xml" of an audio file)
// belongs to, among the files that exist.
std::vector<std::string> ownersOfCompanion(const std::string &path, const MediaTypes &types);
bool isCompanionName(const std::string &path);

// A line of the watch's log on standard output, flushed at once (the
// journal reads a pipe). `level`: shown at Normal and Verbose, or Verbose only.
enum class LogLevel { Normal, Verbose };
void logLine(LogLevel level, const std::string &text);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WATCH_CHANGES_H
