// The title and author the text extractor keeps of a document at level 2,
// in the framework's state (velquin_state.DocumentFacts, by the text's id):
// a "Document" table for `show`, and the SQL function that gives `ls` a
// text document's `title` and `artist`.
#ifndef VELQUIN_TOOL_DOCUMENT_FACTS_H
#define VELQUIN_TOOL_DOCUMENT_FACTS_H

#include <sqlite3.h>

#include <string>

#include "result_table.h"

namespace velquin::tool {

// velquin_document(id, 'title' | 'author') on `db`: the stored fact, NULL
// when the document has none or the library has no state file. The state
// ("<DB_PATH>.velquin-state", see velquin.h) is attached to the framework's
// own connection only, so the function reads it through a read-only
// connection of its own, closed with `db`.
int registerDocumentFunctions(sqlite3 *db);

// The facts of the text `id` as one table; no rows without any.
Table documentFactsTable(const std::string &id);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_DOCUMENT_FACTS_H
