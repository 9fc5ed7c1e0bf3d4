#include "sibling_support/media_id.h"

#include <uuid/uuid.h>

namespace velquin::sibling {

std::string newMediaId() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text, kMediaIdLength);
}

}  // namespace velquin::sibling
