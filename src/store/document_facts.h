// The title and author of text documents, kept by the text extractor at
// level 2 in the framework's state (velquin_state.DocumentFacts, one row
// per Texts id; the Texts table has no column for them). The rows go where
// their Texts row goes: a deletion, the sweep, a clear; a re-read in place
// keeps the entry's id, and the new facts take it over. An entry's move
// keeps its id, so its facts follow it as they are. A row whose Texts row
// the host's own SQL removed names an id no entry has: it is never read.
#ifndef VELQUIN_STORE_DOCUMENT_FACTS_H
#define VELQUIN_STORE_DOCUMENT_FACTS_H

#include "store/metadata_db.h"

namespace velquin {

// The table, made with the rest of the state (store/file_state.cc).
extern const char kCreateDocumentFacts[];

// Forgets the facts of the text stored at `path`, before its Texts row
// goes; every document's for a null path (the library is cleared).
void forgetDocumentFactsOf(MetadataDb &db, const char *path);

// A re-read in place: the facts the new rows brought (under `newId`)
// replace the entry's (`keptId`); a failed re-read drops the new ones
// (`keptId` null).
void foldDocumentFacts(MetadataDb &db, const char *newId, const char *keptId);

}  // namespace velquin

#endif  // VELQUIN_STORE_DOCUMENT_FACTS_H
