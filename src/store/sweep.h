// VELQUIN_CMD_SWEEP, VELQUIN_CMD_SWEEP_DROP_OFFLINE and
// VELQUIN_CMD_SWEEP_DRY_RUN: deleting the entries of files that have vanished
// and of albums that no track refers to, and the thumbnail files that no row
// names. A file that no longer opens is told from one whose volume is
// offline by the rule of store/offline_rule.h.
#ifndef VELQUIN_STORE_SWEEP_H
#define VELQUIN_STORE_SWEEP_H

#include <cstdint>

#include "store/metadata_db.h"
#include "store/writer_gate.h"
#include "velquin.h"

namespace velquin {

enum class SweepMode {
  Standard,     // VELQUIN_CMD_SWEEP: vanished entries removed, offline ones kept
                //   (VELQUIN_EVENT_OFFLINE)
  DropOffline,  // VELQUIN_CMD_SWEEP_DROP_OFFLINE: offline entries removed too
  DryRun,       // VELQUIN_CMD_SWEEP_DRY_RUN: nothing removed; the events say what
                //   VELQUIN_CMD_SWEEP would do
};

// Whether the host's callback hears of the entries removed and kept: the
// commands that exist to tell always do; VELQUIN_CMD_SWEEP only under the
// extended contract, since the original one gives it no events.
enum class SweepEvents { Sent, Withheld };

// 0 albums were listed and examined; 10 the library holds no album; 15 the
// album list could not be read. Runs on the host's thread; the events go to
// the host's callback on that thread. The stored files are opened on up to
// `probeThreads` threads at once (a page at a time), and judged in order.
[[nodiscard]] ResultCode sweepLibrary(MetadataDb &db, WriterGate &writer, SweepMode mode = SweepMode::Standard,
                                      SweepEvents events = SweepEvents::Sent, int32_t probeThreads = 1);

}  // namespace velquin

#endif  // VELQUIN_STORE_SWEEP_H
