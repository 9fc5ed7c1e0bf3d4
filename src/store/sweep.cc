// Placeholder: replaced by the library sweep.
#include "store/sweep.h"

namespace velquin {
ResultCode sweepLibrary() { return 10; }
}  // namespace velquin
