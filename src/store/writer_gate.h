// What the store's foreground work (the sweep) needs of the result writer,
// which shares the main connection with it. The analysis layer hands it
// down (analysis/control.h's writerGateOf), so that the store knows nothing
// of the background threads.
#ifndef VELQUIN_STORE_WRITER_GATE_H
#define VELQUIN_STORE_WRITER_GATE_H

#include <atomic>
#include <functional>

#include "common/mutex.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

struct WriterGate {
  // Makes "set writerPaused, then BEGIN or COMMIT" one step against the
  // writer's own "test the flags, then BEGIN or COMMIT". Never held while
  // taking another lock.
  Mutex &transactionLock;
  // While set, the writer begins and commits nothing on the main connection.
  std::atomic<bool> &writerPaused;
  // The host's transaction is open: it is the host's to commit, and the
  // writer stays held until the host commits it.
  const std::atomic<bool> &hostTransactionOpen;
  // Lets the writer make a pass at once.
  std::function<void()> wakeWriter;
  // Inside the host's transaction, before a write that joins it:
  // VELQUIN_OK with the transaction open (a new one when somebody committed
  // it in the middle of the batch), VELQUIN_DB_FAILURE once it is lost
  // (until the host commits it), so that nothing of the batch runs in
  // autocommit mode. Takes transactionLock.
  std::function<ResultCode(MetadataDb &)> checkHostTransaction;
};

}  // namespace velquin

#endif  // VELQUIN_STORE_WRITER_GATE_H
