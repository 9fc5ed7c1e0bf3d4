// Placeholder: replaced by the freshness check.
#include "store/freshness.h"

namespace velquin {
int checkFreshness(MediaKind, const char *) { return 0; }
}  // namespace velquin
