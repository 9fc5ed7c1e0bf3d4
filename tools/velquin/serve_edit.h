// The edit the web view offers with --allow-edits: a rating.
#ifndef VELQUIN_TOOL_SERVE_EDIT_H
#define VELQUIN_TOOL_SERVE_EDIT_H

#include "item_key.h"

namespace velquin::tool {

// Stores `rating` (0 to 5) as the preference of a track, video or image
// through VelquinUpdate, every other field left as it is; answers its
// result (12 for another kind).
ResultCode updateRating(const ItemKey &item, int rating);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_EDIT_H
