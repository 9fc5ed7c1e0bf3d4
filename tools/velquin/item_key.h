// What `show`, `update` and `delete` are pointed at: a file's path, an album
// id, the first characters of any stored id's random part or whole text (an
// album's or a file's; see short_ids.h) as long as only one id starts with
// them, or a query term that selects one item (artist:tide, title:=Lantern).
#ifndef VELQUIN_TOOL_ITEM_KEY_H
#define VELQUIN_TOOL_ITEM_KEY_H

#include <string>

#include "session.h"

namespace velquin::tool {

struct ItemKey {
  MediaKind kind = VELQUIN_KIND_UNSUPPORTED;
  std::string key;  // the path as stored, or the album id
};

// Throws ToolError: exit 2 for a path without a supported kind, a prefix of
// several ids or a query of several items, exit 1 when nothing stored
// matches.
ItemKey resolveItem(const Session &session, const std::string &argument);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_ITEM_KEY_H
