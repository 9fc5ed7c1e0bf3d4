// Telling the extractors which extension lists are in force, through their
// optional <Kind>ImportFormatLists entry points (looked up by name, as the
// split import pair is), so that each picks its path from the argument
// vector by the same lists as the framework's selection.
#ifndef VELQUIN_IMPORT_SIBLING_FORMATS_H
#define VELQUIN_IMPORT_SIBLING_FORMATS_H

#include "media/classification.h"

namespace velquin {

// Calls every extractor that has the entry point; the others are passed
// over. On the host's thread, outside any import.
void tellSiblingsFormatLists(FormatLists lists);

}  // namespace velquin

#endif  // VELQUIN_IMPORT_SIBLING_FORMATS_H
