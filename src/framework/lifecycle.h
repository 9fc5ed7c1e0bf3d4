// Start-up and tear-down of the one framework of the process.
#ifndef VELQUIN_FRAMEWORK_LIFECYCLE_H
#define VELQUIN_FRAMEWORK_LIFECYCLE_H

#include "framework/runtime.h"
#include "velquin.h"

namespace velquin {

// Queues, coordination state, the four threads (writer, video, audio, image
// worker) and the audio and video extractors' start. Null when memory for
// the core is short.
FrameworkCore *createFramework();

// Drains the queues, joins the workers and then the writer, releases the
// queues and the coordination state, closes the database, ends the
// extractors and releases the core. Termination must have been requested.
void destroyFramework(FrameworkCore *core);

ResultCode initialiseFramework(const char *configPath, NotifyCallback callback);
ResultCode terminateFramework();

}  // namespace velquin

#endif  // VELQUIN_FRAMEWORK_LIFECYCLE_H
