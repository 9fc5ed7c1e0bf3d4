// `velquin watch DIR...`: brings the library in step with the folders
// (imports what is new or changed, moves the entries of files that moved
// while nobody watched, sweeps what vanished by the sweep's offline rule),
// then follows the folders' changes through the kernel's notifications and
// applies them in batches, until SIGINT or SIGTERM.
//
// A file is imported once it is complete: after IN_CLOSE_WRITE, or, for a
// file that appeared without being written (a link, a touch), once it has
// been left alone for the settle time; a file that is written to waits for
// its close however long that takes. A move inside the trees is paired by
// its cookie and keeps the entry (command 24); a file deleted or moved out
// is removed, unless the folder that holds the tree (a watched folder or a
// mount point) is empty or gone by then, which is how an unmounted drive
// looks: its entries are kept as offline, as the sweep keeps them. A change
// of the mount table lets a folder whose drive came back (or went away) be
// watched anew. Directories beyond the watch limit are scanned every scan
// interval; folders on network or FUSE file systems (whose changes made
// elsewhere raise no inotify event) are polled every poll interval.
#ifndef VELQUIN_TOOL_WATCH_LOOP_H
#define VELQUIN_TOOL_WATCH_LOOP_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "session.h"
#include "watch_backend.h"

namespace velquin::tool {

struct WatchOptions {
  std::vector<std::string> paths;
  bool once = false;             // bring the library in step and exit
  double settleSeconds = 2.0;    // quiet time of a file that appeared without a close
  int scanIntervalSeconds = 60;  // scan of the folders without a watch
  int batchSize = 200;           // changes per transaction
  std::size_t maxWatches = 0;    // 0: as many as the system allows
  int pollIntervalSeconds = 10;  // rescan of the folders on network and FUSE file systems
  bool poll = false;             // poll every folder instead of watching it
};

// Answers the exit code: 0, 1 when a change failed (--once), 130/143 after
// a signal.
int runWatch(const WatchOptions &options, Session &session);
int runWatch(const WatchOptions &options, Session &session, std::unique_ptr<WatchBackend> backend);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_WATCH_LOOP_H
