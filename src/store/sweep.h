// Command 5: deleting the entries of files that can no longer be opened and
// of albums that no track refers to, in one transaction.
#ifndef VELQUIN_STORE_SWEEP_H
#define VELQUIN_STORE_SWEEP_H

#include "velquin.h"

namespace velquin {

// 0 albums were listed and examined; 10 the library holds no album; 15 the
// album list could not be read.
[[nodiscard]] ResultCode sweepLibrary();

}  // namespace velquin

#endif  // VELQUIN_STORE_SWEEP_H
