// Whether the library can take what a command stores, told before the
// command starts: an import into a library that cannot be written would
// otherwise read every file and then wait for analysis results that can
// never be stored.
#ifndef VELQUIN_TOOL_LIBRARY_ACCESS_H
#define VELQUIN_TOOL_LIBRARY_ACCESS_H

#include <optional>
#include <string>

#include "session.h"

namespace velquin::tool {

// Why the open library's database cannot be written (its file or its
// folder, where SQLite keeps the journal, read-only or on a read-only file
// system), or nothing when it can.
std::optional<std::string> whyLibraryIsReadOnly();

// Throws ToolError (exit 3) naming the library and the reason when it
// cannot be written; `what` says what would have been stored.
void requireWritableLibrary(const std::string &what);

// `velquin init`: makes the library the configuration names (the session
// was opened with createLibrary) and says whether it is new.
int runInit(Session &session, bool existedBefore);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_LIBRARY_ACCESS_H
